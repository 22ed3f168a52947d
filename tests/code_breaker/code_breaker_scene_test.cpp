// The "DSST" scene driven through games: injected keys, touches and clicks on a manual clock,
// checked against the record, the recycling strips and the file free play stores.
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/dsst_storage.h"
#include "storage/master_storage.h"
#include "tasks/code_breaker/code_breaker_scene.h"
#include "tasks/code_breaker/dss_game.h"
#include "tasks/code_breaker/legacy_animation.h"
#include "tasks/code_breaker/render_lines.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"

using namespace veska;
using engine::Input;
using engine::TouchPhase;

namespace {

constexpr double kFrame = 1.0 / 60;
const int kKeys[6] = {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_G, Qt::Key_H};

struct CodeBreaker : ::testing::Test, testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    DSSGame* game = nullptr;

    CodeBreaker() : SceneDriver(rt) {}

    void SetUp() override {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        engine::Random::InitState(7);
        RegisterCodeBreakerScene();
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("DSST"));
        game = rt.world().FindObjectOfType<DSSGame>();
        ASSERT_NE(game, nullptr);
        AppManager::Instance()->freePlay = true;
        AppManager::Instance()->lastFreeplayGame = Games::DSST;
    }

    bool until(const std::function<bool()>& pred, double seconds) { return rt.loop().runUntil(pred, seconds); }
    bool playing() const { return game->gameState == VESKAGame::GameStates::PLAYING; }

    // Button number (1..6, left to right) showing `symbol`.
    int buttonFor(const QString& symbol) const {
        for (const auto& [id, b] : game->buttonIndex)
            if (b->name() == symbol) return id.toInt();
        return 0;
    }
    int rightButton() { return buttonFor(game->ExpectedSymbol()); }
    int wrongButton() { return rightButton() % 6 + 1; }
    void press(int button) { key(kKeys[button - 1]); }
    QPointF screenOf(engine::GameObject* g) const { return SceneDriver::screenOf(g, game->refCamera); }
    int animInt(engine::GameObject* g, int hash) const { return g->GetComponent<engine::Animator>()->GetInteger(hash); }
    const DSSTTrialStorage& trial(int i) const { return game->metrics->Trials.at(size_t(i)); }
};

}  // namespace

TEST_F(CodeBreaker, TwoWrongAnswersThenTheRightOneMakeOneTrial) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    ASSERT_EQ(game->currentProbedIndex, 0);
    ASSERT_EQ(game->metrics->Trials.size(), 1u);
    engine::GameObject* slot = game->currentMirrorProbed;
    EXPECT_EQ(animInt(slot, AnimatorHashes::PLACEHOLDER), 2);  // next

    frames(20);
    press(wrongButton());
    EXPECT_EQ(game->currentProbedIndex, 0);
    EXPECT_EQ(trial(0).Errors, 1);
    EXPECT_EQ(animInt(slot, AnimatorHashes::PLACEHOLDER), 3);  // wrong
    frames(10);
    press(wrongButton());
    frames(15);
    const QString symbol = game->ExpectedSymbol();
    press(rightButton());

    ASSERT_EQ(game->currentProbedIndex, 1);
    ASSERT_EQ(game->metrics->Trials.size(), 2u);
    EXPECT_EQ(trial(0).Errors, 2);
    EXPECT_EQ(trial(0).CompletionTimeInMilisecs, 800);  // 48 frames from the slide's start
    EXPECT_EQ(trial(0).inputType, InputTypes::Keyboard);
    EXPECT_FALSE(trial(0).IsError);
    EXPECT_EQ(trial(0).GameVersion, 0);
    // The slot now shows the symbol; the next slot is the one to answer.
    EXPECT_EQ(animInt(slot, AnimatorHashes::PLACEHOLDER), 0);
    EXPECT_EQ(animInt(slot, AnimatorHashes::SYMBOL), symbol.toInt());
    EXPECT_EQ(animInt(game->currentMirrorProbed, AnimatorHashes::PLACEHOLDER), 2);
    EXPECT_EQ(game->metrics->GameVersion, game->sequence->seed());
    EXPECT_EQ(game->metrics->CalculatedBestStreak(), 0);
}

