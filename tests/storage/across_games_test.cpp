// Comparisons with earlier games (results screen): previous bests leave out the newest stored
// game; averages take an optional value for the current game.
#include <climits>
#include <gtest/gtest.h>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

// A Spotter game with a run of `streak` correct trials at `latency` ms, then one timeout.
std::shared_ptr<CRTStorage> CrtGame(int streak, int latency) {
    auto r = std::make_shared<CRTStorage>();
    for (int i = 0; i < streak; ++i) {
        CRTTrialStorage t;
        t.LatencyInMilisecs = latency;
        r->Trials.push_back(t);
    }
    CRTTrialStorage miss;
    miss.ErrorType = ErrorId::Timeout;
    miss.Response = CRTTestArrowDirection::None;
    r->Trials.push_back(miss);
    return r;
}

std::shared_ptr<NBackStorage> NBackGame(int correct, int quickest) {
    auto r = std::make_shared<NBackStorage>();
    for (int i = 0; i < correct; ++i) {
        NBackTrialStorage t;
        t.Stimulus = t.Response = QStringLiteral("3");
        t.LatencyInMilisecs = quickest + 100 * i;
        r->Trials.push_back(t);
    }
    return r;
}

// Code Breaker: `streak` clean digits at `ms`, then one digit with a wrong press.
std::shared_ptr<DSSTStorage> DsstGame(int streak, int ms) {
    auto r = std::make_shared<DSSTStorage>();
    for (int i = 0; i < streak; ++i) {
        DSSTTrialStorage t;
        t.CompletionTimeInMilisecs = ms;
        r->Trials.push_back(t);
    }
    DSSTTrialStorage slip;
    slip.CompletionTimeInMilisecs = ms;
    slip.Errors = 1;
    r->Trials.push_back(slip);
    return r;
}

std::shared_ptr<TMTStorage> TmtGame(int ms, int errors, int streak) {
    auto r = std::make_shared<TMTStorage>();
    r->TimeStarted = DateTime::FromQDateTime(FixedNow());
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(ms);
    for (int i = 0; i < streak; ++i) r->Trials.push_back(TMTTrialStorage());
    for (int i = 0; i < errors; ++i) {
        TMTTrialStorage t;
        t.WrongNodes = 1;
        r->Trials.push_back(t);
    }
    return r;
}

}  // namespace

TEST_F(StorageTest, SpotterComparisons) {
    // Nothing stored: neutral values, averages 0 (not NaN) unless the current game is given.
    EXPECT_EQ(CRTStorage::BestStreak(ms()), 0);
    EXPECT_EQ(CRTStorage::QuickestCorrectResponseTime(ms()), INT_MAX);
    EXPECT_EQ(CRTStorage::AverageBestStreak(ms()), 0.0f);
    EXPECT_EQ(CRTStorage::AverageBestStreak(ms(), 8), 8.0f);

    ms().SaveAdHocGame(*CrtGame(4, 500));
    EXPECT_EQ(CRTStorage::BestStreak(ms()), 0);  // one stored game: nothing before it
    EXPECT_EQ(CRTStorage::QuickestCorrectResponseTime(ms()), INT_MAX);
    EXPECT_EQ(CRTStorage::HighestNumberOfCorrectAnswers(ms()), 0);

    CompleteSession(CrtGame(6, 300));  // a session game counts as well
    EXPECT_FLOAT_EQ(CRTStorage::AverageBestStreak(ms(), 8), 6.0f);
    EXPECT_FLOAT_EQ(CRTStorage::AverageBestStreak(ms()), 5.0f);
    EXPECT_EQ(CRTStorage::BestStreak(ms()), 4);  // the newest (6) is not visited
    EXPECT_EQ(CRTStorage::QuickestCorrectResponseTime(ms()), 500);
    EXPECT_EQ(CRTStorage::HighestNumberOfCorrectAnswers(ms()), 4);

    ms().SaveAdHocGame(*CrtGame(2, 450));
    EXPECT_EQ(CRTStorage::BestStreak(ms()), 6);
    EXPECT_EQ(CRTStorage::QuickestCorrectResponseTime(ms()), 300);  // smallest average latency before the newest
    EXPECT_FLOAT_EQ(CRTStorage::AverageCorrectAnswers(ms()), 12.0f / 3.0f);
    // Quickest responses 500, 300, 450 and the current game's 360.
    EXPECT_FLOAT_EQ(CRTStorage::AverageQuickestCorrectResponseTimeInMillisecs(ms(), 360), 1610.0f / 4.0f);
}

