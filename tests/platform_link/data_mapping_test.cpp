// A stored session turned into the platform's records: quarters, time fields, enumerations.
#include <QTimeZone>
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "platform_link/nimbo_data.h"

using namespace veska;
using namespace veska::NimboSchemas;

namespace {

// A session holding only the given task records.
SessionStorage SessionWith(std::shared_ptr<CRTStorage> crt = nullptr, std::shared_ptr<NBackStorage> nback = nullptr,
                           std::shared_ptr<DSSTStorage> dsst = nullptr) {
    SessionStorage s;
    s.SetCRT(std::move(crt));
    s.SetNBack(std::move(nback));
    s.SetDSST(std::move(dsst));
    return s;
}

std::shared_ptr<CRTStorage> CrtWithInputs(const std::vector<InputTypes>& inputs) {
    auto r = std::make_shared<CRTStorage>();
    for (InputTypes in : inputs) {
        CRTTrialStorage t;
        t.inputType = in;
        r->Trials.push_back(t);
    }
    return r;
}

TEST(NimboQuarters, IndexRangesSplitTheStoredTrials) {
    struct Case {
        int n;
        std::pair<int, int> a, b, c, d;
    };
    const Case cases[] = {
        {20, {0, 5}, {5, 10}, {10, 15}, {15, 20}},
        {10, {0, 2}, {2, 5}, {5, 7}, {7, 10}},
        {3, {0, 0}, {0, 1}, {1, 1}, {1, 3}},
        {0, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NimboData::QuarterRange(c.n, 'A'), c.a);
        EXPECT_EQ(NimboData::QuarterRange(c.n, 'B'), c.b);
        EXPECT_EQ(NimboData::QuarterRange(c.n, 'C'), c.c);
        EXPECT_EQ(NimboData::QuarterRange(c.n, 'D'), c.d);
    }
}

TEST(NimboQuarters, InputTypeIsTheMostFrequentKindWithTheWholeTaskTieRule) {
    using I = InputTypes;
    struct Case {
        int keyboard, mouse, touch, none;
        InputType expected;
    };
    const Case cases[] = {
        {1, 0, 10, 0, InputType::TOUCHSCREEN},  // one stray key press does not make a keyboard quarter
        {3, 1, 2, 0, InputType::KEYBOARD},
        {0, 3, 2, 0, InputType::MOUSE},
        {2, 2, 1, 0, InputType::KEYBOARD},      // tie: touch, then keyboard, then mouse
        {2, 2, 2, 0, InputType::TOUCHSCREEN},
        {0, 0, 0, 4, InputType::UNKNOWN},       // no trial of a known kind
        {0, 0, 0, 0, InputType::UNKNOWN},
    };
    for (const Case& c : cases) {
        std::vector<I> inputs;
        inputs.insert(inputs.end(), c.keyboard, I::Keyboard);
        inputs.insert(inputs.end(), c.mouse, I::Mouse);
        inputs.insert(inputs.end(), c.touch, I::Touch);
        inputs.insert(inputs.end(), c.none, I::None);
        // Four copies: the quarter 'A' of four times the trials is exactly this mix.
        std::vector<I> all;
        for (int k = 0; k < 4; ++k) all.insert(all.end(), inputs.begin(), inputs.end());
        const auto crt = CrtWithInputs(all);
        const auto q = NimboData::CRTQuarterSummery(SessionWith(crt), 'A');
        EXPECT_EQ(q.inputType, c.expected) << c.keyboard << " " << c.mouse << " " << c.touch << " " << c.none;
        // The whole-task value follows the same rule, so both agree on a uniform mix.
        if (c.keyboard + c.mouse + c.touch > 0) {
            EXPECT_EQ(NimboData::CRTData(SessionWith(crt)).inputType, c.expected);
        }
    }
}

TEST(NimboQuarters, SpotterCountsErrorKindsOfItsGroupOnly) {
    auto crt = std::make_shared<CRTStorage>();
    const ErrorId kinds[] = {ErrorId::Timeout,          ErrorId::Anticipation, ErrorId::None, ErrorId::WrongButtonPress,
                             ErrorId::WrongButtonPress, ErrorId::Timeout,      ErrorId::None, ErrorId::Anticipation};
    for (ErrorId e : kinds) {
        CRTTrialStorage t;
        t.ErrorType = e;
        crt->Trials.push_back(t);
    }
    const auto a = NimboData::CRTQuarterSummery(SessionWith(crt), 'A');  // trials 0-1
    EXPECT_EQ(a.timeouts, 1);
    EXPECT_EQ(a.anticipations, 1);
    EXPECT_EQ(a.incorrect, 0);
    const auto b = NimboData::CRTQuarterSummery(SessionWith(crt), 'B');  // trials 2-3
    EXPECT_EQ(b.timeouts + b.anticipations, 0);
    EXPECT_EQ(b.incorrect, 1);
    EXPECT_EQ(b.inputType, InputType::TOUCHSCREEN);
}

TEST(NimboQuarters, SymbolCheckCountsATimeoutAlsoAsIncorrect) {
    auto nback = std::make_shared<NBackStorage>();
    auto add = [&](std::optional<QString> stimulus, std::optional<QString> response) {
        NBackTrialStorage t;
        t.Stimulus = stimulus;
        t.Response = response;
        nback->Trials.push_back(t);
    };
    add("3", "3");
    add("3", std::nullopt);
    add("4", "");
    add("a", "A");  // ordinal comparison
    const auto q = NimboData::NBackQuarterSummary(SessionWith(nullptr, nback), 'D');  // N=4: D is trial 3
    EXPECT_EQ(q.incorrect, 1);
    const auto b = NimboData::NBackQuarterSummary(SessionWith(nullptr, nback), 'B');  // trial 1
    EXPECT_EQ(b.correct, 0);
    EXPECT_EQ(b.incorrect, 1);
    EXPECT_EQ(b.timeouts, 1);
    const auto c = NimboData::NBackQuarterSummary(SessionWith(nullptr, nback), 'C');  // trial 2, empty response
    EXPECT_EQ(c.incorrect, 1);
    EXPECT_EQ(c.timeouts, 1);
    EXPECT_EQ(NimboData::NBackQuarterSummary(SessionWith(nullptr, nback), 'A').correct, 1);
}

TEST(NimboQuarters, CodeBreakerMeanTruncatesAndAnEmptyGroupIsZeros) {
    auto dsst = std::make_shared<DSSTStorage>();
    for (auto [ms, errors] : {std::pair{1000, 0}, {1501, 2}, {0, 1}, {700, 0}, {800, 0}, {900, 0}, {100, 0}, {50, 0}}) {
        DSSTTrialStorage t;
        t.CompletionTimeInMilisecs = ms;
        t.Errors = errors;
        t.inputType = InputTypes::Mouse;
        dsst->Trials.push_back(t);
    }
    const auto a = NimboData::DSSTTrialsData(SessionWith(nullptr, nullptr, dsst), 'A');  // 1000, 1501
    EXPECT_EQ(a.longestTrial, 1501);
    EXPECT_EQ(a.meanTime, 1250);
    EXPECT_EQ(a.incorrect, 2);
    EXPECT_EQ(a.inputType, InputType::MOUSE);

    dsst->Trials.resize(3);  // N=3: A empty
    const auto empty = NimboData::DSSTTrialsData(SessionWith(nullptr, nullptr, dsst), 'A');
    EXPECT_EQ(empty.longestTrial, 0);
    EXPECT_EQ(empty.meanTime, 0);
    EXPECT_EQ(empty.incorrect, 0);
    EXPECT_EQ(empty.inputType, InputType::UNKNOWN);
    const auto d = NimboData::DSSTTrialsData(SessionWith(nullptr, nullptr, dsst), 'D');  // 1501, 0
    EXPECT_EQ(d.meanTime, 750);
    EXPECT_EQ(d.incorrect, 3);
}

TEST(NimboData, EnumerationsConvertByValue) {
    EXPECT_EQ(NimboData::ConvertInputType(0), InputType::TOUCHSCREEN);
    EXPECT_EQ(NimboData::ConvertInputType(1), InputType::KEYBOARD);
    EXPECT_EQ(NimboData::ConvertInputType(2), InputType::MOUSE);
    EXPECT_EQ(NimboData::ConvertInputType(3), InputType::UNKNOWN);
    EXPECT_EQ(NimboData::ConvertInputType(-7), InputType::UNKNOWN);
    const PDQAnswer answers[] = {PDQAnswer::VERYOFTEN, PDQAnswer::NEVER, PDQAnswer::RARELY,
                                 PDQAnswer::SOMETIMES, PDQAnswer::OFTEN, PDQAnswer::VERYOFTEN, PDQAnswer::VERYOFTEN};
    for (int id = 0; id <= 6; ++id) EXPECT_EQ(NimboData::ConvertAnswer(id), answers[id]) << id;
}

TEST(NimboData, TimesAreUtcSecondsWithTheirFraction) {
    // The stored stamp is local wall-clock time; a zone far from UTC shows the conversion.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Pacific/Auckland");
    const QDateTime local(QDate(2024, 1, 15), QTime(9, 30, 0, 250));  // NZDT, UTC+13
    const DateTime stamp = DateTime::FromQDateTime(local).AddMilliseconds(0.5);
    const double expected = double(QDateTime(QDate(2024, 1, 14), QTime(20, 30, 0, 250), Qt::UTC).toMSecsSinceEpoch()) / 1000.0 + 0.0005;
    EXPECT_DOUBLE_EQ(NimboData::UtcSeconds(stamp), expected);

    auto q = std::make_shared<QuestionaireStorage>();
    q->TimeCompleted = stamp;
    for (int i = 1; i <= 5; ++i) q->Trials.push_back([&] { QuestionStorage a; a.Id = AnswerId(i % 6); return a; }());
    SessionStorage s;
    s.SetQuestionaire(q);
    engine::WallClock::SetFixed(QDateTime(QDate(2024, 2, 1), QTime(12, 0, 0, 125), Qt::UTC));
    const PDQ_Data pdq = NimboData::QuestionnaireData(s);
    engine::WallClock::SetSource({});
    if (oldTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldTz);
    EXPECT_DOUBLE_EQ(pdq.timeCompleted, expected);
    EXPECT_DOUBLE_EQ(pdq.time, 1706788800.125);
    EXPECT_EQ(pdq.appVersion, 1);
    EXPECT_EQ(pdq.questionOne, PDQAnswer::NEVER);
    EXPECT_EQ(pdq.questionFive, PDQAnswer::VERYOFTEN);
    EXPECT_EQ(pdq.score, 800 + 600 + 400 + 200);
}

TEST(NimboData, TrailsSendsTheFirstSeventeenSegmentsAndRefusesAShorterResult) {
    auto tmt = std::make_shared<TMTStorage>();
    tmt->GameVersion = 12;
    for (int i = 0; i < 18; ++i) {
        TMTTrialStorage t;
        t.TransitionTimeInMilisecs = 1000 + i;
        tmt->Trials.push_back(t);
    }
    SessionStorage s;
    s.SetTMT(tmt);
    const Trails_Data r = NimboData::TMTData(s);
    EXPECT_EQ(r.layoutVersion, 12);
    EXPECT_EQ(r.intervals[0], 1000);
    EXPECT_EQ(r.intervals[16], 1016);

    tmt->Trials.resize(16);
    EXPECT_THROW(NimboData::TMTData(s), NimboDataError);
    SessionStorage missing;
    EXPECT_THROW(NimboData::CRTData(missing), NimboDataError);
    auto shortQ = std::make_shared<QuestionaireStorage>();
    shortQ->Trials.resize(4);
    missing.SetQuestionaire(shortQ);
    EXPECT_THROW(NimboData::QuestionnaireData(missing), NimboDataError);
}

}  // namespace
