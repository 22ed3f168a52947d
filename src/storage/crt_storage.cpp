#include "storage/crt_storage.h"

#include "storage/field_codecs.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"
#include "storage/record_metrics.h"

namespace veska {

// The strings are the names written to the file and matched on loading, so their spelling,
// including "Milisecs", has to stay. A renamed entry would no longer be found in existing files
// and the field would keep its default.
const FieldTable& CRTTrialStorage::Fields() {
    using R = CRTTrialStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TrialNumber", &R::TrialNumber),
        MakeField<R>("ImperativeSignal", &R::ImperativeSignal),
        MakeField<R>("Response", &R::Response),
        MakeField<R>("ImperativeSignalPosition", &R::ImperativeSignalPosition),
        MakeField<R>("LatencyInMilisecs", &R::LatencyInMilisecs),
        MakeField<R>("InterStimulusIntervalFromPreviousToThisInMilisecs",
                     &R::InterStimulusIntervalFromPreviousToThisInMilisecs),
        MakeField<R>("ErrorType", &R::ErrorType),
        MakeField<R>("inputType", &R::inputType),
    });
    return table;
}

// The order here is the order in the file. The two environmentalPerformanceRating fields have no
// entry in Metrics(), so they are saved with whatever value was set on the record.
const FieldTable& CRTStorage::Fields() {
    using R = CRTStorage;
    static const FieldTable table = MakeFieldTable<R>({
        MakeField<R>("TimeStarted", &R::TimeStarted),
        MakeField<R>("TimeCompleted", &R::TimeCompleted),
        MakeField<R>("Trials", &R::Trials),
        MakeField<R>("StoredCorrectResponses", &R::StoredCorrectResponses),
        MakeField<R>("StoredErrorCount", &R::StoredErrorCount),
        MakeField<R>("StoredWrongButtonPresses", &R::StoredWrongButtonPresses),
        MakeField<R>("StoredTimeouts", &R::StoredTimeouts),
        MakeField<R>("StoredAnticipations", &R::StoredAnticipations),
        MakeField<R>("StoredBestStreak", &R::StoredBestStreak),
        MakeField<R>("StoredQuickestResponseInMillisecs", &R::StoredQuickestResponseInMillisecs),
        MakeField<R>("StoredAverageLatencyForCorrecResponsesInMillisecs",
                     &R::StoredAverageLatencyForCorrecResponsesInMillisecs),
        MakeField<R>("StoredAverageLatencyForCorrecResponsesRightInMillisecs",
                     &R::StoredAverageLatencyForCorrecResponsesRightInMillisecs),
        MakeField<R>("StoredAverageLatencyForCorrecResponsesLeftInMillisecs",
                     &R::StoredAverageLatencyForCorrecResponsesLeftInMillisecs),
        MakeField<R>("StoredAverageCorrectAnswers", &R::StoredAverageCorrectAnswers),
        MakeField<R>("StoredAverageCorrectResponseTimeInMillisecs", &R::StoredAverageCorrectResponseTimeInMillisecs),
        MakeField<R>("StoredAveragePrematurePresses", &R::StoredAveragePrematurePresses),
        MakeField<R>("StoredAverageWrongAnswers", &R::StoredAverageWrongAnswers),
        MakeField<R>("StoredAverageNumberOfErrors", &R::StoredAverageNumberOfErrors),
        MakeField<R>("StoredDominantInputType", &R::StoredDominantInputType),
        MakeField<R>("environmentalPerformanceRatingAverage", &R::environmentalPerformanceRatingAverage),
        MakeField<R>("environmentalPerformanceRatingCritical", &R::environmentalPerformanceRatingCritical),
    });
    return table;
}

namespace {
// Shared by the counts below, which differ only in their predicate; an empty list gives 0.
template <class Pred>
int CountTrials(const std::vector<CRTTrialStorage>& trials, Pred p) {
    int n = 0;
    for (const CRTTrialStorage& t : trials)
        if (p(t)) ++n;
    return n;
}

// count / number of trials as a float; 0 without trials (never NaN).
float PerTrial(float value, std::size_t trials) { return trials == 0 ? 0.0f : value / float(trials); }
}  // namespace

// Correct means that ErrorType is None. Response is not compared with the arrow here.
int CRTStorage::CalculatedCorrectResponses() const {
    return CountTrials(Trials, [](const CRTTrialStorage& t) { return t.IsCorrect(); });
}
// The exact complement of the correct responses: with 30 trials and 26 correct, this is 4. It
// equals the sum of the three counts below as long as ErrorType holds one of its named values.
int CRTStorage::CalculatedErrorCount() const {
    return CountTrials(Trials, [](const CRTTrialStorage& t) { return !t.IsCorrect(); });
}
int CRTStorage::CalculatedWrongButtonPresses() const {
    return CountTrials(Trials, [](const CRTTrialStorage& t) { return t.ErrorType == ErrorId::WrongButtonPress; });
}
int CRTStorage::CalculatedTimeouts() const {
    return CountTrials(Trials, [](const CRTTrialStorage& t) { return t.ErrorType == ErrorId::Timeout; });
}
int CRTStorage::CalculatedAnticipations() const {
    return CountTrials(Trials, [](const CRTTrialStorage& t) { return t.ErrorType == ErrorId::Anticipation; });
}
// Longest run of consecutive correct trials, so the order of Trials matters: correct, correct,
// error, correct gives 2.
int CRTStorage::CalculatedBestStreak() const {
    return metrics::LongestRun(Trials, [](const CRTTrialStorage& t) { return t.IsCorrect(); });
}

