/*
 * Derives the metrics of one digit-symbol game from its Trials and binds them to the names used in
 * stored records and in the metric list. The Calculated methods read Trials and change nothing.
 * Before a save, OnBeforeSave calls SetGamificationScores, which passes the record to
 * StoreMetrics; the Metrics table pairs a calculation with the Stored field meant to hold its
 * result. The static comparisons at the end never touch Trials: they fold over the GameSummary
 * values that MasterStorage hands out.
 */
#include "storage/dsst_storage.h"

#include <algorithm>

#include "storage/field_codecs.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"
#include "storage/record_metrics.h"

namespace veska {

const FieldTable& DSSTTrialStorage::Fields() {
    using R = DSSTTrialStorage;
    // Built on the first call and shared from then on. The quoted names are stored keys, so a
    // member can be renamed in C++ but its text has to stay, or existing records no longer match.
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("CompletionTimeInMilisecs", &R::CompletionTimeInMilisecs),
        MakeField<R>("Errors", &R::Errors),
        MakeField<R>("IsError", &R::IsError),
        MakeField<R>("GameVersion", &R::GameVersion),
        MakeField<R>("inputType", &R::inputType),
    });
    return table;
}

const FieldTable& DSSTStorage::Fields() {
    using R = DSSTStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("Trials", &R::Trials),
        MakeField<R>("GameVersion", &R::GameVersion),
        MakeField<R>("StoredBestStreak", &R::StoredBestStreak),
        MakeField<R>("StoredorrectResponses", &R::StoredorrectResponses),
        MakeField<R>("StoredErrorCount", &R::StoredErrorCount),
        MakeField<R>("StoredAverageCorrectResponseTimeInMillisecs", &R::StoredAverageCorrectResponseTimeInMillisecs),
        MakeField<R>("StoredQuickestCorrectResponseTimeInMillisecs", &R::StoredQuickestCorrectResponseTimeInMillisecs),
        MakeField<R>("StoredLongestTrialCompletionTime", &R::StoredLongestTrialCompletionTime),
        MakeField<R>("StoredInterquartileMeanTrialCompletionTime", &R::StoredInterquartileMeanTrialCompletionTime),
        MakeField<R>("StoredDominantInputType", &R::StoredDominantInputType),
        MakeField<R>("environmentalPerformanceRatingAverage", &R::environmentalPerformanceRatingAverage),
        MakeField<R>("environmentalPerformanceRatingCritical", &R::environmentalPerformanceRatingCritical),
    });
    return table;
}

// A trial counts as soon as it has a positive completion time, whatever its Errors say: a digit
// solved after two wrong presses is still one correct response.
int DSSTStorage::CalculatedCorrectResponses() const {
    int n = 0;
    for (const DSSTTrialStorage& t : Trials)
        if (t.IsCompleted()) ++n;
    return n;
}

int DSSTStorage::CalculatedErrorCount() const {
    // Summed in 64 bits so that the total cannot wrap before it is clamped to the int range.
    std::int64_t sum = 0;
    for (const DSSTTrialStorage& t : Trials) sum += t.Errors;
    return metrics::Clamp(sum, INT_MIN, INT_MAX);
}

int DSSTStorage::CalculatedBestStreak() const {
    // A digit answered in under 10 ms is counted as correct but is no evidence of a streak.
    return metrics::LongestRun(
        Trials, [](const DSSTTrialStorage& t) { return t.Errors == 0 && t.CompletionTimeInMilisecs >= 10; });
}

float DSSTStorage::CalculatedAverageCorrectResponseTimeInMillisecs() const {
    float sum = 0.0f;
    int count = 0;
    for (const DSSTTrialStorage& t : Trials) {
        // Open digits are left out of both the sum and the count. Times of 800, 1200 and 0 give
        // 2000 / 2 = 1000, not 2000 / 3.
        if (!t.IsCompleted()) continue;
        sum += float(t.CompletionTimeInMilisecs);
        ++count;
    }
    return count == 0 ? 0.0f : sum / float(count);
}

int DSSTStorage::CalculatedQuickestCorrectResponseTimeInMillisecs() const {
    // INT_MAX doubles as the result when no trial is completed, so a caller must read it as "no
    // time" and not as a duration.
    int quickest = INT_MAX;
    for (const DSSTTrialStorage& t : Trials)
        if (t.IsCompleted() && t.CompletionTimeInMilisecs < quickest) quickest = t.CompletionTimeInMilisecs;
    return quickest;
}

int DSSTStorage::CalculatedLongestTrialCompletionTime() const {
    // Starting from 0 makes an empty game return 0, and an open digit, whose time is 0, can never
    // raise the result.
    int longest = 0;
    for (const DSSTTrialStorage& t : Trials) longest = std::max(longest, t.CompletionTimeInMilisecs);
    return longest;
}

