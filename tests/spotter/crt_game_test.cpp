// Spotter driven through its real scene with injected input on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/app_manager.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/camera.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "tasks/spotter/crt_game.h"

using namespace veska;
using engine::Input;
using Dir = CRTTestArrowDirection;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Spotter : testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    CRTGame* game = nullptr;

    Spotter() : SceneDriver(rt) {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        RegisterSpotterScene();
        engine::SceneManager::Register("GamificationScene", [](engine::World&) {});
        engine::Runtime::SetScreenSize(1920, 1080);
        AppManager::Ensure()->freePlay = true;
        engine::SceneManager::LoadSceneNow("CRT");
        game = rt.world().FindObjectOfType<CRTGame>();
        game->seeded = true;
        game->seed = 7;
        rt.loop().runUntil([&] { return game->gameState == VESKAGame::GameStates::PLAYING; }, 5);
    }
    // Runs frames until the arrow of the current trial is on screen.
    void untilShowing() {
        rt.loop().runUntil([&] { return game->trialState == VESKAGame::TrialStates::SHOWING; }, 10, kFrame);
    }
    Dir correct() const { return CRTGame::ConvertStimulusType(game->currentTrial.type); }
    int keyFor(Dir d) const { return d == Dir::Left ? Qt::Key_Left : Qt::Key_Right; }
    const CRTTrialStorage& trial(int i) const { return game->metrics->Trials.at(size_t(i)); }
};

}  // namespace

TEST(Spotter, PressesAroundTheOnsetAreScoredByTheAnticipationWindow) {
    Spotter s;
    // 0.05 s after onset: premature, latency about -50.
    s.untilShowing();
    for (int i = 0; i < 2; ++i) s.frame();
    s.key(s.keyFor(s.correct()));
    EXPECT_EQ(s.trial(0).ErrorType, ErrorId::Anticipation);
    EXPECT_NEAR(s.trial(0).LatencyInMilisecs, -50, 17);
    // 0.3 s after onset: scored, latency about 200.
    s.untilShowing();
    for (int i = 0; i < 17; ++i) s.frame();
    s.key(s.keyFor(s.correct()));
    EXPECT_EQ(s.trial(1).ErrorType, ErrorId::None);
    EXPECT_NEAR(s.trial(1).LatencyInMilisecs, 200, 17);
    EXPECT_EQ(s.trial(1).inputType, InputTypes::Keyboard);
    EXPECT_EQ(s.trial(1).TrialNumber, 2);
    EXPECT_EQ(s.trial(1).InterStimulusIntervalFromPreviousToThisInMilisecs,
              std::lround(s.game->sequence->GetIndex(1).delayBeforeDisplay * 1000));
    // Before the onset: the trial ends at once, below -100, and the next one starts.
    s.frame();
    s.frame();
    ASSERT_EQ(s.game->trialState, VESKAGame::TrialStates::WAITING_FOR_DISPLAY_TIMER);
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.trial(2).ErrorType, ErrorId::Anticipation);
    EXPECT_LT(s.trial(2).LatencyInMilisecs, -100);
    EXPECT_EQ(s.game->currentTrialIndex, 3);
}

TEST(Spotter, TimeoutSideRuleAndInputKinds) {
    Spotter s;
    // No press: closes 2 s after onset as a time-out.
    s.untilShowing();
    s.rt.loop().runUntil([&] { return s.game->metrics->Trials.size() > 1; }, 3, kFrame);
    EXPECT_EQ(s.trial(0).ErrorType, ErrorId::Timeout);
    EXPECT_EQ(s.trial(0).Response, Dir::None);
    EXPECT_EQ(s.trial(0).inputType, InputTypes::None);
    EXPECT_NEAR(s.trial(0).LatencyInMilisecs, 1900, 17);
    // The button on the side the arrow points to is right, wherever the arrow is shown; touch and
    // mouse both reach the buttons.
    for (int round = 0; round < 4; ++round) {
        s.untilShowing();
        for (int i = 0; i < 20; ++i) s.frame();
        const Dir want = s.correct();
        const int n = int(s.game->metrics->Trials.size()) - 1;
        engine::GameObject* button = want == Dir::Left ? s.game->buttonLeft : s.game->buttonRight;
        if (round % 2) s.tap(s.screenOf(button));
        else s.click(s.screenOf(button));
        EXPECT_EQ(s.trial(n).ErrorType, ErrorId::None) << round;
        EXPECT_EQ(s.trial(n).inputType, round % 2 ? InputTypes::Touch : InputTypes::Mouse);
        EXPECT_EQ(s.trial(n).Response, want);
    }
    // A wrong side while showing.
    s.untilShowing();
    for (int i = 0; i < 20; ++i) s.frame();
    const int n = int(s.game->metrics->Trials.size()) - 1;
    s.key(s.keyFor(s.correct() == Dir::Left ? Dir::Right : Dir::Left));
    EXPECT_EQ(s.trial(n).ErrorType, ErrorId::WrongButtonPress);
    // Two presses 0.04 s apart count once; other keys choose nothing.
    s.untilShowing();
    for (int i = 0; i < 20; ++i) s.frame();
    const size_t before = s.game->metrics->Trials.size();
    Input::QueueKey(s.keyFor(s.correct()), true);
    s.rt.loop().tick(0.02);
    Input::QueueKey(s.keyFor(s.correct()), false);
    Input::QueueKey(s.keyFor(s.correct()), true);
    s.rt.loop().tick(0.04);
    Input::QueueKey(s.keyFor(s.correct()), false);
    s.frame();
    s.frame();
    EXPECT_EQ(s.game->metrics->Trials.size(), before + 1);  // the second press did not end the new trial
    EXPECT_EQ(s.game->metrics->Trials.back().ErrorType, ErrorId::None);
    s.key(Qt::Key_Space);
    EXPECT_EQ(s.game->metrics->Trials.size(), before + 1);
}

