/*
 * Turns a stored session into flat records of numbered fields, one per part. Part picks a builder
 * by number; the builder fetches its task's result or throws, writes the summary metrics from
 * field 1 up and finishes with the versions, the CSV text and, except for the questionnaire, the
 * environment ratings. The builders for Spotter, Symbol Check and Code Breaker also append four
 * quarters of metrics from field 7 on, through helpers that share QuarterRange and KeyboardFlag.
 * Nothing is kept between calls, so the builders can run in any order.
 */
#include "web/kivra_data.h"

#include "storage/session_storage.h"

namespace veska {

namespace {

// The returned reference shares no ownership, so the result must be kept alive elsewhere for as
// long as a builder reads from it.
template <class R>
const R& Require(const std::shared_ptr<R>& record, const char* task) {
    if (!record) throw MissingResult(std::string("the session holds no ") + task + " result");
    return *record;
}

// Group fields 1 to 3 go out as 1, 1 and 2: the build number precedes the schema version here,
// unlike the order in which the class declares them.
void Versions(DataSubmission& d) {
    d.Group(1) = KivraData::kivraAppVersion;
    d.Group(2) = KivraData::kivraBuildNumber;
    d.Group(3) = KivraData::kivraSchemaVersion;
}

// Only for records built with the environment flag; on a questionnaire record Group(5) throws
// std::out_of_range.
template <class R>
void Environment(DataSubmission& d, const R& r) {
    d.Group(5) = r.environmentalPerformanceRatingAverage;
    d.Group(6) = r.environmentalPerformanceRatingCritical;
}

}  // namespace

// The four ranges join without gap or overlap and cover all n trials; B and D absorb what integer
// division drops. For n = 10, q is 2 and h is 5, giving [0,2), [2,5), [5,7) and [7,10). For n = 3,
// A and C are empty, so callers must cope with a quarter without trials.
std::pair<int, int> KivraData::QuarterRange(int n, char group) {
    const int q = n / 4, h = n / 2;
    switch (group) {
        case 'A': return {0, q};
        case 'B': return {q, h};
        case 'C': return {h, h + q};
        case 'D': return {h + q, n};
    }
    // Reached for every other character, lower-case letters included.
    throw std::out_of_range(std::string("no quarter '") + group + "'");
}

// Sorts each trial of the quarter into one tally by its error type; only error-free trials add to
// the latency sum.
KivraCRTTrialsData KivraData::CRTTrialsData(const SessionStorage& session, char group) {
    const CRTStorage& r = Require(session.CRT(), "Spotter");
    const auto [begin, end] = QuarterRange(r.TrialCount(), group);
    KivraCRTTrialsData d;
    std::int64_t latency = 0;
    int correct = 0;
    for (int i = begin; i < end; ++i) {
        const CRTTrialStorage& t = r.Trials[std::size_t(i)];
        switch (t.ErrorType) {
            case ErrorId::None: latency += t.LatencyInMilisecs, ++correct; break;
            case ErrorId::Timeout: ++d.numberOfTimeouts; break;
            case ErrorId::Anticipation: ++d.numberOfAnticipationErrors; break;
            case ErrorId::WrongButtonPress: ++d.numberOfIncorrectResponses; break;
        }
    }
    // A quarter without a correct response sends 0 instead of dividing by zero. The division
    // truncates: 1000 ms over 3 correct trials gives 333.
    d.meanLatencyOfCorrectResponses = correct ? std::int32_t(latency / correct) : 0;
    d.dominantInputType = KeyboardFlag(r.Trials, begin, end);
    return d;
}

// Correct and incorrect together cover the quarter, while timeouts are a second tally over the
// same trials. Ten trials with 7 matches and 3 timeouts give 7, 3 and 3, so the counts must not be
// added up.
KivraNBackTrialsData KivraData::NBackTrialsData(const SessionStorage& session, char group) {
    const NBackStorage& r = Require(session.NBack(), "Symbol Check");
    const auto [begin, end] = QuarterRange(r.TrialCount(), group);
    KivraNBackTrialsData d;
    for (int i = begin; i < end; ++i) {
        const NBackTrialStorage& t = r.Trials[std::size_t(i)];
        if (t.Stimulus == t.Response) ++d.numberOfCorrectResponses;
        else ++d.numberOfIncorrectResponses;  // a timed-out trial counts here too
        // An absent response and an empty one both count as a timeout; the null test has to come
        // first because the second test dereferences.
        if (!t.Response || t.Response->isEmpty()) ++d.numberOfTimeouts;
    }
    d.dominantInputType = KeyboardFlag(r.Trials, begin, end);
    return d;
}

// Trials with errors stay in both the longest and the mean time, and one trial can add several
// errors, so the error count may exceed the number of trials.
KivraDSSTTrialsData KivraData::DSSTTrialsData(const SessionStorage& session, char group) {
    const DSSTStorage& r = Require(session.DSST(), "Code Breaker");
    const auto [begin, end] = QuarterRange(r.TrialCount(), group);
    KivraDSSTTrialsData d;
    std::int64_t sum = 0;
    for (int i = begin; i < end; ++i) {
        const DSSTTrialStorage& t = r.Trials[std::size_t(i)];
        d.longestTrialCompletionTime = std::max(d.longestTrialCompletionTime, t.CompletionTimeInMilisecs);
        sum += t.CompletionTimeInMilisecs;
        d.numberOfIncorrectResponses += t.Errors;
    }
    // The divisor of at least 1 covers an empty quarter, whose sum is 0 and whose mean is
    // therefore 0.
    d.meanTrialCompletionTime = std::int32_t(sum / std::max(1, end - begin));
    d.dominantInputType = KeyboardFlag(r.Trials, begin, end);
    return d;
}

// Field 1 is the score and fields 2 to 6 hold the Ids of the first five answers; further answers
// reach the record only through the CSV text.
DataSubmissionPDQ KivraData::QData(const SessionStorage& session) {
    const QuestionaireStorage& r = Require(session.Questionaire(), "questionnaire");
    DataSubmissionPDQ d;
    d.Numbered(1) = r.Score();
    // A questionnaire of fewer than five stored answers sends 0 (not answered) for the rest.
    for (int i = 0; i < 5 && i < r.TrialCount(); ++i) d.Numbered(2 + i) = std::int32_t(r.Trials[std::size_t(i)].Id);
    Versions(d);
    d.Csv() = CsvText(session, Games::Questionnaire);
    return d;
}

DataSubmissionCRT KivraData::CRTData(const SessionStorage& session) {
    const CRTStorage& r = Require(session.CRT(), "Spotter");
    DataSubmissionCRT d;
    d.Numbered(1) = r.CalculatedScore();
    d.Numbered(2) = r.CalculatedAverageLatencyForCorrecResponsesInMillisecs();
    d.Numbered(3) = r.CalculatedTimeouts();
    d.Numbered(4) = r.CalculatedAnticipations();
    d.Numbered(5) = r.CalculatedWrongButtonPresses();
    // This field uses the −1, 0, 1 code, whereas the quarters' input fields further on hold only 0
    // or 1.
    d.Numbered(6) = DominantInputCode(r.CalculatedDominantInputType());
    // Four quarters of five values fill fields 7 to 26: A takes 7 to 11, B 12 to 16, C 17 to 21
    // and D 22 to 26. That is exactly the size of the record, and one value more would make
    // Numbered throw.
    int n = 7;
    for (char g : {'A', 'B', 'C', 'D'}) {
        const KivraCRTTrialsData q = CRTTrialsData(session, g);
        // The order in this list decides which field number each metric gets, so reordering it
        // changes the meaning of the posted fields.
        for (std::int32_t v : {q.meanLatencyOfCorrectResponses, q.numberOfTimeouts, q.numberOfAnticipationErrors,
                               q.numberOfIncorrectResponses, q.dominantInputType})
            d.Numbered(n++) = v;
    }
    Versions(d);
    d.Csv() = CsvText(session, Games::CRT);
    Environment(d, r);
    return d;
}

DataSubmissionTBT KivraData::TBTData(const SessionStorage& session) {
    const NBackStorage& r = Require(session.NBack(), "Symbol Check");
    DataSubmissionTBT d;
    d.Numbered(1) = r.CalculatedScore();
    d.Numbered(2) = r.CalculatedCorrectResponses();
    d.Numbered(3) = r.TrialCount();
    d.Numbered(4) = r.CalculatedTimeouts();
    d.Numbered(5) = r.CalculatedIncorrectResponses();
    d.Numbered(6) = DominantInputCode(r.CalculatedDominantInputType());
    // Four values per quarter here: A fills 7 to 10 and D ends at 22, the record's last field.
    int n = 7;
    for (char g : {'A', 'B', 'C', 'D'}) {
        const KivraNBackTrialsData q = NBackTrialsData(session, g);
        for (std::int32_t v : {q.numberOfCorrectResponses, q.numberOfTimeouts, q.numberOfIncorrectResponses, q.dominantInputType})
            d.Numbered(n++) = v;
    }
    Versions(d);
    d.Csv() = CsvText(session, Games::NBack);
    Environment(d, r);
    return d;
}

DataSubmissionDSS KivraData::DSSData(const SessionStorage& session) {
    const DSSTStorage& r = Require(session.DSST(), "Code Breaker");
    DataSubmissionDSS d;
    d.Numbered(1) = r.CalculatedScore();
    d.Numbered(2) = r.TrialCount();
    d.Numbered(3) = r.CalculatedLongestTrialCompletionTime();
    d.Numbered(4) = r.CalculatedErrorCount();
    // The whole task sends an interquartile mean, but the quarters below send a plain mean over
    // all their trials, so the two are not directly comparable.
    d.Numbered(5) = r.CalculatedInterquartileMeanTrialCompletionTime();
    d.Numbered(6) = DominantInputCode(r.CalculatedDominantInputType());
    int n = 7;
    for (char g : {'A', 'B', 'C', 'D'}) {
        const KivraDSSTTrialsData q = DSSTTrialsData(session, g);
        for (std::int32_t v : {q.longestTrialCompletionTime, q.meanTrialCompletionTime, q.numberOfIncorrectResponses,
                               q.dominantInputType})
            d.Numbered(n++) = v;
    }
    Versions(d);
    d.Csv() = CsvText(session, Games::DSST);
    Environment(d, r);
    return d;
}

// Has no quarters and no input type field: seven summary values are followed by the segment times
// in fields 8 to 24.
DataSubmissionTMT KivraData::TMTData(const SessionStorage& session) {
    const TMTStorage& r = Require(session.TMT(), "Trails");
    DataSubmissionTMT d;
    d.Numbered(1) = r.CalculatedScore();
    d.Numbered(2) = r.CalculatedTimeCompleteGameInMillisecs();
    d.Numbered(3) = r.GameVersion;
    d.Numbered(4) = r.CalculatedTotalWrongNodes();
    d.Numbered(5) = r.CalculatedLostContacts();
    d.Numbered(6) = r.CalculatedLongestIndividualTrialCompletionTime();
    d.Numbered(7) = r.CalculatedInterquartileMeanTrialCompletionTime();
    // The 17 segments of the path; a shorter stored path sends 0 for the segments it lacks.
    for (int i = 0; i < 17 && i < r.TrialCount(); ++i) d.Numbered(8 + i) = r.Trials[std::size_t(i)].TransitionTimeInMilisecs;
    Versions(d);
    d.Csv() = CsvText(session, Games::TMT);
    Environment(d, r);
    return d;
}

// Returning the base type by value cuts off the derived record, which loses nothing as long as the
// derived structs add no members of their own.
DataSubmission KivraData::Part(const SessionStorage& session, int part) {
    switch (part) {
        case 1: return QData(session);
        case 2: return CRTData(session);
        case 3: return TBTData(session);
        case 4: return DSSData(session);
        case 5: return TMTData(session);
    }
    throw std::out_of_range("no part " + std::to_string(part) + " (1 to 5)");
}

}  // namespace veska
