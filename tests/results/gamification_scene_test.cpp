// The results screen driven through its real scene on a manual clock, with records stored in a
// temp home: which record it shows, how it classifies, the timeline, and where it goes next.
#include <QDir>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "app/ui/storage_notice.h"
#include "results_fixture.h"

using namespace results_test;
using engine::Audio;
using engine::Time;

namespace {

// Three earlier free-play Spotter games, then the one just played: the quickest answer beats
// every earlier one, the correct answers only beat the average, the streak is below average.
void storeSpotterHistory(ResultsScene& s) {
    s.storeFreePlay(*SpotterCorrect(10, 500));  // correct 10, streak 10
    s.storeFreePlay(*SpotterCorrect(4, 600));   // correct 4, streak 4
}
std::shared_ptr<CRTStorage> mixedSpotterGame() { return Spotter("CCCTCCCTCCC", 300); }  // 9 correct, streak 3

std::vector<double> playTimes(const QString& clip) {
    std::vector<double> out;
    for (const engine::AudioPlay& p : Audio::history())
        if (p.clip == clip) out.push_back(p.time);
    return out;
}

}  // namespace

TEST(ResultsScreen, TwoOrFewerFreePlayGamesShowCurrentValuesInFreePlayAndInASession) {
    {
        ResultsScene s;
        s.storeFreePlay(*SpotterCorrect(20, 450));
        s.freePlay(Games::CRT, *mixedSpotterGame());  // the second free-play game
        EXPECT_EQ(s.names(), QStringList({"CurrentResponseTime", "CurrentCorrectAnswers", "CurrentStreak"}));
        EXPECT_EQ(s.screen()->animTypes,
                  std::vector<AnimType>({AnimType::LowerNeutral, AnimType::HigherNeutral, AnimType::HigherNeutral}));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.caption(k), "") << k;
        s.runFor(2.5);
        EXPECT_EQ(Audio::CountPlays("average"), 3);
        EXPECT_EQ(Audio::CountPlays("best") + Audio::CountPlays("better"), 0);
        EXPECT_TRUE(s.screen()->replayButton->activeSelf());
    }
    {
        // Many session games, two free-play ones: session games never count toward the threshold.
        ResultsScene s;
        for (int i = 0; i < 4; ++i) {
            SessionStorage stored;
            stored.SessionFileId = QString::number(i);
            s.storage().SaveCompletedGame(*Trails(40000 + 1000 * i), &stored);
        }
        s.storeFreePlay(*Trails(50000));
        s.storeFreePlay(*Trails(45000));
        s.session(Games::TMT).SetTMT(Trails(20000));
        s.open();
        EXPECT_EQ(s.names(), QStringList({"CurrentTimeToComplete", "CurrentErrors", "CurrentStreak"}));
        EXPECT_FALSE(s.screen()->replayButton->activeSelf());
        s.runFor(2.5);
        EXPECT_EQ(Audio::CountPlays("average"), 3);
    }
}

