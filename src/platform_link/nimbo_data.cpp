/*
 * Converts the stored results of one session into the records sent to the platform. Each task
 * builder fetches its result through require(), stamps the common fields, copies the whole-task
 * figures the storage classes calculate and, for three of the tasks, adds four quarter summaries.
 * The quarter methods fetch the result again from the session, cut out their trials with group()
 * and QuarterRange(), and count over that copy. Everything is static and keeps no state, so
 * builders may be called in any order. A result that is absent or too short ends in a
 * NimboDataError before a record is returned.
 */
#include "platform_link/nimbo_data.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "storage/metric_math.h"

namespace veska {

using namespace NimboSchemas;

namespace {

constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 in record ticks

// The returned reference does not share ownership, so the record must stay alive elsewhere while
// it is used. The text in what ends up in the exception message.
template <class T>
const T& require(const std::shared_ptr<T>& record, const char* what) {
    if (!record) throw NimboDataError(std::string("the session has no ") + what + " result");
    return *record;
}

// The trials of one quarter, in stored order.
template <class Trial>
std::vector<Trial> group(const std::vector<Trial>& trials, char g) {
    // The range is half open and may be empty, in which case the copy is an empty vector and the
    // counters built from it stay at their defaults.
    const auto [start, end] = NimboData::QuarterRange(int(trials.size()), g);
    return std::vector<Trial>(trials.begin() + start, trials.begin() + end);
}

// The most frequent input kind of a quarter, with the whole-task tie rule; UNKNOWN when no
// trial has a known kind.
template <class Trial>
InputType quarterInputType(const std::vector<Trial>& trials) {
    // Tested before DominantInputType is asked, so an empty quarter, or one with only unrecognised
    // kinds, never reaches it and cannot be given a kind no trial had.
    const bool anyKnown = std::any_of(trials.begin(), trials.end(), [](const Trial& t) {
        return t.inputType == InputTypes::Touch || t.inputType == InputTypes::Keyboard || t.inputType == InputTypes::Mouse;
    });
    if (!anyKnown) return InputType::UNKNOWN;
    return NimboData::ConvertInputType(metrics::DominantInputType(trials));
}

// The two stamps differ in source: time is the moment the record is built, so building it twice
// gives two values, while timeCompleted comes from the stored result.
template <class R>
void commonFields(R& r, const DateTime& timeCompleted) {
    r.time = NimboData::NowUtcSeconds();
    r.timeCompleted = NimboData::UtcSeconds(timeCompleted);
    r.appVersion = NimboData::NimboAppVersion;
}

}  // namespace

// Integer division spreads the remainder without gaps or overlaps, because each range starts where
// the previous one ends. With n = 18 the ranges are 0-4, 4-9, 9-13 and 13-18, so 4, 5, 4 and 5
// trials. With n = 3 they are 0-0, 0-1, 1-1 and 1-3, which leaves A and C empty. An unknown letter
// gives an empty range.
std::pair<int, int> NimboData::QuarterRange(int n, char g) {
    switch (g) {
        case 'A': return {0, n / 4};
        case 'B': return {n / 4, n / 2};
        case 'C': return {n / 2, n / 2 + n / 4};
        case 'D': return {n / 2 + n / 4, n};
        default: return {0, 0};
    }
}

double NimboData::UtcSeconds(const DateTime& localStamp) {
    // The stamp is a local wall-clock reading: its offset from UTC at that moment moves it.
    const QDateTime local = localStamp.ToQDateTime();
    // The offset is positive east of Greenwich, so it is subtracted: a stamp of 12:00 at UTC+2
    // becomes 10:00 UTC. A stamp with no valid date-time gets offset 0 and is taken as UTC
    // already.
    const std::int64_t offsetTicks = std::int64_t(local.isValid() ? local.offsetFromUtc() : 0) * DateTime::TicksPerSecond;
    const std::int64_t utcTicks = localStamp.Ticks() - offsetTicks;
    // The epoch is subtracted while both values are still integers. Tick counts near 6e17 are
    // beyond the 2^53 up to which a double holds every integer, so converting first would lose
    // precision.
    const double ms = double(utcTicks - kUnixEpochTicks) / double(DateTime::TicksPerMillisecond);
    return ms / 1000.0;
}

// Milliseconds since the epoch do not depend on the time zone, so no offset correction is needed
// here, unlike in UtcSeconds.
double NimboData::NowUtcSeconds() {
    const QDateTime now = engine::WallClock::Now();
    return double(now.toMSecsSinceEpoch()) / 1000.0;
}

// Takes a plain int because the stored and calculated kinds arrive as numbers; a number outside
// the three named kinds becomes UNKNOWN.
InputType NimboData::ConvertInputType(int v) {
    switch (static_cast<InputTypes>(v)) {
        case InputTypes::Touch: return InputType::TOUCHSCREEN;
        case InputTypes::Keyboard: return InputType::KEYBOARD;
        case InputTypes::Mouse: return InputType::MOUSE;
        default: return InputType::UNKNOWN;
    }
}

PDQAnswer NimboData::ConvertAnswer(int id) {
    switch (static_cast<AnswerId>(id)) {
        case AnswerId::Never: return PDQAnswer::NEVER;
        case AnswerId::Rarely: return PDQAnswer::RARELY;
        case AnswerId::Sometimes: return PDQAnswer::SOMETIMES;
        case AnswerId::Often: return PDQAnswer::OFTEN;
        default: return PDQAnswer::VERYOFTEN;
    }
}

PDQ_Data NimboData::QuestionnaireData(const SessionStorage& session) {
    const QuestionaireStorage& q = require(session.Questionaire(), "questionnaire");
    // Guards the fixed indexes 0 to 4 below. Answers after the fifth are accepted but not copied
    // into a question field.
    if (q.Trials.size() < 5)
        throw NimboDataError("the questionnaire result holds " + std::to_string(q.Trials.size()) + " answers, not 5");
    PDQ_Data r;
    commonFields(r, q.TimeCompleted);
    r.score = q.Score();
    r.questionOne = ConvertAnswer(int(q.Trials[0].Id));
    r.questionTwo = ConvertAnswer(int(q.Trials[1].Id));
    r.questionThree = ConvertAnswer(int(q.Trials[2].Id));
    r.questionFour = ConvertAnswer(int(q.Trials[3].Id));
    r.questionFive = ConvertAnswer(int(q.Trials[4].Id));
    return r;
}

// Each trial adds to at most one counter. Trials with another ErrorType are not counted, so the
// three counters can add up to less than the size of the quarter.
SpotterQuarterSummary NimboData::CRTQuarterSummery(const SessionStorage& session, char g) {
    const auto trials = group(require(session.CRT(), "Spotter").Trials, g);
    SpotterQuarterSummary q;
    for (const CRTTrialStorage& t : trials) {
        if (t.ErrorType == ErrorId::Timeout) ++q.timeouts;
        else if (t.ErrorType == ErrorId::Anticipation) ++q.anticipations;
        else if (t.ErrorType == ErrorId::WrongButtonPress) ++q.incorrect;
    }
    q.inputType = quarterInputType(trials);
    return q;
}

SymbolCheckQuarterSummary NimboData::NBackQuarterSummary(const SessionStorage& session, char g) {
    const auto trials = group(require(session.NBack(), "Symbol Check").Trials, g);
    SymbolCheckQuarterSummary q;
    for (const NBackTrialStorage& t : trials) {
        // Ordinal equality; a missing response differs from any stimulus. A timed-out trial
        // counts as incorrect and as a timeout.
        if (t.IsCorrect()) ++q.correct;
        else ++q.incorrect;
        // Counted apart from the branch above, so timeouts overlap incorrect. Five trials with
        // three right, one wrong and one unanswered give correct 3, incorrect 2 and timeouts 1;
        // correct and incorrect alone add up to the trial count.
        if (!t.Response || t.Response->isEmpty()) ++q.timeouts;
    }
    q.inputType = quarterInputType(trials);
    return q;
}

CodeBreakerQuarterSummary NimboData::DSSTTrialsData(const SessionStorage& session, char g) {
    const auto trials = group(require(session.DSST(), "Code Breaker").Trials, g);
    CodeBreakerQuarterSummary q;
    // Summed in 64 bits so that many long trials cannot overflow before the division.
    std::int64_t sum = 0;
    for (const DSSTTrialStorage& t : trials) {
        q.longestTrial = std::max(q.longestTrial, t.CompletionTimeInMilisecs);
        sum += t.CompletionTimeInMilisecs;
        // Adds errors, not trials, so one trial can raise this by more than one.
        q.incorrect += t.Errors;
    }
    // The mean is cut to whole milliseconds: 1000, 1001 and 1003 sum to 3004 and give 1001. The
    // emptiness test keeps the division from having a zero divisor; otherwise meanTime keeps its
    // default.
    if (sum != 0 && !trials.empty()) q.meanTime = std::int32_t(sum / std::int64_t(trials.size()));
    q.inputType = quarterInputType(trials);
    return q;
}

Spotter_Data NimboData::CRTData(const SessionStorage& session) {
    const CRTStorage& s = require(session.CRT(), "Spotter");
    Spotter_Data r;
    commonFields(r, s.TimeCompleted);
    r.score = s.CalculatedScore();
    r.meanLatency = s.CalculatedAverageLatencyForCorrecResponsesInMillisecs();
    r.timeouts = s.CalculatedTimeouts();
    r.anticipations = s.CalculatedAnticipations();
    r.incorrect = s.CalculatedWrongButtonPresses();
    r.inputType = ConvertInputType(s.CalculatedDominantInputType());
    // The quarters follow stored order, One holding the first trials and Four the last. They are
    // counted separately from the whole-task figures above, which come from the storage class.
    r.quarterSummaryOne = CRTQuarterSummery(session, 'A');
    r.quarterSummaryTwo = CRTQuarterSummery(session, 'B');
    r.quarterSummaryThree = CRTQuarterSummery(session, 'C');
    r.quarterSummaryFour = CRTQuarterSummery(session, 'D');
    return r;
}

SymbolCheck_Data NimboData::NBackData(const SessionStorage& session) {
    const NBackStorage& s = require(session.NBack(), "Symbol Check");
    SymbolCheck_Data r;
    commonFields(r, s.TimeCompleted);
    r.score = s.CalculatedScore();
    r.completed = s.TrialCount();
    r.correct = s.CalculatedCorrectResponses();
    r.incorrect = s.CalculatedIncorrectResponses();
    r.timeouts = s.CalculatedTimeouts();
    r.inputType = ConvertInputType(s.CalculatedDominantInputType());
    r.quarterSummaryOne = NBackQuarterSummary(session, 'A');
    r.quarterSummaryTwo = NBackQuarterSummary(session, 'B');
    r.quarterSummaryThree = NBackQuarterSummary(session, 'C');
    r.quarterSummaryFour = NBackQuarterSummary(session, 'D');
    return r;
}

CodeBreaker_Data NimboData::DSSTData(const SessionStorage& session) {
    const DSSTStorage& s = require(session.DSST(), "Code Breaker");
    CodeBreaker_Data r;
    commonFields(r, s.TimeCompleted);
    r.score = s.CalculatedScore();
    r.completed = s.TrialCount();
    r.incorrect = s.CalculatedErrorCount();
    r.longestTrial = s.CalculatedLongestTrialCompletionTime();
    r.iqrCompletion = s.CalculatedInterquartileMeanTrialCompletionTime();
    r.inputType = ConvertInputType(s.CalculatedDominantInputType());
    r.quarterSummaryOne = DSSTTrialsData(session, 'A');
    r.quarterSummaryTwo = DSSTTrialsData(session, 'B');
    r.quarterSummaryThree = DSSTTrialsData(session, 'C');
    r.quarterSummaryFour = DSSTTrialsData(session, 'D');
    return r;
}

Trails_Data NimboData::TMTData(const SessionStorage& session) {
    const TMTStorage& s = require(session.TMT(), "Trails");
    // Guards the indexing in the loop below. The 17 in the message is written out, so a change of
    // IntervalCount has to be made there too.
    if (s.Trials.size() < std::size_t(Trails_Data::IntervalCount))
        throw NimboDataError("the Trails result holds " + std::to_string(s.Trials.size()) + " segments, not 17");
    Trails_Data r;
    commonFields(r, s.TimeCompleted);
    r.score = s.CalculatedScore();
    r.duration = s.CalculatedTimeCompleteGameInMillisecs();
    r.layoutVersion = s.GameVersion;
    r.wrongNode = s.CalculatedTotalWrongNodes();
    r.lostContact = s.CalculatedLostContacts();
    r.longestTrial = s.CalculatedLongestIndividualTrialCompletionTime();
    r.iqrCompletion = s.CalculatedInterquartileMeanTrialCompletionTime();
    // Copies the segments in stored order; segments past IntervalCount do not enter the intervals.
    for (int i = 0; i < Trails_Data::IntervalCount; ++i) r.intervals[i] = s.Trials[std::size_t(i)].TransitionTimeInMilisecs;
    return r;
}

}  // namespace veska
