// Per-game metrics and scores of the five result records.
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "storage/crt_storage.h"
#include "storage/dsst_storage.h"
#include "storage/nback_storage.h"
#include "storage/questionaire_storage.h"
#include "storage/record_format.h"
#include "storage/test_data.h"
#include "storage/tmt_storage.h"

using namespace veska;

namespace {

// Builds one trial whose Response fits its error type, because the wrong-answer average looks at
// the response and the arrow, not at the error alone. A timeout answers None, a wrong press
// answers the opposite side, and anything else, an anticipation included, answers the side of the
// arrow. So Crt(ErrorId::Anticipation, 50) points left and answers left: an error, but not a wrong
// answer.
CRTTrialStorage Crt(ErrorId error, int latency, CRTTestArrowDirection signal = CRTTestArrowDirection::Left,
                    InputTypes input = InputTypes::Touch) {
    CRTTrialStorage t;
    t.ErrorType = error;
    t.LatencyInMilisecs = latency;
    t.ImperativeSignal = signal;
    t.Response = error == ErrorId::Timeout ? CRTTestArrowDirection::None
                 : error == ErrorId::WrongButtonPress
                     ? (signal == CRTTestArrowDirection::Left ? CRTTestArrowDirection::Right : CRTTestArrowDirection::Left)
                     : signal;
    t.inputType = input;
    return t;
}

// An empty optional as the response means that no answer was given. Nothing here marks a timeout:
// the tests expect that to follow from the latency alone, so a caller picks the latency with the
// 2000 ms limit in mind.
NBackTrialStorage NBack(std::optional<QString> stimulus, std::optional<QString> response, int latency) {
    NBackTrialStorage t;
    t.Stimulus = std::move(stimulus);
    t.Response = std::move(response);
    t.LatencyInMilisecs = latency;
    return t;
}

// A completion time of 0 stands for a digit that was never finished, so it does not count as
// correct. The errors are wrong presses made on that digit, and one trial can hold several.
DSSTTrialStorage Dsst(int completion, int errors = 0) {
    DSSTTrialStorage t;
    t.CompletionTimeInMilisecs = completion;
    t.Errors = errors;
    return t;
}

// Wrong nodes and lost contacts both add to the error count, and a trial with either of them ends
// a streak.
TMTTrialStorage Tmt(int time, int wrong = 0, int lost = 0) {
    TMTTrialStorage t;
    t.TransitionTimeInMilisecs = time;
    t.WrongNodes = wrong;
    t.LostContacts = lost;
    return t;
}

// The start is a fixed moment, so the elapsed time is exactly ms whenever the test runs. Scores
// for this game come from these two stamps, not from the trials, so a record needs both even when
// its trial list is empty.
TMTStorage TmtTaking(int ms) {
    TMTStorage r;
    r.TimeStarted = DateTime::FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    r.TimeCompleted = r.TimeStarted.AddMilliseconds(ms);
    return r;
}

}  // namespace

// ---------------------------------------------------------------- Spotter