TEST(ResultsScreen, TimelineWithTheDefaultSettings) {
    ResultsScene s;
    storeSpotterHistory(s);
    s.freePlay(Games::CRT, *mixedSpotterGame());
    Gamification* g = s.screen();
    const double t0 = Time::time;

    ASSERT_EQ(s.names(), QStringList({"NewBestSingleResponseTime", "BeatAverageCorrectAnswers", "CurrentStreak"}));
    EXPECT_EQ(g->gameTitle->text(), "Spotter");
    EXPECT_EQ(s.caption(0), "Personal best!");
    EXPECT_EQ(s.caption(1), "Well done!");
    EXPECT_EQ(s.caption(2), "");
    EXPECT_EQ(g->metric[0]->text(), "Best reaction time (ms)");
    EXPECT_EQ(g->metric[1]->text(), "Correct responses");
    EXPECT_EQ(g->metric[2]->text(), "Longest streak");
    EXPECT_EQ(g->animTypes, std::vector<AnimType>({AnimType::LowerBest, AnimType::HigherBetter, AnimType::HigherNeutral}));
    EXPECT_EQ(g->clockIsRadial, std::vector<bool>({false, true, true}));
    ASSERT_EQ(g->gaugeObjects.size(), 3u);
    EXPECT_EQ(g->gaugeObjects[0]->name(), "CRT_Lower_Best");
    EXPECT_EQ(g->gaugeObjects[1]->name(), "CRT_Higher_Better");
    EXPECT_EQ(g->gaugeObjects[2]->name(), "CRT_Higher_Neutral");
    EXPECT_EQ(g->gaugeObjects[0]->anchoredPosition(), QVector2D(-500, 0));
    EXPECT_EQ(g->gaugeObjects[1]->anchoredPosition(), QVector2D(0, 0));
    EXPECT_EQ(g->gaugeObjects[2]->anchoredPosition(), QVector2D(500, 0));
    EXPECT_EQ(g->totalScoreMax, 4000);

    // Frame by frame for seven seconds: when each gauge shows, when each number counts, and
    // that every change of a shown number ticks once.
    double shown[3] = {-1, -1, -1}, full[3] = {-1, -1, -1}, firstCount[3] = {-1, -1, -1}, done[3] = {-1, -1, -1};
    const QString finals[3] = {"300", "9", "3"};
    QString last[3] = {s.number(0), s.number(1), s.number(2)};
    int changes = 0, scoreDone = -1;
    int previousScore = 0;
    const int ticksAtStart = Audio::CountPlays("tick");
    for (int f = 1; f <= 7 * 60; ++f) {
        s.frame();
        const double t = Time::time - t0;
        for (int k = 0; k < 3; ++k) {
            const float a = g->clockGroups[size_t(k)]->alpha();
            if (a > 0 && shown[k] < 0) shown[k] = t;
            if (a >= 1 && full[k] < 0) full[k] = t;
            EXPECT_FLOAT_EQ(g->slotGroups[size_t(k)]->alpha(), a);
            const QString n = s.number(k);
            if (n != last[k]) {
                ++changes;
                if (firstCount[k] < 0) firstCount[k] = t;
                last[k] = n;
            }
            if (n == finals[k] && done[k] < 0) done[k] = t;
        }
        EXPECT_GE(g->totalScoreCurrent, previousScore);
        previousScore = g->totalScoreCurrent;
        if (g->totalScoreCurrent == 4000 && scoreDone < 0) scoreDone = f;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(shown[k], k, kFrame + 1e-6) << k;
        EXPECT_NEAR(full[k], k + 0.1, 2 * kFrame) << k;
        // Counting starts after the delay and ends exactly when the tween does (the shown number
        // is truncated, so the final value appears only with the tween's end value).
        EXPECT_GT(firstCount[k], k + 1.0) << k;
        EXPECT_NEAR(done[k], k + 3.0, kFrame + 1e-6) << k;
        EXPECT_EQ(s.number(k), finals[k]);
    }
    EXPECT_EQ(Audio::CountPlays("tick") - ticksAtStart, changes);
    EXPECT_LT(firstCount[0], 1.2);  // 300 ms counts from the first frames of its tween
    EXPECT_GT(changes, 9);
    EXPECT_NEAR(scoreDone * kFrame, 6.0, 0.2);
    EXPECT_EQ(g->totalScoreText->text(), "Index 4000");

    // The gauge sounds, by kind, as each gauge appears.
    const auto bestAt = playTimes("best"), betterAt = playTimes("better"), averageAt = playTimes("average");
    ASSERT_EQ(bestAt.size(), 1u);
    ASSERT_EQ(betterAt.size(), 1u);
    ASSERT_EQ(averageAt.size(), 1u);
    EXPECT_NEAR(bestAt[0] - t0, 0, 1e-6);
    EXPECT_NEAR(betterAt[0] - t0, 1, kFrame + 1e-6);
    EXPECT_NEAR(averageAt[0] - t0, 2, kFrame + 1e-6);

    // The dials: the higher gauges fill to correct answers and streak over 40; the lower gauge's
    // dial stays at half opacity.
    EXPECT_FLOAT_EQ(g->clocks[1]->fillAmount, 9 / 40.0f);
    EXPECT_FLOAT_EQ(g->clocks[2]->fillAmount, 3 / 40.0f);
    EXPECT_NEAR(g->clocks[0]->color.alphaF(), 0.5, 0.01);
}

