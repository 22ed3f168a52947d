/*
 * Describes how one-back results are laid out for storage, derives their metrics from the trials,
 * and compares finished games. Within a record the trials are the source: the Calculated getters
 * scan them on every call, Metrics() pairs getters with summary fields, and OnBeforeSave copies
 * the results into those fields. The static comparisons at the end don't look at trials at all;
 * they read the game summaries held by MasterStorage. A change to the trials therefore reaches the
 * summary fields only after SetGamificationScores has run again.
 */
#include "storage/nback_storage.h"

#include "storage/field_codecs.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"
#include "storage/record_metrics.h"

namespace veska {

const FieldTable& NBackTrialStorage::Fields() {
    using R = NBackTrialStorage;
    // The strings are the keys of the entries in a file, spelling included. A renamed key would
    // leave entries of existing files unmatched when they are looked up by name.
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("Stimulus", &R::Stimulus),
        MakeField<R>("LatencyInMilisecs", &R::LatencyInMilisecs),
        MakeField<R>("Response", &R::Response),
        MakeField<R>("inputType", &R::inputType),
    });
    return table;
}

const FieldTable& NBackStorage::Fields() {
    using R = NBackStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("Trials", &R::Trials),
        MakeField<R>("StoredBestStreak", &R::StoredBestStreak),
        MakeField<R>("StoredCorrectResponses", &R::StoredCorrectResponses),
        MakeField<R>("StoredIncorrectResponses", &R::StoredIncorrectResponses),
        MakeField<R>("StoredAverageLatencyForCorrectResponsesInMilisecs",
                     &R::StoredAverageLatencyForCorrectResponsesInMilisecs),
        MakeField<R>("StoredQuickestCorrectAnswerInMillisecs", &R::StoredQuickestCorrectAnswerInMillisecs),
        MakeField<R>("StoredTimeouts", &R::StoredTimeouts),
        MakeField<R>("StoredDominantInputType", &R::StoredDominantInputType),
        MakeField<R>("environmentalPerformanceRatingAverage", &R::environmentalPerformanceRatingAverage),
        MakeField<R>("environmentalPerformanceRatingCritical", &R::environmentalPerformanceRatingCritical),
    });
    return table;
}

int NBackStorage::CalculatedCorrectResponses() const {
    int n = 0;
    for (const NBackTrialStorage& t : Trials)
        if (t.IsCorrect()) ++n;
    return n;
}

// Whatever is not correct counts here, so a trial with a stimulus but no response is incorrect
// too, and the two counts add up to TrialCount().
int NBackStorage::CalculatedIncorrectResponses() const { return TrialCount() - CalculatedCorrectResponses(); }

int NBackStorage::CalculatedBestStreak() const {
    return metrics::LongestRun(Trials, [](const NBackTrialStorage& t) { return t.IsCorrect(); });
}

int NBackStorage::CalculatedAverageLatencyForCorrectResponsesInMilisecs() const {
    float sum = 0.0f;
    int count = 0;
    for (const NBackTrialStorage& t : Trials) {
        // Wrong trials add to neither the sum nor the count, so a fast wrong press cannot pull the
        // average down.
        if (!t.IsCorrect()) continue;
        sum += float(t.LatencyInMilisecs);
        ++count;
    }
    // Without a correct trial the result is 0 and the division by zero is avoided. Correct
    // latencies of 500 and 601 give 1101 / 2 = 550.5, which then goes through TruncToInt.
    return count == 0 ? 0 : metrics::TruncToInt(sum / float(count));
}

int NBackStorage::CalculatedQuickestCorrectAnswerInMillisecs() const {
    // INT_MAX doubles as the "no correct trial" result: it is returned unchanged, and StoreMetrics
    // writes it to the summary field as it is.
    int quickest = INT_MAX;
    for (const NBackTrialStorage& t : Trials)
        if (t.IsCorrect() && t.LatencyInMilisecs < quickest) quickest = t.LatencyInMilisecs;
    return quickest;
}

int NBackStorage::CalculatedTimeouts() const {
    // By latency alone: a slow answer is a timeout whether or not it was right.
    int n = 0;
    for (const NBackTrialStorage& t : Trials)
        if (t.LatencyInMilisecs >= TimeoutMillisecs) ++n;
    return n;
}

int NBackStorage::CalculatedDominantInputType() const { return metrics::DominantInputType(Trials); }

int NBackStorage::CalculatedScore() const {
    // With 16 correct the formula gives -4, below the lower bound; 17 gives 163, 39 gives 3837,
    // and 40 gives 4004, above the upper bound. The product is taken in 64 bits so that a huge
    // trial count cannot overflow an int.
    return metrics::Clamp(167 * std::int64_t(CalculatedCorrectResponses()) - 2676, 0, 4000);
}

const std::vector<RecordMetric<NBackStorage>>& NBackStorage::Metrics() {
    using R = NBackStorage;
    // Entries without a second member pointer are reported by MetricsJson but skipped by
    // StoreMetrics. The two environmentalPerformanceRating fields have no entry, so a save does
    // not recompute them.
    static const std::vector<RecordMetric<R>> metrics = {
        {"CalculatedScore", &R::CalculatedScore},
        {"CalculatedBestStreak", &R::CalculatedBestStreak, &R::StoredBestStreak},
        {"CalculatedCorrectResponses", &R::CalculatedCorrectResponses, &R::StoredCorrectResponses},
        {"CalculatedIncorrectResponses", &R::CalculatedIncorrectResponses, &R::StoredIncorrectResponses},
        {"CalculatedAverageLatencyForCorrectResponsesInMilisecs", &R::CalculatedAverageLatencyForCorrectResponsesInMilisecs,
         &R::StoredAverageLatencyForCorrectResponsesInMilisecs},
        {"CalculatedQuickestCorrectAnswerInMillisecs", &R::CalculatedQuickestCorrectAnswerInMillisecs,
         &R::StoredQuickestCorrectAnswerInMillisecs},
        {"CalculatedTimeouts", &R::CalculatedTimeouts, &R::StoredTimeouts},
        {"CalculatedDominantInputType", &R::CalculatedDominantInputType, &R::StoredDominantInputType},
        {"TrialCount", &R::TrialCount},
    };
    return metrics;
}

void NBackStorage::SetGamificationScores() { StoreMetrics(*this); }

void NBackStorage::OnBeforeSave() { SetGamificationScores(); }

// ---- across games

namespace {
// The comparisons read the summaries of the stored games, not every record.
const std::vector<GameSummary>& AllGames(const MasterStorage& s) { return s.GetAllGameSummaries<NBackStorage>(); }
}  // namespace

int NBackStorage::MostCorrectAnswers(const MasterStorage& s) {
    // The result is based on each game's summary value, not on a fresh count of its trials.
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::NBackCorrectResponses]; });
}
int NBackStorage::BestStreak(const MasterStorage& s) {
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::NBackBestStreak]; });
}
int NBackStorage::QuickestCorrectResponseTime(const MasterStorage& s) {
    return metrics::PreviousMin(AllGames(s),
                                [](const GameSummary& g) { return g.v[GameSummary::NBackQuickestCorrect]; });
}
float NBackStorage::AverageCorrectAnswers(const MasterStorage& s, std::optional<int> extra) {
    // The optional extra value is handed to Mean along with the stored games.
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::NBackCorrectResponses]; }, extra);
}
float NBackStorage::AverageCorrectResponseTime(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(
        AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::NBackAverageCorrectLatency]; },
        extra);
}
float NBackStorage::AverageBestStreak(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::NBackBestStreak]; }, extra);
}


}  // namespace veska
