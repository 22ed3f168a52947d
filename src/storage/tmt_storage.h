#pragma once
// Trails (trail making) result: the path's start and end times, the layout, one trial per
// segment, the metrics and the 0..4000 score (driven by the total time), and the comparisons
// with earlier games.
#include <optional>
#include <vector>

#include "storage/abstract_storage.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/record_metrics_fwd.h"

namespace veska {

class MasterStorage;

class TMTTrialStorage : public AbstractStorage {
    VESKA_RECORD(TMTTrialStorage, AbstractStorage)
public:
    std::int32_t TransitionTimeInMilisecs = 0;
    std::int32_t WrongNodes = 0;
    std::int32_t LostContacts = 0;
    std::int32_t GameVersion = 0;
    InputTypes inputType = InputTypes::Touch;
};

class TMTStorage : public AbstractStorage {
    VESKA_RECORD(TMTStorage, AbstractStorage)
public:
    DateTime TimeStarted;
    DateTime TimeCompleted;
    std::vector<TMTTrialStorage> Trials;
    std::int32_t GameVersion = 0;
    std::int32_t StoredBestTreak = 0;  // the file key, letter for letter
    std::int32_t StoredTotalWrongNodes = 0;
    std::int32_t StoredLostContacts = 0;
    std::int32_t StoredErrorCount = 0;
    std::int32_t StoredTrailsCompletionTimeInMillisecs = 0;
    std::int32_t StoredLongestIndividualTrialCompletionTime = 0;
    std::int32_t StoredInterquartileMeanTrialCompletionTime = 0;
    std::int32_t environmentalPerformanceRatingAverage = 0;
    std::int32_t environmentalPerformanceRatingCritical = 0;

    int CalculatedScore() const;
    int CalculatedBestStreak() const;
    int CalculatedTotalWrongNodes() const;
    int CalculatedLostContacts() const;
    int CalculatedErrorCount() const;
    // TimeCompleted − TimeStarted on the wall clock, whole milliseconds.
    int CalculatedTimeCompleteGameInMillisecs() const;
    int CalculatedLongestIndividualTrialCompletionTime() const;
    int CalculatedInterquartileMeanTrialCompletionTime() const;
    int TrialCount() const { return int(Trials.size()); }

    // Every metric once, in `records metrics` order; fills the summary fields.
    static const std::vector<RecordMetric<TMTStorage>>& Metrics();
    void SetGamificationScores();
    void OnBeforeSave() override;

    // Across all stored Trails games, oldest first; previous bests leave out the newest.
    static int BestStreakForAllGames(const MasterStorage& storage);
    static int ShortestTimeToCompleteForAllGamesInMillisecs(const MasterStorage& storage);
    static int LeastAmountOfErrorsForAllGames(const MasterStorage& storage);
    static float AverageBestStreakForAllGames(const MasterStorage& storage, std::optional<int> extra = std::nullopt);
    static float AverageErrorCountPerGameForAllGames(const MasterStorage& storage,
                                                     std::optional<int> extra = std::nullopt);
    static int AverageCompletionTimeForAllGamesInMillisecs(const MasterStorage& storage,
                                                           std::optional<int> extra = std::nullopt);
};

}  // namespace veska