int DSSTStorage::CalculatedInterquartileMeanTrialCompletionTime() const {
    // Every trial takes part, the digit left open at the end (0) included.
    if (Trials.empty()) return 1;
    std::vector<int> times;
    times.reserve(Trials.size());
    for (const DSSTTrialStorage& t : Trials) times.push_back(t.CompletionTimeInMilisecs);
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // Drops q = n / 4 trials at both ends of the sorted times and averages the m that remain. For
    // 0, 800, 900, 1000 and 4000, n is 5, q is 1 and m is 3, so the result is 2700 / 3 = 900. With
    // fewer than four trials q is 0 and nothing is dropped. Since n is at least 1 here, m is too,
    // and the divisions below are defined.
    const std::size_t q = n / 4;
    const std::int64_t m = std::int64_t(n - 2 * q);
    std::int64_t sum = 0;
    for (std::size_t i = q; i < n - q; ++i) sum += times[i];
    // A zero sum gives 1 / m in integer division: 1 for a single open trial, where m is 1, and 0
    // for any larger m.
    if (sum == 0) return int(1 / m);
    return int(sum / m);
}

int DSSTStorage::CalculatedDominantInputType() const { return metrics::DominantInputType(Trials); }

int DSSTStorage::CalculatedScore() const {
    // 28 correct responses or fewer score 0, 50 score 2500 - 1400 = 1100, and from 108 on the
    // score stays at 4000. The product is taken in 64 bits so that it cannot overflow before the
    // clamp.
    return metrics::Clamp(50 * std::int64_t(CalculatedCorrectResponses()) - 1400, 0, 4000);
}

const std::vector<RecordMetric<DSSTStorage>>& DSSTStorage::Metrics() {
    using R = DSSTStorage;
    // The third entry, where there is one, is the Stored field for that metric. CalculatedScore
    // and TrialCount have none, so their values have no place of their own in the record.
    static const std::vector<RecordMetric<R>> metrics = {
        {"CalculatedScore", &R::CalculatedScore},
        {"CalculatedBestStreak", &R::CalculatedBestStreak, &R::StoredBestStreak},
        {"CalculatedCorrectResponses", &R::CalculatedCorrectResponses, &R::StoredorrectResponses},
        {"CalculatedErrorCount", &R::CalculatedErrorCount, &R::StoredErrorCount},
        {"CalculatedQuickestCorrectResponseTimeInMillisecs", &R::CalculatedQuickestCorrectResponseTimeInMillisecs,
         &R::StoredQuickestCorrectResponseTimeInMillisecs},
        {"CalculatedLongestTrialCompletionTime", &R::CalculatedLongestTrialCompletionTime,
         &R::StoredLongestTrialCompletionTime},
        {"CalculatedInterquartileMeanTrialCompletionTime", &R::CalculatedInterquartileMeanTrialCompletionTime,
         &R::StoredInterquartileMeanTrialCompletionTime},
        {"CalculatedDominantInputType", &R::CalculatedDominantInputType, &R::StoredDominantInputType},
        {"CalculatedAverageCorrectResponseTimeInMillisecs", &R::CalculatedAverageCorrectResponseTimeInMillisecs,
         &R::StoredAverageCorrectResponseTimeInMillisecs},
        {"TrialCount", &R::TrialCount},
    };
    return metrics;
}

void DSSTStorage::SetGamificationScores() { StoreMetrics(*this); }

void DSSTStorage::OnBeforeSave() { SetGamificationScores(); }

// ---- across games

namespace {
// The comparisons read the summaries of the stored games, not every record.
const std::vector<GameSummary>& AllGames(const MasterStorage& s) { return s.GetAllGameSummaries<DSSTStorage>(); }
}  // namespace

int DSSTStorage::MostCorrectAnswers(const MasterStorage& s) {
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::DSSTCorrectResponses]; });
}
int DSSTStorage::QuickestCorrectResponseTime(const MasterStorage& s) {
    return metrics::PreviousMin(AllGames(s),
                                [](const GameSummary& g) { return g.v[GameSummary::DSSTQuickestCorrect]; });
}
float DSSTStorage::BestStreak(const MasterStorage& s) {
    return float(metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::DSSTBestStreak]; }));
}
// The optional extra value is passed on to metrics::Mean together with the stored games; by
// default there is none.
float DSSTStorage::AverageCorrectAnswers(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::DSSTCorrectResponses]; }, extra);
}
float DSSTStorage::AverageCorrectResponseTime(const MasterStorage& s, std::optional<int> extra) {
    // Each game's average is truncated to whole milliseconds before it is summed.
    return metrics::Mean(
        AllGames(s),
        [](const GameSummary& g) { return g.v[GameSummary::DSSTAverageCorrectTime]; },
        extra);
}
float DSSTStorage::AverageBestStreak(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::DSSTBestStreak]; }, extra);
}


}  // namespace veska