TEST(CRTMetrics, FortyTrialGameCountsAndScore) {
    CRTStorage r;
    // 35 correct trials whose latencies sum to 14000 ms, then five errors.
    for (int i = 0; i < 34; ++i) r.Trials.push_back(Crt(ErrorId::None, i % 2 ? 350 : 450));
    // The loop gives 17 trials of 450 ms and 17 of 350 ms, 13600 ms together; this one brings the
    // sum to 14000, so the average over 35 correct trials is exactly 400.
    r.Trials.push_back(Crt(ErrorId::None, 400));
    // The errors follow the correct run, so they do not cut the streak of 35. Their latencies add
    // up to 4730 ms; if they were counted, the average would be 18730 / 40 = 468 instead of 400.
    r.Trials.push_back(Crt(ErrorId::WrongButtonPress, 300));
    r.Trials.push_back(Crt(ErrorId::Anticipation, 50));
    r.Trials.push_back(Crt(ErrorId::Timeout, 2000));
    r.Trials.push_back(Crt(ErrorId::Timeout, 2000));
    r.Trials.push_back(Crt(ErrorId::WrongButtonPress, 380));

    EXPECT_EQ(r.TrialCount(), 40);
    EXPECT_EQ(r.CalculatedCorrectResponses(), 35);
    EXPECT_EQ(r.CalculatedErrorCount(), 5);
    EXPECT_EQ(r.CalculatedWrongButtonPresses(), 2);
    EXPECT_EQ(r.CalculatedAnticipations(), 1);
    EXPECT_EQ(r.CalculatedTimeouts(), 2);
    EXPECT_EQ(r.CalculatedBestStreak(), 35);
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrecResponsesInMillisecs(), 400);
    // The score is 8 points for each millisecond the average stays below 827: (827 - 400) * 8 =
    // 3416. Five errors do not lower it.
    EXPECT_EQ(r.CalculatedScore(), 3416);
    EXPECT_FLOAT_EQ(r.CalculatedAverageCorrectAnswers(), 35.0f / 40.0f);
    EXPECT_FLOAT_EQ(r.CalculatedAverageCorrectResponseTimeInMillisecs(), 14000.0f / 40.0f);  // divided by all trials
    EXPECT_FLOAT_EQ(r.CalculatedAverageNumberOfErrors(), 5.0f / 40.0f);
    EXPECT_FLOAT_EQ(r.CalculatedAveragePrematurePresses(), 1.0f / 40.0f);
    // Wrong answers: the two wrong presses and the two timeouts (response None); the
    // anticipation pressed the side the arrow pointed to.
    EXPECT_FLOAT_EQ(r.CalculatedAverageWrongAnswers(), 4.0f / 40.0f);
}

// Two equal trials per row make the average equal to the row's latency with no rounding. The rows
// follow (827 - average) * 8, held between 0 and 4000: 577 gives 250 * 8 = 2000, 328 gives 499 * 8
// = 3992 and 327 just reaches the ceiling. A result of 0 is a valid but slow game, while -1 means
// that there is no score.
TEST(CRTMetrics, ScoreFollowsAverageLatencyAndIsInvalidWithoutEvidence) {
    const struct {
        int averageLatency;
        int score;
    } table[] = {{300, 4000}, {327, 4000}, {328, 3992}, {400, 3416}, {577, 2000}, {826, 8}, {827, 0}, {1500, 0}};
    for (const auto& c : table) {
        CRTStorage r;
        r.Trials = {Crt(ErrorId::None, c.averageLatency), Crt(ErrorId::None, c.averageLatency)};
        EXPECT_EQ(r.CalculatedScore(), c.score) << c.averageLatency;
    }
    // Ten errors: no valid score, whatever the latencies.
    CRTStorage tenErrors;
    for (int i = 0; i < 30; ++i) tenErrors.Trials.push_back(Crt(ErrorId::None, 300));
    for (int i = 0; i < 10; ++i) tenErrors.Trials.push_back(Crt(ErrorId::Timeout, 2000));
    EXPECT_EQ(tenErrors.CalculatedScore(), -1);
    // The timeouts were added last, so this removes one of them and leaves nine errors. The 30
    // correct trials at 300 ms then earn the full 4000, which places the limit between nine and
    // ten errors.
    tenErrors.Trials.pop_back();
    EXPECT_EQ(tenErrors.CalculatedScore(), 4000);
    // No correct trial (fewer than ten errors) is no evidence of speed: no valid score either.
    CRTStorage noneCorrect;
    for (int i = 0; i < 5; ++i) noneCorrect.Trials.push_back(Crt(ErrorId::WrongButtonPress, 300));
    // An average of 0 means that there was nothing to average, not an instant answer. Put through
    // the latency rule it would reach the 4000 ceiling, so the score must catch this case first.
    EXPECT_EQ(noneCorrect.CalculatedAverageLatencyForCorrecResponsesInMillisecs(), 0);
    EXPECT_EQ(noneCorrect.CalculatedScore(), -1);
}