TEST(Spotter, FortyTrialsEndTheGameAndTheResultIsArchivedInFreePlay) {
    Spotter s;
    for (int i = 0; i < 40; ++i) {
        s.untilShowing();
        for (int f = 0; f < 20; ++f) s.frame();
        s.key(s.keyFor(s.correct()));
    }
    EXPECT_TRUE(s.game->isGameOver);
    ASSERT_EQ(s.game->metrics->Trials.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(s.trial(i).TrialNumber, i + 1);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime, s.game->prevFixedTimeStep);
    // The outro plays out, then the result lands in the free-play archive.
    s.rt.loop().runUntil([] { return engine::SceneManager::activeSceneName() == "GamificationScene"; }, 5, kFrame);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "GamificationScene");
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), 1);
}

TEST(Spotter, TheTimeLimitClosesTheOpenTrialOrEndsBetweenTrials) {
    {
        Spotter s;  // never answers: the limit falls inside a trial
        s.rt.loop().runUntil([&] { return s.game->isGameOver; }, 130, kFrame);
        const auto& last = s.game->metrics->Trials.back();
        EXPECT_EQ(last.ErrorType, ErrorId::Timeout);
        EXPECT_LT(s.game->metrics->Trials.size(), 40u);
        EXPECT_NEAR(s.game->Now() - s.game->timeStartedGame, 120.0, 0.02);
    }
    {
        Spotter s;  // the limit falls between trials: the last closed trial stays as it was
        s.rt.loop().runUntil([&] { return s.game->Now() - s.game->timeStartedGame > 119.5; }, 130, kFrame);
        s.rt.loop().runUntil([&] { return s.game->trialState == VESKAGame::TrialStates::SHOWING; }, 10, kFrame);
        // Half a second before the limit a trial is still to come.
        ASSERT_FALSE(s.game->isGameOver);
        ASSERT_EQ(s.game->trialState, VESKAGame::TrialStates::SHOWING);
        s.game->timeStartedGame = s.game->Now() - 120.0 + 1.5 * kFrame;
        s.key(s.keyFor(s.correct()));  // closes the trial: the next waits to start
        const auto closed = s.game->metrics->Trials.back();
        const size_t count = s.game->metrics->Trials.size();
        s.frame();
        s.frame();
        EXPECT_TRUE(s.game->isGameOver);
        EXPECT_EQ(s.game->metrics->Trials.size(), count);
        EXPECT_EQ(s.game->metrics->Trials.back().ErrorType, closed.ErrorType);
    }
}

TEST(Spotter, BoardMidTrialRenders) {
    Spotter s;
    s.untilShowing();
    for (int i = 0; i < 6; ++i) s.frame();
    const QImage img = s.rt.render(QSize(1920, 1080));
    testing_support::KeepPicture(img, "spotter_mid_trial");
    engine::GameObject* arrow = s.correct() == Dir::Left ? s.game->pointingLeft : s.game->pointingRight;
    ASSERT_TRUE(arrow->activeInHierarchy());
    // The arrow shown is drawn in amber where it stands, and points the way the trial asks: its
    // narrow tip is at one end, the square end of its shaft at the other.
    const QPointF at = s.screenOf(arrow);
    const auto amber = [](QColor c) { return c.red() > 200 && c.green() > 120 && c.green() < 210 && c.blue() < 100; };
    const int cx = int(at.x()), cy = 1080 - int(at.y());
    std::vector<int> columns;  // amber pixels per column, from cx - 200
    for (int x = cx - 200; x < cx + 200; ++x) {
        int n = 0;
        for (int y = cy - 160; y < cy + 160; ++y) n += img.valid(x, y) && amber(img.pixelColor(x, y));
        columns.push_back(n);
    }
    const auto first = std::find_if(columns.begin(), columns.end(), [](int n) { return n > 0; });
    const auto last = std::find_if(columns.rbegin(), columns.rend(), [](int n) { return n > 0; }).base();
    ASSERT_GT(last - first, 100) << "no arrow drawn at its place";
    const auto inset = (last - first) / 12;
    const int leftEnd = *(first + inset), rightEnd = *(last - 1 - inset);
    EXPECT_GT(2 * std::max(leftEnd, rightEnd), 3 * std::min(leftEnd, rightEnd)) << leftEnd << " " << rightEnd;
    EXPECT_EQ(leftEnd < rightEnd, s.correct() == Dir::Left) << "the tip is on the side the arrow points to";
}

