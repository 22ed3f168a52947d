// What the results screen compares for each task, without the screen: the game just played
// against the stored free-play games, as a session game (not stored yet) and as a stored one.
#include <gtest/gtest.h>

#include <functional>

#include "results_fixture.h"

using namespace results_test;

namespace {

// A Spotter game of correct answers at these latencies: its quickest answer and its average
// latency differ, which tells the two apart where the comparison picks one of them.
std::shared_ptr<CRTStorage> SpotterAt(std::initializer_list<int> latencies) {
    auto r = SpotterCorrect(int(latencies.size()));
    int i = 0;
    for (int ms : latencies) r->Trials[size_t(i++)].LatencyInMilisecs = ms;
    return r;
}

struct Case {
    const char* name;
    std::function<std::vector<std::shared_ptr<AbstractStorage>>()> earlier;  // stored free play, oldest first
    std::function<std::shared_ptr<AbstractStorage>()> played;
    bool stored;  // the game just played is the newest stored free-play game; else a session game
    std::array<Comparison, 3> values;
    QStringList names;
};

}  // namespace

TEST(HistoryComparison, EachTaskAgainstItsStoredGames) {
    using Games = std::vector<std::shared_ptr<AbstractStorage>>;
    const Case cases[] = {
        // The session's Spotter game: the best earlier time is the lowest average latency of all
        // stored games (500, 600, 450), the average time takes the quickest answers and the game's
        // own; a streak level with the average beats it.
        {"Spotter, session game",
         [] { return Games{SpotterAt({400, 600}), SpotterCorrect(4, 600), SpotterCorrect(6, 450)}; },
         [] { return Spotter("CCCTCCCTCCC", 300); }, false,
         {{{300, 450, (400 + 600 + 450 + 300) / 4}, {9, 6, (2 + 4 + 6 + 9) / 4}, {3, 6, (2 + 4 + 6 + 3) / 4}}},
         {"NewBestSingleResponseTime", "NewBestCorrectAnswers", "BeatAverageStreak"}},
        // Stored in free play: bests leave out the game just played, averages count it once.
        {"Spotter, free play",
         [] { return Games{SpotterAt({400, 600}), SpotterCorrect(4, 600), SpotterCorrect(6, 450)}; },
         [] { return Spotter("CCCTCCCTCCC", 300); }, true,
         {{{300, 450, (400 + 600 + 450 + 300) / 4}, {9, 6, (2 + 4 + 6 + 9) / 4}, {3, 6, (2 + 4 + 6 + 3) / 4}}},
         {"NewBestSingleResponseTime", "NewBestCorrectAnswers", "BeatAverageStreak"}},
        // Symbol Check: the best earlier time is the lowest quickest answer; below the best and
        // the average, answers and streak show as the current values.
        {"Symbol Check, session game",
         [] { return Games{SymbolCheck(QString(20, 'C'), 650), SymbolCheck(QString(25, 'C') + "W", 800),
                           SymbolCheck(QString(10, 'C'), 700)}; },
         [] { return SymbolCheck(QString(15, 'C'), 600); }, false,
         {{{600, 650, (650 + 800 + 700 + 600) / 4},
           {15, 25, (20 + 25 + 10 + 15) / 4},
           {15, 25, (20 + 25 + 10 + 15) / 4}}},
         {"NewBestSingleResponseTime", "CurrentCorrectAnswers", "CurrentStreak"}},
        {"Code Breaker, session game",
         [] { return Games{CodeBreaker(QString(30, 'C'), 800), CodeBreaker(QString(20, 'C'), 1000),
                           CodeBreaker(QString(10, 'C'), 900)}; },
         [] { return CodeBreaker(QString(25, 'C'), 700); }, false,
         {{{700, 800, (800 + 1000 + 900 + 700) / 4},
           {25, 30, (30 + 20 + 10 + 25) / 4},
           {25, 30, (30 + 20 + 10 + 25) / 4}}},
         {"NewBestSingleResponseTime", "BeatAverageCorrectAnswers", "BeatAverageStreak"}},
        // Trails: lower is better for the time and the errors; as many errors as the average
        // beats it.
        {"Trails, free play",
         [] { return Games{Trails(30000), Trails(28000, "CCWCCCCCCCCCCCCCC"), Trails(40000, "CCCCWCCCCCWCCCCCC")}; },
         [] { return Trails(35000, "CCCCCCCCWCCCCCCCC"); }, true,
         {{{35000, 28000, (30000 + 28000 + 40000 + 35000) / 4},
           {1, 0, (0 + 1 + 2 + 1) / 4},
           {8, 17, (17 + 14 + 6 + 8) / 4}}},
         {"CurrentTimeToComplete", "BeatAverageErrors", "CurrentStreak"}},
        {"Trails, session game",
         [] { return Games{Trails(30000), Trails(28000, "CCWCCCCCCCCCCCCCC"), Trails(40000, "CCCCWCCCCCWCCCCCC")}; },
         [] { return Trails(27000, "CCCCCCCCWCCCCCCCC"); }, false,
         {{{27000, 28000, (30000 + 28000 + 40000 + 27000) / 4},
           {1, 0, (0 + 1 + 2 + 1) / 4},
           {8, 17, (17 + 14 + 6 + 8) / 4}}},
         {"NewBestTimeToComplete", "BeatAverageErrors", "CurrentStreak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        MasterStorage storage(1);
        for (const auto& game : c.earlier()) storage.SaveAdHocGame(*game);
        const auto played = c.played();
        if (c.stored) storage.SaveAdHocGame(*played);
        else played->OnBeforeSave();  // the summary a session game gets before it is shown
        const auto result = Gamification::Compare(*played, storage, !c.stored, c.stored);
        ASSERT_TRUE(result);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(result->values[k], c.values[k])
                << "gauge " << k << ": " << result->values[k].current << " "
                << result->values[k].previousBest.value_or(-1) << " " << result->values[k].average.value_or(-1);
        EXPECT_EQ(result->MetricsToShow(), c.names);
    }
}

TEST(HistoryComparison, TooFewFreePlayGamesShowTheCurrentValues) {
    testing_support::TempHome home;
    MasterStorage storage(1);
    const auto played = Trails(20000);
    played->OnBeforeSave();
    // The first game of all has no earlier game: no best and no average, rather than a made-up
    // number (the best time of no games would read 2147483647 ms, the average 0).
    for (const auto& [unstored, freePlay] : {std::pair{true, false}, std::pair{true, true}}) {
        const auto first = Gamification::Compare(*played, storage, unstored, freePlay);
        ASSERT_TRUE(first);
        for (const Comparison& c : first->values) {
            EXPECT_EQ(c.previousBest, std::nullopt);
            EXPECT_EQ(c.average, std::nullopt);
        }
        EXPECT_EQ(first->values[0].current, 20000);
    }
    {
        MasterStorage otherUser(2);
        otherUser.SaveAdHocGame(*played);  // stored, and the only game
        const auto first = Gamification::Compare(*played, otherUser, false, true);
        EXPECT_EQ(first->values[0], (Comparison{20000, std::nullopt, std::nullopt}));
    }
    storage.SaveAdHocGame(*Trails(30000));
    // A free-play game that could not be stored counts as the second free-play game.
    const auto unstoredFreePlay = Gamification::Compare(*played, storage, true, true);
    ASSERT_TRUE(unstoredFreePlay);
    EXPECT_EQ(unstoredFreePlay->MetricsToShow(),
              QStringList({"CurrentTimeToComplete", "CurrentErrors", "CurrentStreak"}));
    EXPECT_EQ(unstoredFreePlay->values[0], (Comparison{20000, 30000, 25000}));
    storage.SaveAdHocGame(*Trails(25000));
    EXPECT_EQ(Gamification::Compare(*played, storage, true, true)->MetricsToShow().value(0), "NewBestTimeToComplete");
    EXPECT_EQ(Gamification::Compare(*played, storage, true, false)->MetricsToShow().value(0), "CurrentTimeToComplete");
    QuestionaireStorage questionnaire;
    EXPECT_FALSE(Gamification::Compare(questionnaire, storage, true, false));
}