// The averages divide by the number of trials, which is 0 here, and a floating-point 0 / 0 is NaN.
// Each average therefore has to handle the empty list before dividing. The quickest response falls
// back to 2000 and the input type to Touch.
TEST(CRTMetrics, EmptyGameHasZerosNotNaN) {
    CRTStorage r;
    EXPECT_EQ(r.CalculatedCorrectResponses(), 0);
    EXPECT_EQ(r.CalculatedErrorCount(), 0);
    EXPECT_EQ(r.CalculatedBestStreak(), 0);
    EXPECT_EQ(r.CalculatedQuickestResponseInMillisecs(), 2000);
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrecResponsesInMillisecs(), 0);
    EXPECT_EQ(r.CalculatedScore(), -1);
    for (float v : {r.CalculatedAverageCorrectAnswers(), r.CalculatedAverageCorrectResponseTimeInMillisecs(),
                    r.CalculatedAveragePrematurePresses(), r.CalculatedAverageWrongAnswers(),
                    r.CalculatedAverageNumberOfErrors()}) {
        EXPECT_FALSE(std::isnan(v));
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(r.CalculatedDominantInputType(), int(InputTypes::Touch));
}

TEST(CRTMetrics, QuickestSideAveragesAndStreaks) {
    CRTStorage r;
    r.Trials = {
        Crt(ErrorId::None, 2500, CRTTestArrowDirection::Right),  // slower than the time-out: never quickest
        Crt(ErrorId::None, 801, CRTTestArrowDirection::Right),
        Crt(ErrorId::Anticipation, 90, CRTTestArrowDirection::Right),  // an error is never quickest
        Crt(ErrorId::None, 100, CRTTestArrowDirection::Right),
        Crt(ErrorId::None, 101, CRTTestArrowDirection::Right),
        Crt(ErrorId::None, 101, CRTTestArrowDirection::Right),
    };
    // The 90 ms anticipation is faster but is an error, so the quickest correct trial, 100 ms, is
    // the answer.
    EXPECT_EQ(r.CalculatedQuickestResponseInMillisecs(), 100);
    // The anticipation splits the correct trials into a run of two and a run of three.
    EXPECT_EQ(r.CalculatedBestStreak(), 3);
    // Correct latencies 2500, 801, 100, 101, 101 sum to 3603; / 5 = 720.6, truncated.
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrecResponsesInMillisecs(), 720);
    // All arrows in this game point right, so the right-hand average must equal the overall one.
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrecResponsesRightInMillisecs(), 720);
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrecResponsesLeftInMillisecs(), 0);  // no left arrows

    CRTStorage slow;
    slow.Trials = {Crt(ErrorId::None, 2000), Crt(ErrorId::None, 2400)};
    // This is also the value an empty game gives, so a quickest response of 2000 does not prove
    // that any trial was answered.
    EXPECT_EQ(slow.CalculatedQuickestResponseInMillisecs(), 2000);
}

// The same mix of inputs goes into three record types, so they must all follow one rule: count the
// keyboard, mouse and touch trials, take the largest count and settle ties in a fixed order. With
// only None trials the three counts are all 0, and that tie gives Touch.
TEST(CRTMetrics, DominantInputTypeIsTheMostFrequentKind) {
    const struct {
        int keyboard, mouse, touch, none;
        InputTypes expected;
    } table[] = {
        {3, 0, 10, 0, InputTypes::Touch},  // most frequent, not "keyboard beats mouse"
        {0, 6, 5, 0, InputTypes::Mouse},
        {7, 6, 5, 0, InputTypes::Keyboard},
        {0, 0, 0, 4, InputTypes::Touch},    // None is not counted
        {1, 0, 0, 9, InputTypes::Keyboard},
        {4, 4, 4, 0, InputTypes::Touch},    // ties: touch, then keyboard, then mouse
        {5, 5, 1, 0, InputTypes::Keyboard},
        {0, 2, 2, 0, InputTypes::Touch},
    };
    for (const auto& c : table) {
        CRTStorage crt;
        DSSTStorage dsst;
        NBackStorage nback;
        // Adds n trials of one input kind to all three records at once. The other values do not
        // matter here, so the second and third records use default trials.
        auto add = [&](int n, InputTypes type) {
            for (int i = 0; i < n; ++i) {
                crt.Trials.push_back(Crt(ErrorId::None, 300, CRTTestArrowDirection::Left, type));
                DSSTTrialStorage d;
                d.inputType = type;
                dsst.Trials.push_back(d);
                NBackTrialStorage b;
                b.inputType = type;
                nback.Trials.push_back(b);
            }
        };
        add(c.keyboard, InputTypes::Keyboard);
        add(c.mouse, InputTypes::Mouse);
        add(c.touch, InputTypes::Touch);
        add(c.none, InputTypes::None);
        EXPECT_EQ(crt.CalculatedDominantInputType(), int(c.expected)) << c.keyboard << c.mouse << c.touch;
        EXPECT_EQ(dsst.CalculatedDominantInputType(), int(c.expected));
        EXPECT_EQ(nback.CalculatedDominantInputType(), int(c.expected));
    }
}