int CRTStorage::CalculatedQuickestResponseInMillisecs() const {
    int quickest = CRTTrialStorage::TimeOutMilliseconds;
    for (const CRTTrialStorage& t : Trials)
        if (t.IsCorrect() && t.LatencyInMilisecs < quickest) quickest = t.LatencyInMilisecs;
    return quickest;
}

// Defined in this file only, which is enough because the private template is used just by the
// three methods below.
template <class Pred>
int CRTStorage::AverageCorrectLatency(Pred keep) const {
    // The sum stays a 32-bit float; a wider type could change the truncated result for long sums.
    float sum = 0.0f;
    int count = 0;
    for (const CRTTrialStorage& t : Trials) {
        if (!t.IsCorrect() || !keep(t)) continue;
        sum += float(t.LatencyInMilisecs);
        ++count;
    }
    // Avoids dividing by zero. A 0 therefore means that no trial matched, which CalculatedScore
    // has to rule out itself.
    if (count == 0) return 0;
    // The fraction is dropped, not rounded: 500, 601 and 602 ms average 567.67 and give 567.
    return metrics::TruncToInt(sum / float(count));
}

int CRTStorage::CalculatedAverageLatencyForCorrecResponsesInMillisecs() const {
    return AverageCorrectLatency([](const CRTTrialStorage&) { return true; });
}
// Split by the direction the arrow showed, not by ImperativeSignalPosition or the button pressed.
// Trials whose signal is None appear in neither half, but do count in the overall average.
int CRTStorage::CalculatedAverageLatencyForCorrecResponsesRightInMillisecs() const {
    return AverageCorrectLatency(
        [](const CRTTrialStorage& t) { return t.ImperativeSignal == CRTTestArrowDirection::Right; });
}
int CRTStorage::CalculatedAverageLatencyForCorrecResponsesLeftInMillisecs() const {
    return AverageCorrectLatency(
        [](const CRTTrialStorage& t) { return t.ImperativeSignal == CRTTestArrowDirection::Left; });
}

// A share between 0 and 1, despite the name: 27 correct out of 30 gives 0.9.
float CRTStorage::CalculatedAverageCorrectAnswers() const {
    return PerTrial(float(CalculatedCorrectResponses()), Trials.size());
}

// Errors add nothing to the sum but still count in the divisor, so they lower the value. Correct
// trials of 400 and 500 ms plus two errors give 900 / 4 = 225, where the average latency of the
// correct trials is 450.
float CRTStorage::CalculatedAverageCorrectResponseTimeInMillisecs() const {
    float sum = 0.0f;
    for (const CRTTrialStorage& t : Trials)
        if (t.IsCorrect()) sum += float(t.LatencyInMilisecs);
    return PerTrial(sum, Trials.size());  // over all trials, not only the correct ones
}

float CRTStorage::CalculatedAveragePrematurePresses() const {
    return PerTrial(float(CalculatedAnticipations()), Trials.size());
}

// Compares the answer with the arrow and ignores ErrorType, so it can differ from the share of
// WrongButtonPress trials. An anticipation that hit the matching side is an error, but not a wrong
// answer.
float CRTStorage::CalculatedAverageWrongAnswers() const {
    // A timed-out trial answered nothing (None), so it counts as a wrong answer too.
    const int wrong = CountTrials(Trials, [](const CRTTrialStorage& t) { return t.Response != t.ImperativeSignal; });
    return PerTrial(float(wrong), Trials.size());
}

float CRTStorage::CalculatedAverageNumberOfErrors() const {
    return PerTrial(float(CalculatedErrorCount()), Trials.size());
}

int CRTStorage::CalculatedDominantInputType() const { return metrics::DominantInputType(Trials); }

int CRTStorage::CalculatedScore() const {
    // An absolute limit, whatever the number of trials: 9 errors can still be scored, 10 cannot.
    if (CalculatedErrorCount() >= 10) return -1;
    // Without a correct trial there is no latency to score: an average of 0 ms must not
    // read as the best possible result.
    if (CalculatedCorrectResponses() == 0) return -1;
    // 64-bit, so the multiplication below cannot overflow for extreme latencies.
    const std::int64_t a = CalculatedAverageLatencyForCorrecResponsesInMillisecs();
    // 577 ms gives 2000 points and each millisecond is worth 8: an average of 450 gives 2000 + 8 *
    // 127 = 3016. The limits are reached at 327 ms (4000) and 827 ms (0).
    return metrics::Clamp(2000 + 8 * (577 - a), 0, 4000);
}

