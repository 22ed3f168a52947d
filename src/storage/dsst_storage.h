#pragma once
// Code Breaker (digit-symbol substitution) result: one trial per probed digit, the metrics
// (interquartile mean included) and the 0..4000 score, and the comparisons with earlier games.
#include <optional>
#include <vector>

#include "storage/abstract_storage.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/record_metrics_fwd.h"

namespace veska {

class MasterStorage;

class DSSTTrialStorage : public AbstractStorage {
    VESKA_RECORD(DSSTTrialStorage, AbstractStorage)
public:
    std::int32_t CompletionTimeInMilisecs = 0;  // 0 while the digit is unanswered
    std::int32_t Errors = 0;                    // wrong presses on this digit
    bool IsError = false;
    std::int32_t GameVersion = 0;
    InputTypes inputType = InputTypes::Touch;

    bool IsCompleted() const { return CompletionTimeInMilisecs > 0; }
};

class DSSTStorage : public AbstractStorage {
    VESKA_RECORD(DSSTStorage, AbstractStorage)
public:
    DateTime TimeStarted;
    DateTime TimeCompleted;
    std::vector<DSSTTrialStorage> Trials;
    std::int32_t GameVersion = 0;
    std::int32_t StoredBestStreak = 0;
    std::int32_t StoredorrectResponses = 0;  // the file key, letter for letter
    std::int32_t StoredErrorCount = 0;
    float StoredAverageCorrectResponseTimeInMillisecs = 0;
    std::int32_t StoredQuickestCorrectResponseTimeInMillisecs = 0;
    std::int32_t StoredLongestTrialCompletionTime = 0;
    std::int32_t StoredInterquartileMeanTrialCompletionTime = 0;
    std::int32_t StoredDominantInputType = 0;
    std::int32_t environmentalPerformanceRatingAverage = 0;
    std::int32_t environmentalPerformanceRatingCritical = 0;

    int CalculatedScore() const;
    int CalculatedBestStreak() const;
    int CalculatedCorrectResponses() const;
    int CalculatedErrorCount() const;
    int CalculatedQuickestCorrectResponseTimeInMillisecs() const;
    int CalculatedLongestTrialCompletionTime() const;
    int CalculatedInterquartileMeanTrialCompletionTime() const;
    int CalculatedDominantInputType() const;
    int TrialCount() const { return int(Trials.size()); }
    // Mean completion time of the completed digits; 0 when none is completed.
    float CalculatedAverageCorrectResponseTimeInMillisecs() const;

    // Every metric once, in `records metrics` order; fills the summary fields.
    static const std::vector<RecordMetric<DSSTStorage>>& Metrics();
    void SetGamificationScores();
    void OnBeforeSave() override;

    // Across all stored Code Breaker games, oldest first; previous bests leave out the newest.
    static int MostCorrectAnswers(const MasterStorage& storage);
    static int QuickestCorrectResponseTime(const MasterStorage& storage);
    static float BestStreak(const MasterStorage& storage);
    static float AverageCorrectAnswers(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageCorrectResponseTime(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageBestStreak(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
};

}  // namespace veska