TEST(CRTMetrics, SaveStoresTheSummaryOfItsTrials) {
    CRTStorage r;
    r.Trials = {Crt(ErrorId::None, 420), Crt(ErrorId::Timeout, 2000), Crt(ErrorId::None, 380)};
    r.StoredBestStreak = 99;  // stale
    // This step recomputes the Stored fields from Trials, so a value set by hand, such as the 99
    // above, does not survive it. Calling it directly tests the summary without writing a file.
    r.OnBeforeSave();
    // The timeout sits between the two correct trials, so neither run is longer than one.
    EXPECT_EQ(r.StoredBestStreak, 1);
    EXPECT_EQ(r.StoredCorrectResponses, 2);
    EXPECT_EQ(r.StoredErrorCount, 1);
    EXPECT_EQ(r.StoredTimeouts, 1);
    EXPECT_EQ(r.StoredQuickestResponseInMillisecs, 380);
    EXPECT_EQ(r.StoredAverageLatencyForCorrecResponsesInMillisecs, 400);
    // The two averages divide the same 800 ms differently: by the two correct trials for 400, and
    // by all three trials here.
    EXPECT_FLOAT_EQ(r.StoredAverageCorrectResponseTimeInMillisecs, 800.0f / 3.0f);
    EXPECT_FLOAT_EQ(r.StoredAverageWrongAnswers, 1.0f / 3.0f);
}

// ---------------------------------------------------------------- Symbol Check

TEST(NBackMetrics, CorrectnessTimeoutsAndLatency) {
    NBackStorage r;
    r.Trials = {
        NBack("1", "1", 700),
        NBack("2", std::nullopt, 1500),  // no answer: incorrect, not a timeout under 2000 ms
        NBack("3", std::nullopt, 2000),  // no answer in time: incorrect and a timeout
        NBack("5", "5", 2500),           // right but slow: correct and a timeout
        NBack("6", "5", 400),
        NBack("A", "a", 300),            // case matters
        NBack("2", "2", 601),
        NBack("1", "1", 600),
    };
    EXPECT_EQ(r.CalculatedCorrectResponses(), 4);
    EXPECT_EQ(r.CalculatedIncorrectResponses(), 4);
    // A timeout depends only on the latency reaching 2000 ms, so it is counted apart from right
    // and wrong. The 4 correct and 4 incorrect answers already make up all 8 trials, and the two
    // timeouts are one of each.
    EXPECT_EQ(r.CalculatedTimeouts(), 2);
    // The order is right, wrong, wrong, right, wrong, wrong, right, right, so the best run is the
    // last two.
    EXPECT_EQ(r.CalculatedBestStreak(), 2);
    EXPECT_EQ(r.CalculatedQuickestCorrectAnswerInMillisecs(), 600);
    // The slow 2500 ms answer is included because it is correct: 4401 / 4 is 1100 in whole
    // numbers.
    EXPECT_EQ(r.CalculatedAverageLatencyForCorrectResponsesInMilisecs(), (700 + 2500 + 601 + 600) / 4);
    r.OnBeforeSave();
    EXPECT_EQ(r.StoredCorrectResponses, 4);
    EXPECT_EQ(r.StoredIncorrectResponses, 4);
    EXPECT_EQ(r.StoredTimeouts, 2);
    EXPECT_EQ(r.StoredQuickestCorrectAnswerInMillisecs, 600);
}