TEST(ResultsScreen, TotalScoreCountsOverSixSecondsAndAnInvalidSpotterGameIsRed) {
    ResultsScene s;
    s.freePlay(Games::CRT, *Spotter("CCCCCTTTTTTTTTT"));  // ten time-outs: no valid score
    Gamification* g = s.screen();
    EXPECT_EQ(g->totalScoreMax, -1);
    ASSERT_EQ(g->gaugeObjects.size(), 3u);  // still three gauges
    const QColor red = QColor::fromRgbF(1, 77 / 255.0f, 77 / 255.0f, 1);
    EXPECT_EQ(g->totalScoreText->color, red);
    EXPECT_EQ(g->statistic[1]->color, red);
    EXPECT_NE(g->statistic[0]->color, red);
    s.runFor(6.1);
    EXPECT_EQ(g->totalScoreText->text(), "Index -1");
    EXPECT_EQ(s.number(1), "5");
    // No confetti over an invalid game; a valid one keeps its celebration.
    ASSERT_FALSE(g->celebration.empty());
    for (engine::GameObject* c : g->celebration) EXPECT_FALSE(c->activeInHierarchy());
    // In Arabic the minus stays in front of the digits: the number is embedded left to right.
    AppManager::ApplyLanguage("Arabic");
    s.frame();
    const QString arabic = g->totalScoreText->text();
    AppManager::ApplyLanguage("English");
    EXPECT_TRUE(arabic.endsWith(QString(QChar(0x202A)) + "-1" + QChar(0x202C))) << arabic.toStdString();
    ResultsScene valid;
    valid.freePlay(Games::CRT, *Spotter("CCCCC"));
    for (engine::GameObject* c : valid.screen()->celebration) EXPECT_TRUE(c->activeInHierarchy());
}

TEST(ResultsScreen, HistoryValuesEdgeCases) {
    {
        // Code Breaker with no solved digit stores 2147483647 as its quickest time: shown and
        // compared as 0. Its streak of 0 is only the current value.
        ResultsScene s;
        for (int i = 0; i < 2; ++i) s.storeFreePlay(*CodeBreaker(QString(30, 'C'), 800));
        s.freePlay(Games::DSST, *CodeBreaker("OOO"));
        EXPECT_EQ(s.screen()->comparisons[0].current, 0);
        EXPECT_EQ(s.names(), QStringList({"CurrentResponseTime", "CurrentCorrectAnswers", "CurrentStreak"}));
        s.runFor(6);
        EXPECT_EQ(s.number(0), "0");
        EXPECT_EQ(s.screen()->metric[1]->text(), "Numbers solved");
    }
    {
        // Symbol Check without a right answer: no quickest time either, so 0 and no "best".
        ResultsScene s;
        for (int i = 0; i < 2; ++i) s.storeFreePlay(*SymbolCheck(QString(20, 'C')));
        s.freePlay(Games::NBack, *SymbolCheck("WWWW"));
        EXPECT_EQ(s.screen()->comparisons[0].current, 0);
        EXPECT_EQ(s.names().value(0), "CurrentResponseTime");
    }
    {
        // An invalid Spotter game (no correct answer, or ten errors) is no result to measure:
        // neither a streak of 0 level with an average of 0 nor answers quicker than ever claim a
        // best or an average, and nothing celebrates it.
        struct Case {
            const char* name;
            std::function<void(ResultsScene&)> earlier;
            std::shared_ptr<CRTStorage> played;
        };
        const Case cases[] = {
            {"no correct answer", [](ResultsScene& s) { for (int i = 0; i < 2; ++i) s.storeFreePlay(*Spotter("WWW")); },
             Spotter("WW")},
            {"ten time-outs, quicker than ever",
             [](ResultsScene& s) { for (int i = 0; i < 3; ++i) s.storeFreePlay(*SpotterCorrect(20, 500)); },
             Spotter("CCTTTTTTTTTT", 200)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ResultsScene s;
            c.earlier(s);
            s.freePlay(Games::CRT, *c.played);
            EXPECT_EQ(s.screen()->totalScoreMax, -1);
            EXPECT_EQ(s.names(), QStringList({"CurrentResponseTime", "CurrentCorrectAnswers", "CurrentStreak"}));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s.caption(k), "") << k;
            s.runFor(2.5);
            EXPECT_EQ(Audio::CountPlays("best") + Audio::CountPlays("better"), 0);
            for (engine::GameObject* g : s.screen()->celebration) EXPECT_FALSE(g->activeInHierarchy());
        }
    }
    {
        // Trails: no errors against a previous best of none is a personal best; the completion
        // time shows with decimals and ends on 23.46.
        ResultsScene s;
        s.storeFreePlay(*Trails(30000));
        s.storeFreePlay(*Trails(28000, "CCWCCCCCCCCCCCCCL"));
        s.freePlay(Games::TMT, *Trails(23456));
        EXPECT_EQ(s.names(), QStringList({"NewBestTimeToComplete", "NewBestErrors", "NewBestStreak"}));
        EXPECT_EQ(s.screen()->animTypes,
                  std::vector<AnimType>({AnimType::LowerBest, AnimType::LowerBest, AnimType::HigherBest}));
        EXPECT_EQ(s.screen()->showFloats, std::vector<bool>({true, false, false}));
        EXPECT_EQ(s.screen()->metric[0]->text(), "Completion time (s)");
        s.runFor(6);
        EXPECT_EQ(s.number(0), "23.46");
        EXPECT_EQ(s.number(1), "0");
        EXPECT_EQ(s.number(2), "17");
        EXPECT_EQ(s.screen()->gaugeObjects[2]->name(), "TMT_Higher_Best");
    }
    {
        // A Spotter streak of 60 fills its dial: 60 / 40 is drawn full.
        ResultsScene s;
        s.freePlay(Games::CRT, *SpotterCorrect(60, 350));
        s.runFor(6);
        EXPECT_FLOAT_EQ(s.screen()->clockMax[2], 1.5f);
        EXPECT_FLOAT_EQ(s.screen()->clocks[2]->fillAmount, 1.5f);
    }
}

