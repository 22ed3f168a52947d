/*
 * Computes the metrics and score of a Trails result from its trials and time stamps, and compares
 * stored games with each other. The Calculated… methods work on the record alone and change
 * nothing; the Metrics table pairs them with the Stored… fields, which are filled from it before a
 * save. The comparisons across games read the short summaries kept by MasterStorage instead of
 * loading each record.
 */
#include "storage/tmt_storage.h"

#include <algorithm>

#include "storage/field_codecs.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"
#include "storage/record_metrics.h"

namespace veska {

const FieldTable& TMTTrialStorage::Fields() {
    using R = TMTTrialStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TransitionTimeInMilisecs", &R::TransitionTimeInMilisecs),
        MakeField<R>("WrongNodes", &R::WrongNodes),
        MakeField<R>("LostContacts", &R::LostContacts),
        MakeField<R>("GameVersion", &R::GameVersion),
        MakeField<R>("inputType", &R::inputType),
    });
    return table;
}

// The score has no field of its own. It follows from TimeStarted and TimeCompleted, so a change to
// either stamp changes the score of a stored game.
const FieldTable& TMTStorage::Fields() {
    using R = TMTStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("Trials", &R::Trials),
        MakeField<R>("GameVersion", &R::GameVersion),
        MakeField<R>("StoredBestTreak", &R::StoredBestTreak),
        MakeField<R>("StoredTotalWrongNodes", &R::StoredTotalWrongNodes),
        MakeField<R>("StoredLostContacts", &R::StoredLostContacts),
        MakeField<R>("StoredErrorCount", &R::StoredErrorCount),
        MakeField<R>("StoredTrailsCompletionTimeInMillisecs", &R::StoredTrailsCompletionTimeInMillisecs),
        MakeField<R>("StoredLongestIndividualTrialCompletionTime", &R::StoredLongestIndividualTrialCompletionTime),
        MakeField<R>("StoredInterquartileMeanTrialCompletionTime", &R::StoredInterquartileMeanTrialCompletionTime),
        MakeField<R>("environmentalPerformanceRatingAverage", &R::environmentalPerformanceRatingAverage),
        MakeField<R>("environmentalPerformanceRatingCritical", &R::environmentalPerformanceRatingCritical),
    });
    return table;
}

int TMTStorage::CalculatedTotalWrongNodes() const {
    // Summed in 64 bits and clamped at the end, so extreme values in a file cannot overflow int.
    std::int64_t sum = 0;
    for (const TMTTrialStorage& t : Trials) sum += t.WrongNodes;
    return metrics::Clamp(sum, INT_MIN, INT_MAX);
}

int TMTStorage::CalculatedLostContacts() const {
    std::int64_t sum = 0;
    for (const TMTTrialStorage& t : Trials) sum += t.LostContacts;
    return metrics::Clamp(sum, INT_MIN, INT_MAX);
}

int TMTStorage::CalculatedErrorCount() const {
    // Both counts may already sit at the int limit, so one is widened before the addition.
    return metrics::Clamp(std::int64_t(CalculatedLostContacts()) + CalculatedTotalWrongNodes(), INT_MIN, INT_MAX);
}

int TMTStorage::CalculatedBestStreak() const {
    // A segment with a wrong node or a lost contact ends the run.
    return metrics::LongestRun(Trials,
                               [](const TMTTrialStorage& t) { return t.WrongNodes == 0 && t.LostContacts == 0; });
}

int TMTStorage::CalculatedTimeCompleteGameInMillisecs() const {
    // The wall clock between the two stamps, not the sum of the segment times.
    return metrics::TruncToInt(TimeCompleted.MillisecondsSince(TimeStarted));
}

int TMTStorage::CalculatedLongestIndividualTrialCompletionTime() const {
    // Starting from 0 gives 0 for a game without trials.
    int longest = 0;
    for (const TMTTrialStorage& t : Trials) longest = std::max(longest, t.TransitionTimeInMilisecs);
    return longest;
}

// Averages the middle half of the segment times, so a few very quick or slow segments have little
// effect. For 400, 900, 1000, 1100, 1200 and 5000, q is 1, the two ends drop out and 4200 / 4
// gives 1050.
int TMTStorage::CalculatedInterquartileMeanTrialCompletionTime() const {
    if (Trials.empty()) return 0;
    // Sorting works on a copy because the order of Trials is the order of play, which the best
    // streak depends on.
    std::vector<int> times;
    times.reserve(Trials.size());
    for (const TMTTrialStorage& t : Trials) times.push_back(t.TransitionTimeInMilisecs);
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // Rounded down, so fewer than four trials are all kept. At least one value remains for any n
    // above zero, which keeps the divisor below from being zero.
    const std::size_t q = n / 4;
    std::int64_t sum = 0;
    for (std::size_t i = q; i < n - q; ++i) sum += times[i];
    return int(sum / std::int64_t(n - 2 * q));
}