// The rows follow 167 * correct - 2676, held between 0 and 4000. With 17 correct that is 2839 -
// 2676 = 163; 16 would give -4 and becomes 0, and 40 would give 4004 and becomes 4000.
TEST(NBackMetrics, ScoreAndNoCorrectAnswer) {
    const struct {
        int correct, score;
    } table[] = {{0, 0}, {16, 0}, {17, 163}, {30, 2334}, {39, 3837}, {40, 4000}, {45, 4000}};
    for (const auto& c : table) {
        NBackStorage r;
        for (int i = 0; i < c.correct; ++i) r.Trials.push_back(NBack("1", "1", 500));
        // One wrong answer goes into every row, so the row with 0 correct is not an empty game and
        // the score is seen to ignore wrong answers.
        r.Trials.push_back(NBack("2", "3", 500));
        EXPECT_EQ(r.CalculatedScore(), c.score) << c.correct;
    }
    NBackStorage none;
    none.Trials = {NBack("1", std::nullopt, 2000), NBack("2", "3", 800)};
    EXPECT_EQ(none.CalculatedAverageLatencyForCorrectResponsesInMilisecs(), 0);
    // INT_MAX means that no correct answer exists. The arrow game uses 2000 for the same case, so
    // code that shows these values must treat them separately.
    EXPECT_EQ(none.CalculatedQuickestCorrectAnswerInMillisecs(), INT_MAX);
    EXPECT_EQ(none.CalculatedScore(), 0);
}

// ---------------------------------------------------------------- Code Breaker

TEST(DSSTMetrics, OpenDigitWrongPressesAndTooQuickAnswers) {
    DSSTStorage r;
    r.Trials = {Dsst(900), Dsst(1100), Dsst(1000, 2),  // right after two wrong presses
                Dsst(950), Dsst(5),                     // under 10 ms: correct but ends the streak
                Dsst(800), Dsst(700), Dsst(0)};         // the digit still open at the end
    // The last trial has time 0 and is left out, which leaves seven. The error count adds up wrong
    // presses, so a single trial gives both errors.
    EXPECT_EQ(r.CalculatedCorrectResponses(), 7);
    EXPECT_EQ(r.CalculatedErrorCount(), 2);
    // The wrong presses and the 5 ms answer both break the run. If either were ignored, a run of
    // four would appear, such as 900, 1100, 1000, 950.
    EXPECT_EQ(r.CalculatedBestStreak(), 2);
    EXPECT_EQ(r.CalculatedQuickestCorrectResponseTimeInMillisecs(), 5);
    EXPECT_EQ(r.CalculatedLongestTrialCompletionTime(), 1100);
    EXPECT_FLOAT_EQ(r.CalculatedAverageCorrectResponseTimeInMillisecs(), 5455.0f / 7.0f);
    // Sorted 0 5 700 800 900 950 1000 1100, middle four 700..950.
    EXPECT_EQ(r.CalculatedInterquartileMeanTrialCompletionTime(), (700 + 800 + 900 + 950) / 4);
}

// The times are sorted, n / 4 values (rounded down) are dropped from each end and the rest are
// averaged in whole numbers. For n = 8 two go from each end, leaving 800, 900, 1000 and 1100, so
// 950. Note the two results for a zero sum: 1 for an empty list or a single 0, but 0 when several
// values remain.
TEST(DSSTMetrics, InterquartileMean) {
    const struct {
        std::vector<int> times;
        int expected;
    } table[] = {
        {{0, 1200, 900, 1500, 800, 1000, 700, 1100}, 950},
        {{300, 100, 200}, 200},            // n = 3: every value
        {{1, 1000, 2000, 3000, 99999}, 2000},  // n = 5: the middle three
        {{}, 1},                           // no trials
        {{0}, 1},                          // sum 0 over one value
        {{0, 0, 0, 5000}, 0},              // sum 0 over the middle two
        {{1001, 1000}, 1000},              // truncated
    };
    for (const auto& c : table) {
        DSSTStorage r;
        for (int t : c.times) r.Trials.push_back(Dsst(t));
        EXPECT_EQ(r.CalculatedInterquartileMeanTrialCompletionTime(), c.expected) << c.times.size();
    }
}