TEST(Spotter, ATapCountsWhileAnotherFingerRests) {
    Spotter s;
    // A thumb rests on the screen away from the buttons (finger 0, held throughout).
    Input::QueueTouch(0, engine::TouchPhase::Began, QPointF(960, 900));
    s.frame();
    for (int round = 0; round < 2; ++round) {
        s.untilShowing();
        for (int i = 0; i < 20; ++i) s.frame();
        const Dir want = s.correct();
        const int n = int(s.game->metrics->Trials.size()) - 1;
        engine::GameObject* button = want == Dir::Left ? s.game->buttonLeft : s.game->buttonRight;
        const int finger = round + 1;
        Input::QueueTouch(finger, engine::TouchPhase::Began, s.screenOf(button));
        s.frame();
        Input::QueueTouch(finger, engine::TouchPhase::Ended, s.screenOf(button));
        EXPECT_EQ(s.trial(n).ErrorType, ErrorId::None) << round;
        EXPECT_EQ(s.trial(n).inputType, InputTypes::Touch);
        EXPECT_EQ(s.trial(n).Response, want);
    }
}

// Lab-grade timing: the onset is when the frame showing the arrow reached the screen (here a
// paint that takes 7 ms), the press when its event arrived, between frames.
TEST(Spotter, LatencyRunsFromThePresentedOnsetToThePressesOwnTime) {
    Spotter s;
    s.rt.loop().present = [] { return engine::Time::realtimeSinceStartup + 0.007; };
    s.untilShowing();
    const double onset = engine::Time::realtimeSinceStartup + 0.007;
    for (int i = 0; i < 20; ++i) s.frame();
    Input::QueueKey(s.keyFor(s.correct()), true, onset + 0.3123);
    s.frame();
    Input::QueueKey(s.keyFor(s.correct()), false);
    EXPECT_EQ(s.trial(0).ErrorType, ErrorId::None);
    EXPECT_EQ(s.trial(0).LatencyInMilisecs, 212);  // 312.3 ms less the 100 ms window

    // A press that arrived inside the anticipation window is premature even when the frame
    // that takes it comes later.
    s.untilShowing();
    const double onset2 = engine::Time::realtimeSinceStartup + 0.007;
    for (int i = 0; i < 8; ++i) s.frame();
    Input::QueueKey(s.keyFor(s.correct()), true, onset2 + 0.0951);
    s.frame();
    Input::QueueKey(s.keyFor(s.correct()), false);
    EXPECT_EQ(s.trial(1).ErrorType, ErrorId::Anticipation);
    EXPECT_EQ(s.trial(1).LatencyInMilisecs, -5);

    // A press that arrived just before the 2 s window closed is an answer, not a time-out.
    s.untilShowing();
    const double onset3 = engine::Time::realtimeSinceStartup + 0.007;
    s.rt.loop().runUntil([&] { return s.game->Now() > onset3 + 1.99; }, 3, kFrame);
    Input::QueueKey(s.keyFor(s.correct()), true, onset3 + 1.998);
    s.rt.loop().tick(0.02);
    Input::QueueKey(s.keyFor(s.correct()), false);
    EXPECT_EQ(s.trial(2).ErrorType, ErrorId::None);
    EXPECT_EQ(s.trial(2).LatencyInMilisecs, 1898);
}

// A one-second freeze while the arrow is up: the latency keeps the freeze (the frame clock's
// cap does not cut it out) and the result's critical rating shows the stall.
TEST(Spotter, AStallInsideATrialKeepsTheTrueLatencyAndCountsAsCritical) {
    Spotter s;
    s.untilShowing();
    const double onset = engine::Time::realtimeSinceStartup;  // no display: presented at once
    for (int i = 0; i < 5; ++i) s.frame();
    const int spikesBefore = s.game->fpsdata.RatingCritical();
    s.rt.loop().tick(1.0);
    EXPECT_EQ(s.game->fpsdata.RatingCritical(), spikesBefore + 1);
    Input::QueueKey(s.keyFor(s.correct()), true, onset + 1.5);
    s.rt.loop().tick(1.5 - (engine::Time::realtimeSinceStartup - onset) + 0.004);
    EXPECT_EQ(s.trial(0).ErrorType, ErrorId::None);
    EXPECT_EQ(s.trial(0).LatencyInMilisecs, 1400);
}