TEST_F(CodeBreaker, KeysPickButtonsLeftToRight) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    // The buttons' order on screen is the order of their numbers.
    for (int i = 1; i < 6; ++i)
        EXPECT_LT(game->buttonIndex.at(QString::number(i))->position().x(),
                  game->buttonIndex.at(QString::number(i + 1))->position().x());
    // Button i shows the key symbol of the digit buttons[i - 1].
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(game->buttonIndex.at(QString::number(i))->name(),
                  game->sequence->GetSymbolCode(game->sequence->buttons()[i - 1]));

    // D first on every digit: right exactly when the third button carries the digit's symbol.
    int rightByD = 0, wrongByD = 0;
    for (int digit = 0; digit < 14; ++digit) {
        frames(8);
        const bool thirdIsRight = game->buttonIndex.at("3")->name() == game->ExpectedSymbol();
        key(Qt::Key_D);
        EXPECT_EQ(game->currentProbedIndex, thirdIsRight ? digit + 1 : digit);
        EXPECT_EQ(trial(digit).Errors, thirdIsRight ? 0 : 1);
        (thirdIsRight ? rightByD : wrongByD)++;
        if (!thirdIsRight) {
            frames(8);
            press(rightButton());
        }
        ASSERT_EQ(game->currentProbedIndex, digit + 1);
    }
    EXPECT_GT(rightByD, 0);
    EXPECT_GT(wrongByD, 0);
    // Keys other than A..H change nothing.
    frames(8);
    key(Qt::Key_J);
    EXPECT_EQ(game->currentProbedIndex, 14);
    EXPECT_EQ(trial(14).Errors, 0);
}

TEST_F(CodeBreaker, PointerAnswersOnlyHitTheButtons) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    frames(10);
    // The key symbols, the digit and its slot take no answers.
    tap(screenOf(game->refCaption->children().back()), 0);
    frames(5);
    tap(screenOf(game->currentProbed), 0);
    frames(5);
    tap(screenOf(game->currentMirrorProbed), 0);
    EXPECT_EQ(game->currentProbedIndex, 0);
    EXPECT_EQ(trial(0).Errors, 0);

    frames(5);
    tap(screenOf(game->buttonIndex.at(QString::number(rightButton()))), 0);
    ASSERT_EQ(game->currentProbedIndex, 1);
    EXPECT_EQ(trial(0).inputType, InputTypes::Touch);
    frames(5);
    const QPointF wrong = screenOf(game->buttonIndex.at(QString::number(wrongButton())));
    Input::QueueMouseButton(0, true, wrong);
    frame();
    Input::QueueMouseButton(0, false, wrong);
    EXPECT_EQ(trial(1).Errors, 1);
    EXPECT_EQ(trial(1).inputType, InputTypes::Mouse);
}

TEST_F(CodeBreaker, StripsRecycleTheirPiecesWithTheNextDigits) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    DSSSequencePool* digits = game->sequencePool;
    DSSSequenceMirrorPool* answerSlots = game->mirrorSequencePool;
    engine::GameObject* firstDigit = digits->GetIndex(0);
    engine::GameObject* firstSlot = answerSlots->GetIndex(0);
    for (int i = 0; i < 15; ++i) {
        frames(17);
        press(rightButton());
    }
    frames(150);  // the strip comes to rest
    ASSERT_EQ(game->currentProbedIndex, 15);
    // Pieces whose world x reached -22.2 went round: the head now lies right of the limit.
    ASSERT_GT(digits->FirstIndex(), 0);
    EXPECT_LE(digits->GetIndex(digits->FirstIndex())->position().x(), -22.2f + DSSGame::X_SPACING + 0.3f);
    EXPECT_GT(digits->GetIndex(digits->FirstIndex())->position().x(), -22.2f);
    // Each strip recycles on its own (a drifting piece may cross the limit a little before its
    // partner does) and keeps twenty pieces.
    EXPECT_LE(std::abs(answerSlots->FirstIndex() - digits->FirstIndex()), 1);
    EXPECT_EQ(digits->LastIndex() - digits->FirstIndex() + 1, 20);
    EXPECT_EQ(answerSlots->LastIndex() - answerSlots->FirstIndex() + 1, 20);

    // The first piece came back as digit 20 with its slot emptied; later ones as 21, 22, ...
    ASSERT_GE(digits->LastIndex(), 21);
    EXPECT_EQ(digits->GetIndex(20), firstDigit);
    EXPECT_EQ(answerSlots->GetIndex(20), firstSlot);
    for (int i = 20; i <= std::min(digits->LastIndex(), answerSlots->LastIndex()); ++i) {
        SCOPED_TRACE(i);
        engine::GameObject* d = digits->GetIndex(i);
        const QString label = game->sequence->GetIndex(i);
        EXPECT_EQ(d->name(), label);
        EXPECT_EQ(d->GetComponent<DiscNodeController>()->refTextMesh->text(), label);
        // It drifts about its new place, not the one it left.
        EXPECT_NEAR(d->localPosition().x(), DSSGame::X_SPACING * float(i), 0.3f);
        EXPECT_NEAR(d->GetComponent<DiscNodeController>()->GetOriginalLocalPosition().x(), DSSGame::X_SPACING * float(i), 1e-3f);
        engine::GameObject* s = answerSlots->GetIndex(i);
        EXPECT_EQ(animInt(s, AnimatorHashes::PLACEHOLDER), 1);
        EXPECT_EQ(animInt(s, AnimatorHashes::SYMBOL), 0);
        EXPECT_NEAR(s->localPosition().y(), -DSSGame::HEIGHT, 0.3f);
    }
    // The lattice spans the window both strips share: digit, slot, next slot, digit for each
    // neighbouring pair.
    const int left = std::max(digits->FirstIndex(), answerSlots->FirstIndex());
    const int n = std::min(digits->LastIndex(), answerSlots->LastIndex()) - left;
    EXPECT_EQ(game->renderLines->lineRenderer->positionCount(), 4 * n + 2);
    const QVector3D a = game->renderLines->lineRenderer->GetPosition(0);
    EXPECT_NEAR(a.x(), digits->GetIndex(left)->position().x(), 1e-3f);
    EXPECT_EQ(a.z(), 1.0f);
    EXPECT_NEAR(game->renderLines->lineRenderer->GetPosition(2).x(), answerSlots->GetIndex(left + 1)->position().x(), 1e-3f);
    // Every answered digit has its trial.
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), 15);
    EXPECT_EQ(game->metrics->CalculatedErrorCount(), 0);
}

