// The "NBack" scene driven through whole games: injected keys, touches and clicks on a manual
// clock, checked against the record the game fills and the file free play stores.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "storage/nback_storage.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/sequences/sequence_seeds.h"
#include "tasks/symbol_check/symbol_check_scene.h"
#include "tasks/symbol_check/tbt_game.h"

using namespace veska;
using engine::Input;
using engine::TouchPhase;

namespace {

constexpr double kFrame = 1.0 / 60;

int KeyFor(const QString& glyph) {
    if (glyph == "1") return Qt::Key_A;
    if (glyph == "2") return Qt::Key_S;
    if (glyph == "3") return Qt::Key_D;
    if (glyph == "5") return Qt::Key_F;
    return Qt::Key_G;  // "6"
}

// A glyph that is not `glyph`.
QString OtherThan(const QString& glyph) { return glyph == "1" ? "2" : "1"; }

struct SymbolCheck : ::testing::Test, testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    TBTGame* game = nullptr;

    SymbolCheck() : SceneDriver(rt) {}

    void SetUp() override {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        SetUnpredictableSeedSource([] { return 20240611u; });
        RegisterSymbolCheckScene();
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("NBack"));
        game = rt.world().FindObjectOfType<TBTGame>();
        ASSERT_NE(game, nullptr);
        AppManager::Instance()->freePlay = true;
        AppManager::Instance()->lastFreeplayGame = Games::NBack;
    }

    void TearDown() override { SetUnpredictableSeedSource(nullptr); }

    bool until(const std::function<bool()>& pred, double seconds = 30) { return rt.loop().runUntil(pred, seconds); }

    QString expected() const { return game->sequence->GetIndex(game->currentProbedIndex); }
    QPointF screenOf(engine::GameObject* g) const { return SceneDriver::screenOf(g, game->refCamera); }
    bool playing() const { return game->gameState == VESKAGame::GameStates::PLAYING; }
    // Waits for the next probe to open (the index moves on).
    void waitForProbe(int index) {
        ASSERT_TRUE(until([&] { return game->currentProbedIndex >= index; })) << index;
    }
    int animInt(engine::GameObject* g, int hash) const { return g->GetComponent<engine::Animator>()->GetInteger(hash); }
};

}  // namespace

TEST_F(SymbolCheck, FullGameOfRightAnswersStoresFortyTrialsAndHandsThemOver) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    // Buttons left to right carry 1, 2, 3, 5, 6.
    std::vector<std::pair<float, QString>> row;
    for (engine::GameObject* b : game->refButtons->children()) row.emplace_back(b->position().x(), b->name());
    std::sort(row.begin(), row.end());
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ((QStringList{row[0].second, row[1].second, row[2].second, row[3].second, row[4].second}),
              (QStringList{"1", "2", "3", "5", "6"}));

    for (int probe = 0; probe <= 45; ++probe) {
        waitForProbe(probe);
        ASSERT_EQ(game->currentProbedIndex, probe);
        // Practice probes make no records; each scored probe opens exactly one.
        EXPECT_EQ(int(game->metrics->Trials.size()), std::max(0, probe - 5));
        frames(20);
        key(KeyFor(expected()));
    }
    EXPECT_TRUE(game->isGameOver);
    const auto& trials = game->metrics->Trials;
    ASSERT_EQ(trials.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trials[size_t(i)].Stimulus, game->sequence->GetIndex(6 + i));
        EXPECT_EQ(trials[size_t(i)].Response, trials[size_t(i)].Stimulus);
        EXPECT_EQ(trials[size_t(i)].inputType, InputTypes::Keyboard);
        // 20 frames waited, the key lands on the 21st: 350 ms after the probe opened.
        EXPECT_EQ(trials[size_t(i)].LatencyInMilisecs, 350);
    }
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), 40);
    EXPECT_EQ(game->metrics->CalculatedScore(), 4000);
    EXPECT_FALSE(game->metrics->TimeStarted.IsZero());
    EXPECT_GE(game->metrics->TimeCompleted, game->metrics->TimeStarted);

    // The last scored disc is uncovered when the game ends.
    engine::GameObject* last = game->sequencePool.at(45);
    EXPECT_EQ(animInt(last, AnimatorHashes::PLACEHOLDER), 0);
    EXPECT_EQ(animInt(last, AnimatorHashes::SIZE), 1);
    EXPECT_EQ(animInt(last, AnimatorHashes::SYMBOL), last->name().toInt());

    // The outro takes the discs on screen along; then free play stores the record.
    EXPECT_EQ(int(game->introOutroAnimators.size()), 5 + 2 * game->avgNodesOnScreen);
    engine::LogCapture log;
    ASSERT_TRUE(until([&] { return game->gameState == VESKAGame::GameStates::IDLE; }, 10));
    EXPECT_TRUE(log.anyContains("perfData.avgFrameUpdate: "));
    const QString folder = MasterStorage::Instance().baseNBack;
    const QStringList files = QDir(folder).entryList({"*.veska"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << folder.toStdString();
    auto stored = AbstractStorage::Load<NBackStorage>(folder + "/" + files[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Trials.size(), 40u);
    EXPECT_EQ(stored->StoredCorrectResponses, 40);
    EXPECT_EQ(stored->Trials.front().Stimulus, game->sequence->GetIndex(6));
}

TEST_F(SymbolCheck, WrongAnswersAndTimeOutsAdvance) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    for (int probe = 0; probe <= 5; ++probe) {
        waitForProbe(probe);
        frames(10);
        // Practice: a wrong answer moves on and is not stored either.
        key(KeyFor(probe == 2 ? OtherThan(expected()) : expected()));
    }
    waitForProbe(6);
    EXPECT_TRUE(game->metrics->Trials.size() == 1u);
    const QString stim6 = expected();

    // Probe 6: wrong key (F answers "5" unless 5 is right, then A answers "1").
    frames(30);
    const QString wrong = stim6 == "5" ? "1" : "5";
    key(KeyFor(wrong));
    ASSERT_EQ(game->currentProbedIndex, 7);

    // Probe 7: no answer at all; the 2 s clock runs out.
    const float opened = game->timeStartedTrial;
    ASSERT_TRUE(until([&] { return game->currentProbedIndex == 8; }, 3));
    EXPECT_GE(engine::Time::time - opened, 2.0 - 1e-4);

    // Probe 8: right.
    frames(12);
    key(KeyFor(expected()));
    ASSERT_EQ(game->currentProbedIndex, 9);

    const auto& t = game->metrics->Trials;
    ASSERT_EQ(t.size(), 4u);  // 6, 7, 8 and the open probe 9
    EXPECT_EQ(t[0].Stimulus, stim6);
    EXPECT_EQ(t[0].Response, wrong);
    EXPECT_EQ(t[0].LatencyInMilisecs, 517);  // 31 frames
    EXPECT_FALSE(t[0].IsCorrect());
    EXPECT_FALSE(t[1].Response.has_value());
    EXPECT_EQ(t[1].inputType, InputTypes::None);
    EXPECT_GE(t[1].LatencyInMilisecs, 2000);
    EXPECT_TRUE(t[2].IsCorrect());
    EXPECT_EQ(t[2].LatencyInMilisecs, 217);
    EXPECT_EQ(game->metrics->CalculatedTimeouts(), 1);
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), 1);
}