TEST_F(StorageTest, SymbolCheckComparisons) {
    ms().SaveAdHocGame(*NBackGame(20, 700));
    EXPECT_EQ(NBackStorage::MostCorrectAnswers(ms()), 0);
    EXPECT_EQ(NBackStorage::BestStreak(ms()), 0);
    EXPECT_EQ(NBackStorage::QuickestCorrectResponseTime(ms()), INT_MAX);
    ms().SaveAdHocGame(*NBackGame(30, 450));
    ms().SaveAdHocGame(*NBackGame(10, 300));
    EXPECT_EQ(NBackStorage::MostCorrectAnswers(ms()), 30);
    EXPECT_EQ(NBackStorage::BestStreak(ms()), 30);
    // The smallest single correct answer before the newest game.
    EXPECT_EQ(NBackStorage::QuickestCorrectResponseTime(ms()), 450);
    EXPECT_FLOAT_EQ(NBackStorage::AverageCorrectAnswers(ms()), 20.0f);
    EXPECT_FLOAT_EQ(NBackStorage::AverageCorrectAnswers(ms(), 40), 25.0f);
    // Average latencies 700 + 950, 450 + 1450 and 300 + 450 (whole milliseconds per game).
    EXPECT_FLOAT_EQ(NBackStorage::AverageCorrectResponseTime(ms()), (1650 + 1900 + 750) / 3.0f);
    EXPECT_FLOAT_EQ(NBackStorage::AverageBestStreak(ms()), 20.0f);
}

TEST_F(StorageTest, CodeBreakerComparisons) {
    ms().SaveAdHocGame(*DsstGame(3, 1000));
    EXPECT_EQ(DSSTStorage::MostCorrectAnswers(ms()), 0);
    EXPECT_EQ(DSSTStorage::BestStreak(ms()), 0.0f);
    EXPECT_EQ(DSSTStorage::QuickestCorrectResponseTime(ms()), INT_MAX);
    ms().SaveAdHocGame(*DsstGame(9, 800));
    ms().SaveAdHocGame(*DsstGame(5, 1200));
    EXPECT_EQ(DSSTStorage::BestStreak(ms()), 9.0f);  // streaks 3, 9, 5: the newest is not visited
    EXPECT_EQ(DSSTStorage::MostCorrectAnswers(ms()), 10);
    EXPECT_EQ(DSSTStorage::QuickestCorrectResponseTime(ms()), 800);
    EXPECT_FLOAT_EQ(DSSTStorage::AverageCorrectAnswers(ms()), (4 + 10 + 6) / 3.0f);
    EXPECT_FLOAT_EQ(DSSTStorage::AverageCorrectResponseTime(ms()), 1000.0f);
    EXPECT_FLOAT_EQ(DSSTStorage::AverageBestStreak(ms(), 3), 5.0f);
}

TEST_F(StorageTest, CodeBreakerBestStreakSkipsOnlyTheNewest) {
    for (int streak : {3, 5, 9}) ms().SaveAdHocGame(*DsstGame(streak, 900));
    EXPECT_EQ(DSSTStorage::BestStreak(ms()), 5.0f);
}

TEST_F(StorageTest, CodeBreakerAverageTimeTruncatesEachGame) {
    auto game = [](std::vector<int> times) {
        auto r = std::make_shared<DSSTStorage>();
        for (int t : times) {
            DSSTTrialStorage d;
            d.CompletionTimeInMilisecs = t;
            r->Trials.push_back(d);
        }
        return r;
    };
    ms().SaveAdHocGame(*game({1000, 1001}));  // 1000.5 → 1000
    ms().SaveAdHocGame(*game({0}));           // nothing completed → 0, never NaN
    EXPECT_FLOAT_EQ(DSSTStorage::AverageCorrectResponseTime(ms()), 500.0f);
    EXPECT_FLOAT_EQ(DSSTStorage::AverageCorrectResponseTime(ms(), 1500), 2500.0f / 3.0f);
}

TEST_F(StorageTest, TrailsComparisons) {
    EXPECT_EQ(TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(ms()), 0);
    EXPECT_EQ(TMTStorage::AverageErrorCountPerGameForAllGames(ms()), 0.0f);
    ms().SaveAdHocGame(*TmtGame(30000, 2, 5));
    EXPECT_EQ(TMTStorage::LeastAmountOfErrorsForAllGames(ms()), INT_MAX);
    EXPECT_EQ(TMTStorage::ShortestTimeToCompleteForAllGamesInMillisecs(ms()), INT_MAX);
    EXPECT_EQ(TMTStorage::BestStreakForAllGames(ms()), 0);
    ms().SaveAdHocGame(*TmtGame(40000, 4, 11));
    EXPECT_EQ(TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(ms(), 20000), 30000);
    EXPECT_EQ(TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(ms()), 35000);
    EXPECT_EQ(TMTStorage::ShortestTimeToCompleteForAllGamesInMillisecs(ms()), 30000);
    EXPECT_EQ(TMTStorage::LeastAmountOfErrorsForAllGames(ms()), 2);
    EXPECT_EQ(TMTStorage::BestStreakForAllGames(ms()), 5);
    EXPECT_FLOAT_EQ(TMTStorage::AverageErrorCountPerGameForAllGames(ms()), 3.0f);
    EXPECT_FLOAT_EQ(TMTStorage::AverageBestStreakForAllGames(ms(), 2), 6.0f);
}