// Right answers every 0.1 s outrun the 2 s slide and the recycled window; the strip must keep
// following the index so the digit being answered always comes to the start marker.
TEST_F(CodeBreaker, AnswersFasterThanTheSlideNeverLeaveTheStripBehind) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    for (int i = 0; i < 60; ++i) {
        frames(5);
        press(rightButton());
    }
    ASSERT_EQ(game->currentProbedIndex, 60);
    frames(150);  // the strip comes to rest
    ASSERT_NE(game->currentProbed, nullptr);
    ASSERT_NE(game->currentMirrorProbed, nullptr);
    EXPECT_EQ(game->currentProbed->name(), game->sequence->GetIndex(60));
    EXPECT_NEAR(game->currentProbed->position().x(), game->refStartPosition.x(), 0.3f);
    EXPECT_EQ(animInt(game->currentMirrorProbed, AnimatorHashes::PLACEHOLDER), 2);  // next
    // And it goes on: the next right answers are scored and slide on.
    for (int i = 0; i < 3; ++i) {
        frames(30);
        press(rightButton());
    }
    frames(150);
    EXPECT_EQ(game->currentProbedIndex, 63);
    EXPECT_NEAR(game->currentProbed->position().x(), game->refStartPosition.x(), 0.3f);
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), 63);
}