TEST(ResultsScreen, ASessionGameIsComparedWithEveryStoredGameAndJoinsTheAverages) {
    ResultsScene s;
    s.storeFreePlay(*Trails(50000, "CCCCCWCCCCCCCCCCC"));  // 1 error, streak 11
    s.storeFreePlay(*Trails(40000, "CCCCWCCCCCWCCCCCC"));  // 2 errors
    s.storeFreePlay(*Trails(30000, "CCCCCCCCCCCCCCCCC"));  // the newest stored game: 0 errors
    auto current = Trails(35000, "CCCCCCCCWCCCCCCCC");     // 1 error, streak 8
    EXPECT_EQ(current->StoredTrailsCompletionTimeInMillisecs, 0);  // nothing stored on it yet
    s.session(Games::TMT).SetTMT(current);
    s.open();
    Gamification* g = s.screen();
    // The record's results were copied into its stored fields before they were read.
    EXPECT_EQ(current->StoredTrailsCompletionTimeInMillisecs, 35000);
    EXPECT_EQ(g->comparisons[0].current, 35000);
    EXPECT_EQ(g->comparisons[1].current, 1);
    // The game shown is not stored yet, so the newest stored game (30 s, no errors) counts as an
    // earlier result: 35 s is no personal best.
    EXPECT_EQ(g->comparisons[0].previousBest, 30000);
    EXPECT_EQ(g->comparisons[1].previousBest, 0);
    EXPECT_EQ(g->comparisons[2].previousBest, 17);
    // The averages take the game shown as their extra value.
    EXPECT_EQ(g->comparisons[0].average, (50000 + 40000 + 30000 + 35000) / 4);
    EXPECT_EQ(g->comparisons[1].average, 1);  // (1 + 2 + 0 + 1) / 4
    EXPECT_EQ(g->comparisons[2].average, (11 + 6 + 17 + 8) / 4);
    EXPECT_EQ(s.names(), QStringList({"BeatAverageTimeToComplete", "BeatAverageErrors", "CurrentStreak"}));
    s.runFor(6);
    EXPECT_EQ(s.number(0), "35");
}

TEST(ResultsScreen, FreePlayComparesWithTheGamesBeforeTheOneJustPlayed) {
    ResultsScene s;
    s.storeFreePlay(*SymbolCheck("CCCCCCCCCCCCCCCCCCCC", 650));  // 20 correct at 650 ms
    s.storeFreePlay(*SymbolCheck("CCCCCCCCCCCCCCCCCCCCCCCCCW", 800));  // 25 correct
    s.freePlay(Games::NBack, *SymbolCheck("CCCCCCCCCCCCCCCCCCCCCCCCC", 650));  // 25 correct at 650 ms
    Gamification* g = s.screen();
    EXPECT_EQ(g->comparisons[0].previousBest, 650);
    EXPECT_EQ(g->comparisons[1].previousBest, 25);
    EXPECT_EQ(g->comparisons[1].average, (20 + 25 + 25) / 3);
    // Equal to the previous best is a personal best, in time and in answers.
    EXPECT_EQ(s.names(), QStringList({"NewBestSingleResponseTime", "NewBestCorrectAnswers", "NewBestStreak"}));
    EXPECT_EQ(g->gameTitle->text(), "Symbol Check");
    EXPECT_EQ(g->metric[0]->text(), "Fastest response (ms)");
    EXPECT_EQ(g->metric[1]->text(), "Correct answers");
    EXPECT_EQ(g->gaugeObjects[0]->name(), "TBT_Lower_Best");
}