// 27000 ms scores 2000 and faster games score more: 17000 ms gives 900 + 2000 = 2900. At 60000 ms
// the sum is -970 and is clamped to 0; at 4000 ms it is 4070 and is clamped to 4000.
int TMTStorage::CalculatedScore() const {
    // 2000 + 0.09 × (27000 − T), each step a 32-bit float, then truncated and clamped.
    const std::int64_t t = CalculatedTimeCompleteGameInMillisecs();
    // Product and sum stay separate steps: merging them or using double could move a result across
    // a whole number and change the truncated score.
    const float product = metrics::Rounded(float(27000 - t) * 0.09f);
    const float score = metrics::Rounded(product + 2000.0f);
    return metrics::Clamp(metrics::TruncToInt(score), 0, 4000);
}

const std::vector<RecordMetric<TMTStorage>>& TMTStorage::Metrics() {
    using R = TMTStorage;
    // A row with a third entry names the field that keeps its value. CalculatedScore and
    // TrialCount have none and are worked out on demand.
    static const std::vector<RecordMetric<R>> metrics = {
        {"CalculatedScore", &R::CalculatedScore},
        {"CalculatedBestStreak", &R::CalculatedBestStreak, &R::StoredBestTreak},
        {"CalculatedTotalWrongNodes", &R::CalculatedTotalWrongNodes, &R::StoredTotalWrongNodes},
        {"CalculatedLostContacts", &R::CalculatedLostContacts, &R::StoredLostContacts},
        {"CalculatedErrorCount", &R::CalculatedErrorCount, &R::StoredErrorCount},
        {"CalculatedTimeCompleteGameInMillisecs", &R::CalculatedTimeCompleteGameInMillisecs,
         &R::StoredTrailsCompletionTimeInMillisecs},
        {"CalculatedLongestIndividualTrialCompletionTime", &R::CalculatedLongestIndividualTrialCompletionTime,
         &R::StoredLongestIndividualTrialCompletionTime},
        {"CalculatedInterquartileMeanTrialCompletionTime", &R::CalculatedInterquartileMeanTrialCompletionTime,
         &R::StoredInterquartileMeanTrialCompletionTime},
        {"TrialCount", &R::TrialCount},
    };
    return metrics;
}

void TMTStorage::SetGamificationScores() { StoreMetrics(*this); }

// Refreshes the summary fields from the current trials and stamps, so values put into them by hand
// do not last through a save.
void TMTStorage::OnBeforeSave() { SetGamificationScores(); }

// ---- across games

namespace {
// The comparisons read the summaries of the stored games, not every record.
const std::vector<GameSummary>& AllGames(const MasterStorage& s) { return s.GetAllGameSummaries<TMTStorage>(); }
}  // namespace

int TMTStorage::BestStreakForAllGames(const MasterStorage& s) {
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::TMTBestStreak]; });
}
// Lower is better for time and errors, hence the minimum here and in the next method.
int TMTStorage::ShortestTimeToCompleteForAllGamesInMillisecs(const MasterStorage& s) {
    return metrics::PreviousMin(AllGames(s),
                                [](const GameSummary& g) { return g.v[GameSummary::TMTCompletionTime]; });
}
int TMTStorage::LeastAmountOfErrorsForAllGames(const MasterStorage& s) {
    return metrics::PreviousMin(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::TMTErrors]; });
}
float TMTStorage::AverageBestStreakForAllGames(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::TMTBestStreak]; }, extra);
}
float TMTStorage::AverageErrorCountPerGameForAllGames(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::TMTErrors]; }, extra);
}
// The optional extra value counts as one more game: stored times of 30000 and 40000 with an extra
// 35001 give 105001 / 3, truncated to 35000.
int TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(const MasterStorage& s, std::optional<int> extra) {
    const auto& games = AllGames(s);
    // A float holds whole numbers exactly only up to 16777216, so for long histories the result
    // can depend on the order of adding and on this type.
    float sum = 0.0f;
    for (const auto& g : games) sum += float(g.v[GameSummary::TMTCompletionTime]);
    std::size_t count = games.size();
    if (extra) {
        sum += float(*extra);
        ++count;
    }
    // Without games and without an extra value there is nothing to divide by.
    if (count == 0) return 0;
    return metrics::TruncToInt(sum / float(count));
}


}  // namespace veska
