// The partner study's records: member names and order, quarter arithmetic, the keyboard flag and
// the values each code carries.
#include <gtest/gtest.h>

#include "storage/session_storage.h"
#include "web/kivra_data.h"

using namespace veska;

namespace {

// Tests that leave out `input` get Touch, and the Spotter test's expected flag of 1 rests on that
// default.
CRTTrialStorage CrtTrial(ErrorId error, int latency, InputTypes input = InputTypes::Touch) {
    CRTTrialStorage t;
    t.ErrorType = error;
    t.LatencyInMilisecs = latency;
    t.inputType = input;
    return t;
}

// `response` takes two forms of no answer: no value at all, and a present but empty text. Both
// stay distinct in the trial, and the Symbol Check test expects each to count as a timeout.
NBackTrialStorage NBackTrial(std::optional<QString> stimulus, std::optional<QString> response, InputTypes input) {
    NBackTrialStorage t;
    t.Stimulus = std::move(stimulus);
    t.Response = std::move(response);
    t.inputType = input;
    return t;
}

}  // namespace

// Each row gives a default-built record's first and last numbered keys, its group keys and its
// endpoint. Key order is part of what is checked, so moving a member in a record fails here even
// when its name is unchanged.
TEST(SubmissionRecords, MembersRunInFieldOrderWithTheTokenLast) {
    const struct {
        DataSubmission record;
        const char* first;
        const char* lastNumbered;
        std::vector<std::string> group;
        const char* endpoint;
    } cases[] = {
        {DataSubmissionPDQ(), "morvanti_pdq5001", "morvanti_pdq5006",
         {"morvanti_pg001", "morvanti_pg002", "morvanti_pg003", "morvanti_pg004"}, "/api/game/1"},
        {DataSubmissionCRT(), "morvanti_s001", "morvanti_s026",
         {"morvanti_sg001", "morvanti_sg002", "morvanti_sg003", "morvanti_sg004", "morvanti_sg005", "morvanti_sg006"}, "/api/game/2"},
        {DataSubmissionTBT(), "morvanti_sy001", "morvanti_sy022",
         {"morvanti_syg001", "morvanti_syg002", "morvanti_syg003", "morvanti_syg004", "morvanti_syg005", "morvanti_syg006"},
         "/api/game/3"},
        {DataSubmissionDSS(), "morvanti_c001", "morvanti_c022",
         {"morvanti_cg001", "morvanti_cg002", "morvanti_cg003", "morvanti_cg004", "morvanti_cg005", "morvanti_cg006"}, "/api/game/4"},
        {DataSubmissionTMT(), "morvanti_t001", "morvanti_t024",
         {"morvanti_tg001", "morvanti_tg002", "morvanti_tg003", "morvanti_tg004", "morvanti_tg005", "morvanti_tg006"}, "/api/game/5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // `ordered_json` keeps insertion order; plain `json` would sort the keys by name and hide
        // the order the record wrote them in.
        const nlohmann::ordered_json j = c.record.ToJson();
        std::vector<std::string> keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
        const int n = c.record.NumberedCount();
        // The layout is n numbered members, then the group, then one token. This has to be an
        // ASSERT, because the indexing and iterator arithmetic below would run out of range on a
        // shorter list.
        ASSERT_EQ(keys.size(), std::size_t(n) + c.group.size() + 1);
        EXPECT_EQ(keys.front(), c.first);
        EXPECT_EQ(keys[std::size_t(n - 1)], c.lastNumbered);
        EXPECT_EQ(std::vector<std::string>(keys.begin() + n, keys.end() - 1), c.group);
        EXPECT_EQ(keys.back(), "veskaitToken");
        EXPECT_EQ(j["veskaitToken"], "");
        // The fourth group member is text even in an empty record, while the first numbered one is
        // an integer. In a Spotter body that text carries base64 data.
        EXPECT_TRUE(j[c.group[3]].is_string());
        EXPECT_TRUE(j[c.first].is_number_integer());
        EXPECT_EQ(c.record.Endpoint(), std::string(c.endpoint));
        EXPECT_EQ(c.record.MemberNames(), keys);
    }
}

// Ranges are half open, so each quarter starts where the previous one ends and 'D' takes the
// remainder. The expected bounds fit 0, n/4, n/2, n/2 + n/4, n: ten trials give 0, 2, 5, 7, 10.
// The row for three tells this from 3n/4, since 1 + 0 = 1 but 9/4 = 2.
TEST(KivraData, QuartersSplitByIntegerDivision) {
    const struct {
        int n;
        std::pair<int, int> a, b, c, d;
    } cases[] = {{10, {0, 2}, {2, 5}, {5, 7}, {7, 10}},
                 {40, {0, 10}, {10, 20}, {20, 30}, {30, 40}},
                 {3, {0, 0}, {0, 1}, {1, 1}, {1, 3}},
                 {0, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(KivraData::QuarterRange(c.n, 'A'), c.a);
        EXPECT_EQ(KivraData::QuarterRange(c.n, 'B'), c.b);
        EXPECT_EQ(KivraData::QuarterRange(c.n, 'C'), c.c);
        EXPECT_EQ(KivraData::QuarterRange(c.n, 'D'), c.d);
    }
    // The group letter is checked even though the trial count is valid.
    EXPECT_THROW(KivraData::QuarterRange(8, 'E'), std::out_of_range);
}

TEST(KivraData, SpotterQuarterCountsErrorsAndAveragesCorrectLatencies) {
    SessionStorage s;
    auto crt = std::make_shared<CRTStorage>();
    // Quarter 'D' of 20 trials is trials 15 … 19.
    for (int i = 0; i < 15; ++i) crt->Trials.push_back(CrtTrial(ErrorId::None, 999));
    // The timeout's 2000 and the wrong press's 300 must stay out of the mean: only 400 + 500 + 601
    // = 1501 counts. The 999s before them would show up in it if the range began too early.
    for (auto t : {CrtTrial(ErrorId::None, 400), CrtTrial(ErrorId::Timeout, 2000), CrtTrial(ErrorId::None, 500),
                   CrtTrial(ErrorId::WrongButtonPress, 300), CrtTrial(ErrorId::None, 601)})
        crt->Trials.push_back(t);
    s.SetCRT(crt);
    const KivraCRTTrialsData d = KivraData::CRTTrialsData(s, 'D');
    EXPECT_EQ(d.meanLatencyOfCorrectResponses, 500);  // 1501 / 3, integer division
    EXPECT_EQ(d.numberOfTimeouts, 1);
    EXPECT_EQ(d.numberOfAnticipationErrors, 0);
    EXPECT_EQ(d.numberOfIncorrectResponses, 1);
    EXPECT_EQ(d.dominantInputType, 1);

    // Only errors: no correct latency to average.
    crt->Trials.assign(4, CrtTrial(ErrorId::Anticipation, 50));
    // `s` sees the replaced trials without another `SetCRT`, because it shares the `crt` object.
    // Four trials put exactly one in 'A'.
    const KivraCRTTrialsData e = KivraData::CRTTrialsData(s, 'A');
    EXPECT_EQ(e.meanLatencyOfCorrectResponses, 0);
    EXPECT_EQ(e.numberOfAnticipationErrors, 1);
}

// Keyboard must beat the sum of the other inputs, not just each of them: 3 against 2 + 2 still
// gives 1, while 4 against 1 + 2 gives 0. A tie gives 1, and so does an empty quarter.
TEST(KivraData, QuarterFlagIsZeroOnlyWhenKeyboardOutnumbersAllOthers) {
    const struct {
        int keyboard, touch, mouse;
        int flag;
    } cases[] = {{4, 4, 0, 1}, {5, 3, 0, 0}, {3, 2, 2, 1}, {4, 1, 2, 0}, {0, 0, 0, 1}, {0, 0, 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyboard << " keyboard, " << c.touch << " touch, " << c.mouse << " mouse");
        SessionStorage s;
        auto nb = std::make_shared<NBackStorage>();
        // Four equal quarters; the group under test is 'B'.
        const int n = c.keyboard + c.touch + c.mouse;
        // The list holds 4n trials, so 'B' is exactly n … 2n − 1. 'A' is all touch and the second
        // half all keyboard, so reading a neighbouring quarter would give the same flag for every
        // non-empty row.
        for (int i = 0; i < n; ++i) nb->Trials.push_back(NBackTrial("a", "a", InputTypes::Touch));
        for (int i = 0; i < n; ++i) {
            const InputTypes in = i < c.keyboard ? InputTypes::Keyboard : i < c.keyboard + c.touch ? InputTypes::Touch : InputTypes::Mouse;
            nb->Trials.push_back(NBackTrial("a", "a", in));
        }
        for (int i = 0; i < 2 * n; ++i) nb->Trials.push_back(NBackTrial("a", "a", InputTypes::Keyboard));
        s.SetNBack(nb);
        EXPECT_EQ(KivraData::NBackTrialsData(s, 'B').dominantInputType, c.flag);
    }
}

TEST(KivraData, SymbolCheckQuarterCountsATimeoutAlsoAsIncorrect) {
    SessionStorage s;
    auto nb = std::make_shared<NBackStorage>();
    // In order: a match, a wrong answer, no response, and an empty response.
    for (auto t : {NBackTrial("x", "x", InputTypes::Touch), NBackTrial("x", "y", InputTypes::Touch),
                   NBackTrial("x", std::nullopt, InputTypes::Touch), NBackTrial("x", QString(""), InputTypes::Touch)})
        nb->Trials.push_back(t);
    s.SetNBack(nb);
    // Four trials, one per quarter: 'D' holds the one answered with the empty text.
    const KivraNBackTrialsData d = KivraData::NBackTrialsData(s, 'D');
    EXPECT_EQ(d.numberOfTimeouts, 1);
    EXPECT_EQ(d.numberOfIncorrectResponses, 1);
    // The whole task through the quarters: 1 correct, 3 incorrect of which 2 timed out.
    int correct = 0, incorrect = 0, timeouts = 0;
    // The quarters cover every trial once, so their sums are the task's totals. Correct and
    // incorrect add up to the 4 trials; timeouts are already inside incorrect and must not be
    // added again.
    for (char g : {'A', 'B', 'C', 'D'}) {
        const KivraNBackTrialsData q = KivraData::NBackTrialsData(s, g);
        correct += q.numberOfCorrectResponses, incorrect += q.numberOfIncorrectResponses, timeouts += q.numberOfTimeouts;
    }
    EXPECT_EQ(correct, 1);
    EXPECT_EQ(incorrect, 3);
    EXPECT_EQ(timeouts, 2);
}

TEST(KivraData, CodeBreakerQuarterOfTenTrialsEndsWithTrialsSevenToNine) {
    SessionStorage s;
    auto dsst = std::make_shared<DSSTStorage>();
    for (int i = 0; i < 10; ++i) {
        DSSTTrialStorage t;
        // Times rise with the index, so the longest time and the mean both reveal which trials
        // were read: 'D' of ten is 7 … 9, with 1700, 1800 and 1900, giving a mean of 1800.
        t.CompletionTimeInMilisecs = 1000 + 100 * i;
        t.Errors = i % 2;
        dsst->Trials.push_back(t);
    }
    s.SetDSST(dsst);
    const KivraDSSTTrialsData d = KivraData::DSSTTrialsData(s, 'D');
    EXPECT_EQ(d.longestTrialCompletionTime, 1900);
    EXPECT_EQ(d.meanTrialCompletionTime, (1700 + 1800 + 1900) / 3);
    EXPECT_EQ(d.numberOfIncorrectResponses, 2);  // trials 7 and 9

    dsst->Trials.resize(3);  // quarter 'A' of 3 trials is empty
    const KivraDSSTTrialsData empty = KivraData::DSSTTrialsData(s, 'A');
    // With no trials the maximum and the mean both fall back to 0, and the flag to 1, since zero
    // keyboard trials do not outnumber zero others.
    EXPECT_EQ(empty.longestTrialCompletionTime, 0);
    EXPECT_EQ(empty.meanTrialCompletionTime, 0);
    EXPECT_EQ(empty.dominantInputType, 1);
}