TEST(ResultsScreen, OnlyTheLayoutOfThisDeviceStays) {
    {
        ResultsScene s;
        s.freePlay(Games::CRT, *SpotterCorrect(20));
        s.frame();
        EXPECT_NE(s.rt.world().Find("CanvasSTD"), nullptr);
        EXPECT_EQ(s.rt.world().Find("CanvasPhone"), nullptr);
        EXPECT_EQ(s.rt.world().FindObjectsOfType<Gamification>().size(), 1u);
        s.runFor(2.5);
        EXPECT_EQ(Audio::CountPlays("average"), 3);  // one screen's sounds, not two
    }
    {
        ResultsScene s(true);
        s.freePlay(Games::CRT, *SpotterCorrect(20));
        s.frame();
        EXPECT_EQ(s.rt.world().Find("CanvasSTD"), nullptr);
        ASSERT_NE(s.rt.world().Find("CanvasPhone"), nullptr);
        const auto& gauges = s.screen()->gaugeObjects;
        ASSERT_EQ(gauges.size(), 3u);
        EXPECT_EQ(gauges[0]->anchoredPosition(), QVector2D(-500, 40));
        EXPECT_EQ(gauges[1]->anchoredPosition(), QVector2D(0, 40));
        EXPECT_EQ(gauges[2]->anchoredPosition(), QVector2D(500, 40));
    }
}

TEST(ResultsScreen, ContinueAndReplayInFreePlay) {
    {
        ResultsScene s;
        s.freePlay(Games::DSST, *CodeBreaker(QString(40, 'C')));
        EXPECT_EQ(s.screen()->okBtnText->text(), "OK");
        EXPECT_EQ(s.screen()->replayBtnText->text(), "Play again");
        s.pressContinue();
        EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    }
    {
        ResultsScene s;
        s.freePlay(Games::TMT, *Trails(26000));
        s.app->lastFreeplayGame = Games::TMT;
        s.pressReplay();
        EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
        EXPECT_TRUE(s.app->freePlay);
        EXPECT_EQ(s.app->lastFreeplayGame, Games::TMT);
    }
}

TEST(ResultsScreen, ContinueInASessionAdvancesOneStageOnce) {
    ResultsScene s;
    SessionStorage& session = s.session(Games::NBack);
    session.SetNBack(SymbolCheck(QString(30, 'C')));
    s.open();
    EXPECT_FALSE(s.screen()->replayButton->activeSelf());
    EXPECT_EQ(s.screen()->okButton->anchoredPosition().x(), 0);
    // Two presses before the scene changes (two fingers, or a tap and a key) count once.
    s.screen()->NextButtonPressed();
    s.screen()->NextButtonPressed();
    s.screen()->ReplayButtonPressed();  // not offered in a session
    s.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
    EXPECT_EQ(session.stage, Games::DSST);
    EXPECT_TRUE(s.storage().HasPendingSession());

    // With the questionnaire still current the continue action does nothing.
    session.stage = Games::Questionnaire;
    s.open();
    s.screen()->NextButtonPressed();
    s.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "GamificationScene");
    EXPECT_EQ(session.stage, Games::Questionnaire);
    EXPECT_TRUE(s.names().isEmpty());
}