// Each entry pairs a name with its calculating method and, where there is one, the summary field
// that keeps the result. CalculatedScore and TrialCount have no such field, so they are not part
// of the saved record. A new summary field needs an entry both here and in Fields().
const std::vector<RecordMetric<CRTStorage>>& CRTStorage::Metrics() {
    using R = CRTStorage;
    static const std::vector<RecordMetric<R>> metrics = {
        {"CalculatedScore", &R::CalculatedScore},
        {"CalculatedCorrectResponses", &R::CalculatedCorrectResponses, &R::StoredCorrectResponses},
        {"CalculatedErrorCount", &R::CalculatedErrorCount, &R::StoredErrorCount},
        {"CalculatedWrongButtonPresses", &R::CalculatedWrongButtonPresses, &R::StoredWrongButtonPresses},
        {"CalculatedTimeouts", &R::CalculatedTimeouts, &R::StoredTimeouts},
        {"CalculatedAnticipations", &R::CalculatedAnticipations, &R::StoredAnticipations},
        {"CalculatedBestStreak", &R::CalculatedBestStreak, &R::StoredBestStreak},
        {"CalculatedQuickestResponseInMillisecs", &R::CalculatedQuickestResponseInMillisecs,
         &R::StoredQuickestResponseInMillisecs},
        {"CalculatedAverageLatencyForCorrecResponsesInMillisecs", &R::CalculatedAverageLatencyForCorrecResponsesInMillisecs,
         &R::StoredAverageLatencyForCorrecResponsesInMillisecs},
        {"CalculatedAverageLatencyForCorrecResponsesRightInMillisecs", &R::CalculatedAverageLatencyForCorrecResponsesRightInMillisecs,
         &R::StoredAverageLatencyForCorrecResponsesRightInMillisecs},
        {"CalculatedAverageLatencyForCorrecResponsesLeftInMillisecs", &R::CalculatedAverageLatencyForCorrecResponsesLeftInMillisecs,
         &R::StoredAverageLatencyForCorrecResponsesLeftInMillisecs},
        {"CalculatedAverageCorrectAnswers", &R::CalculatedAverageCorrectAnswers, &R::StoredAverageCorrectAnswers},
        {"CalculatedAverageCorrectResponseTimeInMillisecs", &R::CalculatedAverageCorrectResponseTimeInMillisecs,
         &R::StoredAverageCorrectResponseTimeInMillisecs},
        {"CalculatedAveragePrematurePresses", &R::CalculatedAveragePrematurePresses, &R::StoredAveragePrematurePresses},
        {"CalculatedAverageWrongAnswers", &R::CalculatedAverageWrongAnswers, &R::StoredAverageWrongAnswers},
        {"CalculatedAverageNumberOfErrors", &R::CalculatedAverageNumberOfErrors, &R::StoredAverageNumberOfErrors},
        {"CalculatedDominantInputType", &R::CalculatedDominantInputType, &R::StoredDominantInputType},
        {"TrialCount", &R::TrialCount},
    };
    return metrics;
}

void CRTStorage::SetGamificationScores() { StoreMetrics(*this); }

// FileBytes calls this before encoding, so the written summaries match the trials.
// ConvertDataStorageObjectToBytes does not, and writes the summary fields as they stand.
void CRTStorage::OnBeforeSave() { SetGamificationScores(); }

// ---- across games

namespace {
// The comparisons read the summaries of the stored games, not every record.
const std::vector<GameSummary>& AllGames(const MasterStorage& s) { return s.GetAllGameSummaries<CRTStorage>(); }
}  // namespace

// Ranks games by their average correct latency, not by their single fastest response, and takes
// the lowest.
int CRTStorage::QuickestCorrectResponseTime(const MasterStorage& s) {
    return metrics::PreviousMin(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTAverageCorrectLatency]; });
}
int CRTStorage::HighestNumberOfCorrectAnswers(const MasterStorage& s) {
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTCorrectResponses]; });
}
int CRTStorage::BestStreak(const MasterStorage& s) {
    return metrics::PreviousMax(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTBestStreak]; });
}
// Averages the number of correct responses per game, unlike CalculatedAverageCorrectAnswers, which
// is a share within one game. Stored games with 20 and 24 and an extra of 28 give 24.
float CRTStorage::AverageCorrectAnswers(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTCorrectResponses]; }, extra);
}
// Uses the fastest response of each game. A game without a correct trial has 2000 from
// CalculatedQuickestResponseInMillisecs, so an extra taken from such a game raises the mean.
float CRTStorage::AverageQuickestCorrectResponseTimeInMillisecs(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTQuickestResponse]; }, extra);
}
// Unlike BestStreak, which looks for the highest earlier value, this takes the mean. The extra is
// for a game not yet stored; passing one that is already stored would count it twice.
float CRTStorage::AverageBestStreak(const MasterStorage& s, std::optional<int> extra) {
    return metrics::Mean(AllGames(s), [](const GameSummary& g) { return g.v[GameSummary::CRTBestStreak]; }, extra);
}


}  // namespace veska