TEST_F(SymbolCheck, PointerAnswersHitButtonsAndMissesChangeNothing) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    for (int probe = 0; probe <= 5; ++probe) {
        waitForProbe(probe);
        frames(6);
        key(KeyFor(expected()));
    }
    waitForProbe(6);
    frames(6);
    // A touch beside the buttons is consumed and changes nothing.
    tap(QPointF(40, 40), 0);
    EXPECT_EQ(game->currentProbedIndex, 6);
    EXPECT_FALSE(game->metrics->Trials[0].Response.has_value());
    frames(6);
    tap(screenOf(game->buttonIndex.at(expected())), 0);
    ASSERT_EQ(game->currentProbedIndex, 7);
    frames(6);
    click(screenOf(game->buttonIndex.at("5")));
    ASSERT_EQ(game->currentProbedIndex, 8);
    frames(6);
    key(Qt::Key_H);  // not a Symbol Check key
    EXPECT_EQ(game->currentProbedIndex, 8);

    const auto& t = game->metrics->Trials;
    EXPECT_TRUE(t[0].IsCorrect());
    EXPECT_EQ(t[0].inputType, InputTypes::Touch);
    EXPECT_EQ(t[1].Response, QString("5"));
    EXPECT_EQ(t[1].inputType, InputTypes::Mouse);
    EXPECT_EQ(t[1].IsCorrect(), t[1].Stimulus == QString("5"));
}

TEST_F(SymbolCheck, FirstStepClockWaitsForTheStripToArrive) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    ASSERT_EQ(game->currentProbedIndex, 0);
    const double started = engine::Time::time;
    // While the strip is still far off, the step's clock keeps restarting.
    while (game->gameObject()->position().distanceToPoint(game->targetPosition) > TBTGame::X_SPACING) {
        frame();
        EXPECT_NEAR(game->timeStartedTrial, engine::Time::time, 1e-4);
        ASSERT_LT(engine::Time::time - started, 2.0);
    }
    const double arrived = engine::Time::time;
    EXPECT_GT(arrived - started, 0.5);
    // The step then lasts its full 2 s from there.
    ASSERT_TRUE(until([&] { return game->currentProbedIndex == 1; }, 3));
    EXPECT_GE(engine::Time::time - arrived, 2.0 - 2 * kFrame);
}