TEST(ResultsScreen, AWholeSessionThroughFourResultsScreensStoresOneSession) {
    ResultsScene s;
    s.app->StartTest();
    s.frame();
    ASSERT_EQ(engine::SceneManager::activeSceneName(), "Questionnaire");
    auto questionnaire = std::make_shared<QuestionaireStorage>();
    questionnaire->TimeStarted = DateTime::Now();
    questionnaire->TimeCompleted = DateTime::Now();
    for (int i = 1; i <= 5; ++i) {
        QuestionStorage q;
        q.TrialNumber = i;
        q.Id = AnswerId::Rarely;
        questionnaire->Trials.push_back(q);
    }
    s.app->GameOver(questionnaire);
    s.frame();
    ASSERT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");

    struct Step {
        std::function<void()> finish;
        const char* title;
        Games next;
    };
    const Step steps[] = {
        {[&] { s.app->GameOver(Spotter("CCCCCCCCCCWCCCCCCCCC", 420)); }, "Spotter", Games::NBack},
        {[&] { s.app->GameOver(SymbolCheck(QString(33, 'C'))); }, "Symbol Check", Games::DSST},
        {[&] { s.app->GameOver(CodeBreaker(QString(55, 'C'))); }, "Code Breaker", Games::TMT},
        {[&] { s.app->GameOver(Trails(24000)); }, "Trails", Games::TMT},
    };
    for (const Step& step : steps) {
        step.finish();
        s.frame();  // the results scene loads at the end of this frame
        ASSERT_EQ(engine::SceneManager::activeSceneName(), "GamificationScene") << step.title;
        s.frame();
        EXPECT_EQ(s.screen()->gameTitle->text(), step.title);
        EXPECT_EQ(s.screen()->gaugeObjects.size(), 3u) << step.title;
        s.runFor(1);
        s.pressContinue();
        if (QString(step.title) != "Trails") {
            EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene") << step.title;
            EXPECT_EQ(AppManager::ActiveSession()->stage, step.next) << step.title;
        }
    }
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    EXPECT_EQ(AppManager::ActiveSession(), nullptr);
    EXPECT_FALSE(s.storage().HasPendingSession());
    ASSERT_EQ(s.storage().GetTotalSessionsCount(), 1);
    const auto stored = s.storage().GetSessions(0, 1).front();
    EXPECT_EQ(stored->stage, Games::TMT);
    ASSERT_TRUE(stored->CRT() && stored->NBack() && stored->DSST() && stored->TMT() && stored->Questionaire());
    EXPECT_EQ(stored->NBack()->StoredCorrectResponses, 33);
    EXPECT_EQ(stored->TMT()->StoredTrailsCompletionTimeInMillisecs, 24000);
    // Nothing went to the free-play archive.
    EXPECT_EQ(s.storage().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), 0);
}

TEST(ResultsScreen, IdleAnimationsFollowTheirSettings) {
    ResultsScene s;
    storeSpotterHistory(s);
    s.freePlay(Games::CRT, *mixedSpotterGame());  // LowerBest, HigherBetter, HigherNeutral
    Gamification* g = s.screen();
    ASSERT_EQ(g->defaultAnimValues[1].size(), 2u);
    const float rest0 = g->defaultAnimValues[1][0], rest1 = g->defaultAnimValues[1][1];
    s.runFor(1.25);
    const double t = Time::time;
    // The better arrows bob.
    engine::GameObject* arrow0 = g->animSprites[1][0]->gameObject();
    engine::GameObject* arrow1 = g->animSprites[1][1]->gameObject();
    EXPECT_NEAR(arrow0->anchoredPosition().y(), rest0 + std::sin(20 * t) * 2.5 + 1, 1e-3);
    EXPECT_NEAR(arrow1->anchoredPosition().y(), rest1 + std::sin(20 * t + 180) * 2.5, 1e-3);
    // The lower best pulse: highlights at opacity p, the dial shrinking by p / 8.
    const double p = (std::sin(8 * t) + 1) / 2;
    EXPECT_NEAR(g->sinTemp, p, 1e-4);
    for (engine::Image* h : g->animSprites[0]) EXPECT_NEAR(h->color.alphaF(), p, 0.01);
    EXPECT_NEAR(g->clocks[0]->gameObject()->localScale().x(), 1 - p / 8, 1e-4);
    EXPECT_TRUE(g->animSprites[2].empty());

    // Lower better gauges move with the "neutral" speed setting (15) and lower neutral ones with
    // the "better" one (3), as the settings have always been wired.
    ResultsScene b;
    b.storeFreePlay(*Trails(50000, "CCCCCWCCCCCCCCCCC"));
    b.storeFreePlay(*Trails(40000, "CCCCWCCCCCWCCCCCC"));
    b.storeFreePlay(*Trails(30000));
    b.session(Games::TMT).SetTMT(Trails(35000, "CCCCCCCCWCCCCCCCC"));
    b.open();
    Gamification* h = b.screen();
    ASSERT_EQ(h->animTypes[0], AnimType::LowerBetter);
    b.runFor(0.5);
    const double u = Time::time;
    const auto& rest = h->defaultAnimValues[0];
    const auto& arrows = h->animSprites[0];
    EXPECT_NEAR(arrows[0]->gameObject()->anchoredPosition().x(), rest[0] + std::sin(15 * u) * 5, 1e-3);
    EXPECT_NEAR(arrows[1]->gameObject()->anchoredPosition().x(), rest[1] + std::sin(15 * u + 180) * 5, 1e-3);
    EXPECT_NEAR(arrows[2]->gameObject()->anchoredPosition().y(), rest[2] + std::sin(15 * u) * 5, 1e-3);
    EXPECT_NEAR(arrows[3]->gameObject()->anchoredPosition().y(), rest[3] + std::sin(15 * u + 180) * 5, 1e-3);
    // Its dial never gets a target, so it stays fully transparent.
    EXPECT_EQ(h->clocks[0]->color.alpha(), 0);
}