// The rows follow (completed - 28) * 50, held between 0 and 4000: 60 completed gives 32 * 50 =
// 1600, and 108 reaches the ceiling exactly.
TEST(DSSTMetrics, ScoreAndNothingCompleted) {
    const struct {
        int completed, score;
    } table[] = {{0, 0}, {28, 0}, {29, 50}, {60, 1600}, {107, 3950}, {108, 4000}, {130, 4000}};
    for (const auto& c : table) {
        DSSTStorage r;
        for (int i = 0; i < c.completed; ++i) r.Trials.push_back(Dsst(900));
        // The open digit must not add a point: with 28 completed the score stays 0, while 29 would
        // give 50.
        r.Trials.push_back(Dsst(0));
        EXPECT_EQ(r.CalculatedScore(), c.score) << c.completed;
    }
    DSSTStorage none;
    none.Trials = {Dsst(0, 3)};
    EXPECT_EQ(none.CalculatedQuickestCorrectResponseTimeInMillisecs(), INT_MAX);
    EXPECT_EQ(none.CalculatedAverageCorrectResponseTimeInMillisecs(), 0.0f);  // not NaN
    none.OnBeforeSave();
    EXPECT_EQ(none.StoredAverageCorrectResponseTimeInMillisecs, 0.0f);
    EXPECT_EQ(none.StoredorrectResponses, 0);
    // Wrong presses count even on a digit that was never completed.
    EXPECT_EQ(none.StoredErrorCount, 3);
    EXPECT_EQ(DSSTStorage().CalculatedLongestTrialCompletionTime(), 0);
}

// ---------------------------------------------------------------- Trails

TEST(TMTMetrics, ScoreIsDrivenByTheWallClockTime) {
    const struct {
        int ms, score;
    } table[] = {{27000, 2000}, {12345, 3318}, {4777, 4000}, {4778, 3999}, {1000, 4000},
                 {49222, 0},    {49223, 0},    {60000, 0},   {26999, 2000}, {26988, 2001}};
    for (const auto& c : table) {
        // The rows follow 4430 - 0.09 * ms, cut to a whole number and held between 0 and 4000. For
        // 12345 ms that is 4430 - 1111.05 = 3318.95, so 3318; for 4778 ms it is 3999.98, so 3999.
        TMTStorage r = TmtTaking(c.ms);
        r.Trials = {Tmt(100, 3, 3)};  // errors do not enter the score; segment times neither
        EXPECT_EQ(r.CalculatedTimeCompleteGameInMillisecs(), c.ms);
        EXPECT_EQ(r.CalculatedScore(), c.score) << c.ms;
    }
    // A game whose start was never stamped cannot overflow into a score.
    TMTStorage unstamped;
    unstamped.TimeCompleted = DateTime::Now();
    // The time since an unset start is far more milliseconds than an int can hold, so the result
    // stops at INT_MAX instead of wrapping to a small or negative time that would score well.
    EXPECT_EQ(unstamped.CalculatedTimeCompleteGameInMillisecs(), INT_MAX);
    EXPECT_EQ(unstamped.CalculatedScore(), 0);
}

TEST(TMTMetrics, SegmentsErrorsStreakAndInterquartileMean) {
    TMTStorage r = TmtTaking(30000);
    r.Trials = {Tmt(900), Tmt(1100), Tmt(1000, 1), Tmt(5000), Tmt(800), Tmt(700, 0, 2), Tmt(600)};
    EXPECT_EQ(r.CalculatedTotalWrongNodes(), 1);
    EXPECT_EQ(r.CalculatedLostContacts(), 2);
    EXPECT_EQ(r.CalculatedErrorCount(), 3);
    // A trial with an error adds nothing to a run, not even a first step: otherwise 1000, 5000,
    // 800 would count as three.
    EXPECT_EQ(r.CalculatedBestStreak(), 2);
    EXPECT_EQ(r.CalculatedLongestIndividualTrialCompletionTime(), 5000);
    // n = 7, q = 1: sorted 600 700 800 900 1000 1100 5000, middle five.
    EXPECT_EQ(r.CalculatedInterquartileMeanTrialCompletionTime(), (700 + 800 + 900 + 1000 + 1100) / 5);
    // The segments add up to only 10100 ms.
    EXPECT_EQ(r.CalculatedTimeCompleteGameInMillisecs(), 30000);  // not the segment sum

    TMTStorage four = TmtTaking(1000);
    four.Trials = {Tmt(900), Tmt(1100), Tmt(1000), Tmt(5000)};
    // With four values one is dropped from each end, leaving 1000 and 1100, so the 5000 ms outlier
    // has no effect.
    EXPECT_EQ(four.CalculatedInterquartileMeanTrialCompletionTime(), 1050);
    TMTStorage seventeen = TmtTaking(1000);
    for (int i = 1; i <= 17; ++i) seventeen.Trials.push_back(Tmt(i * 100));
    // Positions count from 0 after sorting: four values go from each end, and 500 to 1300 remain
    // with a mean of 900.
    EXPECT_EQ(seventeen.CalculatedInterquartileMeanTrialCompletionTime(), 900);  // positions 4..12

    TMTStorage empty = TmtTaking(12345);
    EXPECT_EQ(empty.CalculatedErrorCount(), 0);
    EXPECT_EQ(empty.CalculatedLongestIndividualTrialCompletionTime(), 0);
    // An empty list gives 0 here, while the same metric of DSSTStorage gives 1.
    EXPECT_EQ(empty.CalculatedInterquartileMeanTrialCompletionTime(), 0);
    EXPECT_EQ(empty.CalculatedScore(), 3318);

    r.OnBeforeSave();
    EXPECT_EQ(r.StoredBestTreak, 2);
    EXPECT_EQ(r.StoredErrorCount, 3);
    EXPECT_EQ(r.StoredTrailsCompletionTimeInMillisecs, 30000);
    EXPECT_EQ(r.StoredInterquartileMeanTrialCompletionTime, 900);
}