TEST_F(SymbolCheck, TimeLimitLeavesTheOpenProbeWithOnlyItsStimulus) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    for (int probe = 0; probe <= 8; ++probe) {
        waitForProbe(probe);
        frames(6);
        key(KeyFor(expected()));
    }
    waitForProbe(9);
    frames(10);
    // Steps of at most 2 s cannot use up 120 s by themselves: move the start of the count back
    // as if the game had been running that long.
    game->timeStartedGame = float(engine::Time::time) - 119.99f;
    frame();
    EXPECT_TRUE(game->isGameOver);
    const auto& t = game->metrics->Trials;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t.back().Stimulus, game->sequence->GetIndex(9));
    EXPECT_FALSE(t.back().Response.has_value());
    EXPECT_EQ(t.back().LatencyInMilisecs, 0);
    EXPECT_EQ(t.back().inputType, InputTypes::Touch);
    // No further answers are taken during the outro.
    key(KeyFor(expected()));
    EXPECT_EQ(t.size(), 4u);
    EXPECT_FALSE(t.back().Response.has_value());
    ASSERT_TRUE(until([&] { return game->gameState == VESKAGame::GameStates::IDLE; }, 10));
}

// The board mid-game, as a picture (kept in $VESKA_SHOTS when set, to look at).
TEST_F(SymbolCheck, BoardRendersMidGame) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    for (int probe = 0; probe <= 7; ++probe) {
        waitForProbe(probe);
        // Unhurried answers, so the strip has come to rest each time.
        frames(100);
        key(KeyFor(probe == 7 ? OtherThan(expected()) : expected()));
    }
    waitForProbe(8);
    frames(75);  // nearly arrived; the ring has run down by a bit more than half
    const QImage shot = rt.render(QSize(1920, 1080));
    if (const QString dir = qEnvironmentVariable("VESKA_SHOTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/symbol_check.png");
    }
    // The covered disc is in the answer area, its ring part-way round.
    EXPECT_EQ(animInt(game->currentProbed, AnimatorHashes::PLACEHOLDER), 5);
    const QPointF area = screenOf(game->refInputArea);
    const QColor centre = shot.pixelColor(int(area.x()), 1080 - int(area.y()));
    EXPECT_LT(std::abs(centre.blue() - 0x66) + std::abs(centre.green() - 0x40), 30) << centre.name().toStdString();
    EXPECT_GT(game->displayTimer()->fillAmount, 0.3f);
    EXPECT_LT(game->displayTimer()->fillAmount, 0.5f);
}

// Answers about every 0.7 s outpace the 2 s slide; the disc being judged must still be the one in
// the answer area, never the last, uncovered one. At a one-second pace the slide runs as ever.
TEST_F(SymbolCheck, TheAnswerAreaShowsTheDiscBeingJudgedAtAFastPace) {
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    const auto nearestToArea = [&] {
        const float area = game->refInputArea->position().x();
        engine::GameObject* best = nullptr;
        for (const auto& [k, disc] : game->sequencePool)
            if (!best || std::abs(disc->position().x() - area) < std::abs(best->position().x() - area)) best = disc;
        return best;
    };
    for (const int pace : {42, 60}) {
        SCOPED_TRACE(pace);
        float largestStep = 0;
        for (int n = 0; n < 12; ++n) {
            for (int f = 0; f < pace - 1; ++f) {
                const float before = game->gameObject()->position().x();
                frame();
                largestStep = std::max(largestStep, std::abs(game->gameObject()->position().x() - before));
            }
            ASSERT_TRUE(playing());
            EXPECT_EQ(nearestToArea(), game->currentProbed) << "probe " << game->currentProbedIndex;
            key(KeyFor(expected()));
        }
        if (pace == 60) {
            EXPECT_LT(largestStep, 0.2f);  // no jump at an ordinary pace
        }
    }
}

// A probe's clock starts when the frame that opened it reached the screen (a 7 ms paint here);
// the answer is timed by its own event, between frames; a freeze stays in the latency and
// counts as a critical moment.
TEST_F(SymbolCheck, LatencyRunsFromThePresentedProbeToTheAnswersOwnTime) {
    rt.loop().present = [] { return engine::Time::realtimeSinceStartup + 0.007; };
    ASSERT_TRUE(until([&] { return playing(); }, 5));
    for (int probe = 0; probe <= 6; ++probe) {
        waitForProbe(probe);
        if (probe < 6) {
            frames(30);
            key(KeyFor(expected()));
        }
    }
    const double onset = engine::Time::realtimeSinceStartup + 0.007;  // probe 6 opened this frame
    frames(25);
    Input::QueueKey(KeyFor(expected()), true, onset + 0.4567);
    frame();
    Input::QueueKey(KeyFor(expected()), false);
    ASSERT_EQ(game->metrics->Trials.size(), 2u);
    EXPECT_EQ(game->metrics->Trials[0].LatencyInMilisecs, 457);

    const double onset2 = engine::Time::realtimeSinceStartup + 0.007;
    frames(3);
    const int spikes = game->fpsdata.RatingCritical();
    frame(1.0);  // the device freezes for a second
    EXPECT_EQ(game->fpsdata.RatingCritical(), spikes + 1);
    Input::QueueKey(KeyFor(expected()), true, onset2 + 1.3);
    frame(onset2 + 1.304 - engine::Time::realtimeSinceStartup);
    Input::QueueKey(KeyFor(expected()), false);
    ASSERT_EQ(game->metrics->Trials.size(), 3u);
    EXPECT_EQ(game->metrics->Trials[1].LatencyInMilisecs, 1300);
}