TEST(ResultsScreen, SpinnersTurnClockwise) {
    ResultsScene s;
    s.storeFreePlay(*Trails(30000));
    s.storeFreePlay(*Trails(28000, "CCWCCCCCCCCCCCCCL"));
    s.freePlay(Games::TMT, *Trails(23456));  // streak gauge: HigherBest
    Gamification* g = s.screen();
    ASSERT_EQ(g->animTypes[2], AnimType::HigherBest);
    std::vector<float> before;
    for (engine::Image* sp : g->animSprites[2]) before.push_back(sp->gameObject()->localRotation());
    ASSERT_EQ(before.size(), 2u);
    s.runFor(2);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(g->animSprites[2][i]->gameObject()->localRotation(), before[i] - 20, 0.2) << i;
}

TEST(ResultsScreen, WithoutARecordNothingIsShownOrCelebratedAndContinueStillWorks) {
    struct Case {
        const char* name;
        std::function<void(ResultsScene&)> prepare;
    };
    const Case cases[] = {
        // A free-play game whose result could not be stored and is not held either.
        {"free play, no record",
         [](ResultsScene& s) {
             s.app->freePlay = true;
             s.app->lastFreeplayGame = Games::NBack;
         }},
        // The screen opened with no session in progress (as a preview of it is).
        {"no session", [](ResultsScene& s) { s.app->freePlay = false; }},
        // The only stored game, the one to show, cannot be read: the storage fails the listing.
        {"free play, the stored game unreadable",
         [](ResultsScene& s) {
             s.storeFreePlay(*SpotterCorrect(20));
             const QStringList files = QDir(s.storage().baseCRT).entryList({"*.veska"}, QDir::Files);
             ASSERT_EQ(files.size(), 1);
             testing_support::WriteFile(s.storage().baseCRT + "/" + files.first(), "not a result");
             s.app->freePlay = true;
             s.app->lastFreeplayGame = Games::CRT;
             s.app->lastFreePlayRecord.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsScene s;
        c.prepare(s);
        s.open();
        s.runFor(3);
        Gamification* g = s.screen();
        EXPECT_TRUE(g->metricsToShow().isEmpty());
        EXPECT_TRUE(g->gaugeObjects.empty());
        EXPECT_EQ(g->gameTitle->text(), "");
        EXPECT_EQ(Audio::CountPlays("average") + Audio::CountPlays("better") + Audio::CountPlays("best"), 0);
        // No "Index 0" pill and no confetti over nothing.
        ASSERT_NE(g->totalScorePill, nullptr);
        EXPECT_FALSE(g->totalScorePill->activeInHierarchy());
        EXPECT_EQ(g->totalScoreText->text(), "");
        ASSERT_FALSE(g->celebration.empty());
        for (engine::GameObject* confetti : g->celebration) EXPECT_FALSE(confetti->activeInHierarchy());
        EXPECT_TRUE(g->okButton->activeInHierarchy());
        if (StorageNotice* notice = StorageNotice::Current()) {  // the unreadable file is told of first
            notice->Close();
            s.frame();
        }
        s.pressContinue();
        EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    }
}