// ---------------------------------------------------------------- Questionnaire

TEST(QuestionnaireScore, PointsPerAnswer) {
    // Builds a questionnaire from plain numbers, so that values outside the known answers can be
    // tried as well.
    auto score = [](std::vector<int> answers) {
        QuestionaireStorage q;
        for (int a : answers) {
            QuestionStorage s;
            s.Id = static_cast<AnswerId>(a);
            q.Trials.push_back(s);
        }
        return q.Score();
    };
    EXPECT_EQ(score({}), 0);
    EXPECT_EQ(score({1, 2, 3, 4, 5}), 2000);
    // Answer 1 is worth 800 points and answer 5 nothing, so five questions span 0 to 4000.
    EXPECT_EQ(score({1, 1, 1, 1, 1}), 4000);
    EXPECT_EQ(score({5, 5, 5, 5, 5}), 0);
    // Only the 4 counts, with 200 points; the other four neither add nor subtract.
    EXPECT_EQ(score({0, 0, 9, -1, 4}), 200);     // unanswered and unknown answers give nothing
    EXPECT_EQ(score({1, 1, 1, 1, 1, 1}), 4800);  // not clamped
}

// ---------------------------------------------------------------- every task record

// Each record's metric list fills every summary field before a save: a summary field left out of
// the list would keep whatever it held.
TEST(RecordSummaries, SaveFillsEveryStoredFieldOfEveryTaskRecord) {
    // A fixed seed makes the random records the same on every run, so a failure can be repeated.
    engine::Random::InitState(5);
    std::vector<std::unique_ptr<AbstractStorage>> records;
    records.push_back(std::make_unique<CRTStorage>(*DataStorageScript::RandomCRT(12, 12)));
    records.push_back(std::make_unique<NBackStorage>(*DataStorageScript::RandomNBack(12, 12)));
    records.push_back(std::make_unique<DSSTStorage>(*DataStorageScript::RandomDSST(12, 12)));
    records.push_back(std::make_unique<TMTStorage>(*DataStorageScript::RandomTMT(17, 17)));
    // A marker that the real summaries of these games should not produce. The JSON library
    // compares whole and floating numbers by value, so -7 also matches a float field that still
    // holds -7.0.
    const nlohmann::ordered_json stale = -7;
    for (const auto& record : records) {
        const AbstractStorage& r = *record;
        SCOPED_TRACE(typeid(r).name());
        int summaries = 0;
        for (const FieldInfo& f : record->fields().fields)
            if (f.name.startsWith("Stored")) {
                // Writes the marker through the field table, so a newly added Stored field is
                // covered without changing this test.
                f.fromJson(*record, stale);
                ++summaries;
            }
        // Without this check, a record with no matching field names would pass the loop below
        // without testing anything.
        EXPECT_GT(summaries, 0);
        record->OnBeforeSave();
        for (const FieldInfo& f : record->fields().fields)
            if (f.name.startsWith("Stored")) {
                EXPECT_NE(f.toJson(*record), stale) << f.name.toStdString();
            }
    }
}
