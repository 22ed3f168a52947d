#pragma once
// Symbol Check (one-back recognition) result: one trial per scored card, the metrics and the
// 0..4000 score derived from them, and the comparisons with earlier games.
#include <optional>
#include <vector>

#include "storage/abstract_storage.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/record_metrics_fwd.h"

namespace veska {

class MasterStorage;

class NBackTrialStorage : public AbstractStorage {
    VESKA_RECORD(NBackTrialStorage, AbstractStorage)
public:
    std::optional<QString> Stimulus;  // the right answer (the right button's name)
    std::int32_t LatencyInMilisecs = 0;
    std::optional<QString> Response;  // the button pressed; unset when none was
    InputTypes inputType = InputTypes::Touch;

    // Exact comparison; an unset answer never matches a set stimulus.
    bool IsCorrect() const { return Response == Stimulus; }
};

class NBackStorage : public AbstractStorage {
    VESKA_RECORD(NBackStorage, AbstractStorage)
public:
    static constexpr int TimeoutMillisecs = 2000;

    DateTime TimeStarted;
    DateTime TimeCompleted;
    std::vector<NBackTrialStorage> Trials;
    std::int32_t StoredBestStreak = 0;
    std::int32_t StoredCorrectResponses = 0;
    std::int32_t StoredIncorrectResponses = 0;
    std::int32_t StoredAverageLatencyForCorrectResponsesInMilisecs = 0;
    std::int32_t StoredQuickestCorrectAnswerInMillisecs = 0;
    std::int32_t StoredTimeouts = 0;
    std::int32_t StoredDominantInputType = 0;
    std::int32_t environmentalPerformanceRatingAverage = 0;
    std::int32_t environmentalPerformanceRatingCritical = 0;

    int CalculatedScore() const;
    int CalculatedBestStreak() const;
    int CalculatedCorrectResponses() const;
    int CalculatedIncorrectResponses() const;
    int CalculatedAverageLatencyForCorrectResponsesInMilisecs() const;
    int CalculatedQuickestCorrectAnswerInMillisecs() const;
    int CalculatedTimeouts() const;
    int CalculatedDominantInputType() const;
    int TrialCount() const { return int(Trials.size()); }

    // Every metric once, in `records metrics` order; fills the summary fields.
    static const std::vector<RecordMetric<NBackStorage>>& Metrics();
    void SetGamificationScores();
    void OnBeforeSave() override;

    // Across all stored Symbol Check games, oldest first; previous bests leave out the newest.
    // The previous best single correct answer: the smallest StoredQuickestCorrectAnswerInMillisecs.
    static int MostCorrectAnswers(const MasterStorage& storage);
    static int BestStreak(const MasterStorage& storage);
    static int QuickestCorrectResponseTime(const MasterStorage& storage);
    static float AverageCorrectAnswers(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageCorrectResponseTime(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageBestStreak(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
};

}  // namespace veska
