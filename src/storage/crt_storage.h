#pragma once
// Spotter (choice reaction time) result: one trial per arrow, the metrics and the 0..4000 score
// derived from them, and the comparisons with earlier games shown on the results screen.
#include <optional>
#include <vector>

#include "storage/abstract_storage.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/record_metrics_fwd.h"

namespace veska {

class MasterStorage;

enum class CRTTestArrowDirection : std::int32_t { Left = 0, Right, None };
enum class ErrorId : std::int32_t { None = 0, Anticipation, Timeout, WrongButtonPress };

class CRTTrialStorage : public AbstractStorage {
    VESKA_RECORD(CRTTrialStorage, AbstractStorage)
public:
    static constexpr int TimeOutMilliseconds = 2000;

    std::int32_t TrialNumber = 0;
    CRTTestArrowDirection ImperativeSignal = CRTTestArrowDirection::Left;
    CRTTestArrowDirection Response = CRTTestArrowDirection::Left;  // None when the trial timed out
    CRTTestArrowDirection ImperativeSignalPosition = CRTTestArrowDirection::None;
    std::int32_t LatencyInMilisecs = 0;
    std::int32_t InterStimulusIntervalFromPreviousToThisInMilisecs = 0;
    ErrorId ErrorType = ErrorId::None;
    InputTypes inputType = InputTypes::Touch;

    bool IsCorrect() const { return ErrorType == ErrorId::None; }
};

class CRTStorage : public AbstractStorage {
    VESKA_RECORD(CRTStorage, AbstractStorage)
public:
    DateTime TimeStarted;
    DateTime TimeCompleted;
    std::vector<CRTTrialStorage> Trials;
    std::int32_t StoredCorrectResponses = 0;
    std::int32_t StoredErrorCount = 0;
    std::int32_t StoredWrongButtonPresses = 0;
    std::int32_t StoredTimeouts = 0;
    std::int32_t StoredAnticipations = 0;
    std::int32_t StoredBestStreak = 0;
    std::int32_t StoredQuickestResponseInMillisecs = 0;
    std::int32_t StoredAverageLatencyForCorrecResponsesInMillisecs = 0;
    std::int32_t StoredAverageLatencyForCorrecResponsesRightInMillisecs = 0;
    std::int32_t StoredAverageLatencyForCorrecResponsesLeftInMillisecs = 0;
    float StoredAverageCorrectAnswers = 0;
    float StoredAverageCorrectResponseTimeInMillisecs = 0;
    float StoredAveragePrematurePresses = 0;
    float StoredAverageWrongAnswers = 0;
    float StoredAverageNumberOfErrors = 0;
    std::int32_t StoredDominantInputType = 0;
    std::int32_t environmentalPerformanceRatingAverage = 0;
    std::int32_t environmentalPerformanceRatingCritical = 0;

    // Per-game metrics, recomputed from Trials on every call.
    // −1 (no valid score) with 10 or more errors, or without a single correct trial.
    int CalculatedScore() const;
    int CalculatedCorrectResponses() const;
    int CalculatedErrorCount() const;
    int CalculatedWrongButtonPresses() const;
    int CalculatedTimeouts() const;
    int CalculatedAnticipations() const;
    int CalculatedBestStreak() const;
    int CalculatedQuickestResponseInMillisecs() const;
    int CalculatedAverageLatencyForCorrecResponsesInMillisecs() const;
    int CalculatedAverageLatencyForCorrecResponsesRightInMillisecs() const;
    int CalculatedAverageLatencyForCorrecResponsesLeftInMillisecs() const;
    // The float averages divide by the number of trials; 0 without trials.
    float CalculatedAverageCorrectAnswers() const;
    float CalculatedAverageCorrectResponseTimeInMillisecs() const;
    float CalculatedAveragePrematurePresses() const;
    float CalculatedAverageWrongAnswers() const;
    float CalculatedAverageNumberOfErrors() const;
    int CalculatedDominantInputType() const;
    int TrialCount() const { return int(Trials.size()); }

    // Every metric once, in `records metrics` order; fills the summary fields.
    static const std::vector<RecordMetric<CRTStorage>>& Metrics();
    void SetGamificationScores();
    void OnBeforeSave() override;

    // Across all stored Spotter games (sessions and free play, oldest first). Previous bests
    // leave out the newest stored game; averages take the current unsaved game as `extra`.
    static int QuickestCorrectResponseTime(const MasterStorage& storage);
    static int HighestNumberOfCorrectAnswers(const MasterStorage& storage);
    static int BestStreak(const MasterStorage& storage);
    static float AverageCorrectAnswers(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageQuickestCorrectResponseTimeInMillisecs(const MasterStorage& storage,
                                                               std::optional<int> extra = std::nullopt);
    static float AverageBestStreak(const MasterStorage& storage, std::optional<int> extra = std::nullopt);

private:
    // Mean latency of the correct trials accepted by `keep`, summed as a 32-bit float.
    template <class Pred>
    int AverageCorrectLatency(Pred keep) const;
};

}  // namespace veska