TEST_F(CodeBreaker, GameEndsAtTwoMinutesWithTheOpenDigitAtZero) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    const float started = game->timeStartedGame;
    int solved = 0;
    // Frames until the game ends (stops on the frame it does).
    auto wait = [&](int n) {
        for (int i = 0; i < n && !game->isGameOver; ++i) frame();
    };
    while (!game->isGameOver) {
        ASSERT_LT(engine::Time::time - started, 125.0);
        wait(25);
        if (solved % 7 == 3 && !game->isGameOver) {
            press(wrongButton());
            wait(5);
        }
        if (game->isGameOver) break;
        press(rightButton());
        if (!game->isGameOver) ++solved;  // a press in the final frame is not taken
    }
    EXPECT_NEAR(engine::Time::time - started, 120.0, 1.5 * kFrame);
    const auto& trials = game->metrics->Trials;
    ASSERT_EQ(int(trials.size()), solved + 1);
    for (int i = 0; i < solved; ++i) EXPECT_GT(trials[size_t(i)].CompletionTimeInMilisecs, 0) << i;
    EXPECT_EQ(trials.back().CompletionTimeInMilisecs, 0);
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), solved);
    EXPECT_GT(solved, 100);
    EXPECT_GE(game->metrics->TimeCompleted, game->metrics->TimeStarted);

    // After the end nothing more is taken.
    const int errorsBefore = trials.back().Errors;
    press(wrongButton());
    EXPECT_EQ(int(trials.size()), solved + 1);
    EXPECT_EQ(trials.back().Errors, errorsBefore);

    // The outro: the overlay fades with its clip, the lines fade, then the result is handed over.
    auto* clip = game->refUI->GetComponent<LegacyAnimation>();
    EXPECT_EQ(clip->playingClip(), DSSGame::INSTRUCTIONS_FADE_OUT);
    EXPECT_TRUE(game->renderLines->isFading);
    ASSERT_TRUE(until([&] { return game->gameState == VESKAGame::GameStates::IDLE; }, 5));
    frames(30);
    EXPECT_FLOAT_EQ(game->refUI->opacity(), 0.0f);
    EXPECT_EQ(game->renderLines->lineRenderer->color, RenderLines::DARK_GREY);
    const QString folder = MasterStorage::Instance().baseDSST;
    const QStringList files = QDir(folder).entryList({"*.veska"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    auto stored = AbstractStorage::Load<DSSTStorage>(folder + "/" + files[0]);
    ASSERT_TRUE(stored);
    EXPECT_EQ(int(stored->Trials.size()), solved + 1);
    EXPECT_EQ(stored->StoredorrectResponses, solved);
    EXPECT_EQ(stored->GameVersion, game->sequence->seed());
    EXPECT_EQ(stored->Trials.back().CompletionTimeInMilisecs, 0);
}

// The board mid-game, as a picture (kept in $VESKA_SHOTS when set, to look at).
TEST_F(CodeBreaker, BoardRendersMidGame) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    for (int i = 0; i < 5; ++i) {
        frames(60);
        press(rightButton());
    }
    frames(40);
    press(wrongButton());
    frames(70);
    const QImage shot = rt.render(QSize(1920, 1080));
    if (const QString dir = qEnvironmentVariable("VESKA_SHOTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/code_breaker.png");
    }
    // The lines have their full width and own colour by now; the slot being answered is marked
    // wrong and the start marker is hidden.
    EXPECT_FALSE(game->renderLines->isFading);
    EXPECT_FLOAT_EQ(game->renderLines->lineRenderer->startWidth, 0.04f);
    EXPECT_EQ(game->renderLines->lineRenderer->color, game->renderLines->ownColour());
    EXPECT_EQ(animInt(game->currentMirrorProbed, AnimatorHashes::PLACEHOLDER), 3);
    EXPECT_FALSE(game->refStart->activeSelf());
}

TEST_F(CodeBreaker, AnAnswerInTheFinalFrameIsNotTaken) {
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    frames(10);
    press(rightButton());
    frames(10);
    // Time runs out in the very frame the right key goes down.
    game->timeStartedGame = float(engine::Time::time) - 119.99f;
    press(rightButton());
    EXPECT_TRUE(game->isGameOver);
    ASSERT_EQ(game->metrics->Trials.size(), 2u);
    EXPECT_EQ(trial(1).CompletionTimeInMilisecs, 0);
    EXPECT_EQ(game->metrics->CalculatedCorrectResponses(), 1);
}

// A digit's clock starts when the frame that began its slide reached the screen; the right answer
// is timed by its own event; a freeze stays in the time and counts as critical.
TEST_F(CodeBreaker, CompletionRunsFromThePresentedSlideToTheAnswersOwnTime) {
    rt.loop().present = [] { return engine::Time::realtimeSinceStartup + 0.007; };
    ASSERT_TRUE(until([&] { return playing(); }, 8));
    const double start = engine::Time::realtimeSinceStartup + 0.007;  // digit 0 opened this frame
    frames(30);
    Input::QueueKey(kKeys[rightButton() - 1], true, start + 0.6781);
    frame();
    Input::QueueKey(kKeys[rightButton() - 1], false);
    EXPECT_EQ(trial(0).CompletionTimeInMilisecs, 678);

    const double start2 = engine::Time::realtimeSinceStartup + 0.007;
    frames(2);
    const int spikes = game->fpsdata.RatingCritical();
    rt.loop().tick(1.0);
    EXPECT_EQ(game->fpsdata.RatingCritical(), spikes + 1);
    Input::QueueKey(kKeys[rightButton() - 1], true, start2 + 1.25);
    rt.loop().tick(start2 + 1.251 - engine::Time::realtimeSinceStartup);
    EXPECT_EQ(trial(1).CompletionTimeInMilisecs, 1250);
}
