// The task base: usher hand-shake, debounce, sound series, statistics; and the disc pieces.
#include <QImage>
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"
#include "task_framework/veska_game.h"

using namespace veska;
using engine::Runtime;

namespace {

struct ProbeGame : VESKAGame {
    int starts = 0, exits = 0, accepted = 0;
    std::vector<engine::GameObject*> pieces;
    bool stepped = false;
    void Start() override {
        VESKAGame::Start();
        LAYER_USHER = 4;
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* p = CreateDiscPiece(gameObject(), "p" + QString::number(i));
            pieces.push_back(p);
            introOutroAnimators.push_back(p->GetComponent<engine::Animator>());
        }
        if (stepped) StartIntroStepped();
        else StartIntro();
    }
    void StartGame() override {
        ++starts;
        VESKAGame::StartGame();
    }
    void CheckInput() override {
        double at = 0;
        if (ClassifyInput(nullptr, &at) == InputType::NONE) return;
        if (AcceptInput(at)) ++accepted;
    }
    void GameExit() override { ++exits; }
};

struct Fixture {
    Runtime rt;
    ProbeGame* game;
    explicit Fixture(bool stepped = false) {
        game = rt.world().Create("Game")->AddComponent<ProbeGame>();
        game->stepped = stepped;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) rt.loop().tick(1.0 / 60);
    }
};

}  // namespace

TEST(VESKAGame, IntroWaitsForEveryPieceAndExitRunsOnce) {
    for (bool stepped : {false, true}) {
        Fixture f(stepped);
        f.frames(10);  // every piece has had its intro trigger, none has arrived yet
        EXPECT_EQ(f.game->gameState, VESKAGame::GameStates::INTRO);
        // Hold one piece back: the intro must wait for it however long it takes.
        f.game->introOutroAnimators[2]->Play("USHER_HIDDEN", 4);
        f.game->introOutroAnimators[2]->ResetTrigger(AnimatorHashes::USHER_INTRO);
        f.frames(60);
        EXPECT_EQ(f.game->starts, 0) << stepped;
        f.game->introOutroAnimators[2]->SetTrigger(AnimatorHashes::USHER_INTRO);
        f.frames(30);
        EXPECT_EQ(f.game->starts, 1);
        EXPECT_EQ(f.game->gameState, VESKAGame::GameStates::PLAYING);
        f.game->GameOver();
        EXPECT_TRUE(f.game->isGameOver);
        f.frames(120);
        EXPECT_EQ(f.game->exits, 1);
        EXPECT_EQ(f.game->gameState, VESKAGame::GameStates::IDLE);
    }
}

TEST(VESKAGame, InputsCloserThanTheDebounceCountOnce) {
    Fixture f;
    f.frames(40);
    ASSERT_EQ(f.game->gameState, VESKAGame::GameStates::PLAYING);
    // A key goes down, then the frame `gap` seconds later sees it.
    auto press = [&](double gap) {
        engine::Input::QueueKey(Qt::Key_Left, true);
        f.rt.loop().tick(gap);
        engine::Input::QueueKey(Qt::Key_Left, false);
    };
    press(0.5);
    press(0.04);  // 0.04 s after the first: ignored
    EXPECT_EQ(f.game->accepted, 1);
    press(0.5);
    press(0.05);  // exactly 0.05 s later: accepted
    EXPECT_EQ(f.game->accepted, 3);
    EXPECT_EQ(f.game->fpsdata.GetCriticalMomentsCount(), 3);
}

TEST(VESKAGame, CorrectSeriesRisesAndRestartsAfterAnError) {
    Fixture f;
    f.frames(1);
    for (int i = 1; i <= 3; ++i) f.game->audioCorrect.push_back(engine::AudioClip::Load("sounds/correct_" + QString::number(i)));
    f.game->audioIncorrect = engine::AudioClip::Load("sounds/incorrect");
    ASSERT_TRUE(f.game->audioCorrect[2]);
    engine::Audio::ClearHistory();
    for (int i = 0; i < 4; ++i) f.game->PlaySound_Correct();
    f.game->PlaySound_Incorrect();
    f.game->PlaySound_Correct();
    std::vector<QString> played;
    for (const auto& p : engine::Audio::history()) played.push_back(p.clip);
    EXPECT_EQ(played, (std::vector<QString>{"correct_1", "correct_2", "correct_3", "correct_1", "incorrect", "correct_1"}));
}

// A row of buttons or key symbols: evenly spaced and centred on its anchor, for odd and even counts.
TEST(VESKAGame, DistributedPositionsAreEvenlySpacedAndCentredOnTheAnchor) {
    const struct {
        QVector3D anchor;
        float spacing;
        int count;
        std::vector<float> xs;
    } cases[] = {
        {{0, 0, 0}, 1.8125f, 5, {-3.625f, -1.8125f, 0, 1.8125f, 3.625f}},
        {{1, 2, 3}, 1.45f, 6, {-2.625f, -1.175f, 0.275f, 1.725f, 3.175f, 4.625f}},
        {{-2, 0, 0}, 3, 1, {-2}},
        {{1, 2, 3}, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto row = VESKAGame::GetDistributedPositions(c.anchor, c.spacing, c.count);
        ASSERT_EQ(row.size(), c.xs.size());
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_NEAR(row[i].x(), c.xs[i], 1e-5f);
            EXPECT_EQ(row[i].y(), c.anchor.y());
            EXPECT_EQ(row[i].z(), c.anchor.z());
        }
    }
}

// What the game hands over as a record's input type, for every way it was answered.
TEST(VESKAGame, EachInputWayIsRecordedAsItsInputType) {
    using In = VESKAGame::InputType;
    const std::pair<In, InputTypes> cases[] = {{In::MOUSE, InputTypes::Mouse},   {In::TOUCH, InputTypes::Touch},
                                               {In::KEY, InputTypes::Keyboard},  {In::NONE, InputTypes::None},
                                               {static_cast<In>(42), InputTypes::None}};
    for (const auto& [in, recorded] : cases) EXPECT_EQ(VESKAGame::ConvertInputType(in), recorded) << int(in);
}

// Frame times: the average and the worst in milliseconds as the records store them, and the
// spikes counted only above the limit.
TEST(PerformanceData, AveragesFrameTimesAndCountsOnlyTheSpikesAboveTheLimit) {
    PerformanceData d;
    EXPECT_EQ(d.avgFrameUpdate(), 0);
    EXPECT_EQ(PerformanceTracker::Format(d), "0.00/0.00");
    d.AddFrameUpdate(0.016f);
    d.AddFrameUpdate(0.034f);
    d.AddCriticalMoment(0.05f);
    d.AddCriticalMoment(0.06f);
    EXPECT_EQ(d.GetCriticalSpikes(0.05f), 1);
    EXPECT_EQ(PerformanceTracker::Format(d), "25.00/34.00");
    EXPECT_EQ(d.RatingAverage(), 25);
}

TEST(DiscNode, IdsRolesAndHighlights) {
    Runtime rt;
    engine::GameObject* root = rt.world().Create("root");
    auto* sym = CreateDiscPiece(root)->GetComponent<DiscNodeController>();
    sym->SetupAsSymbol("1");
    sym->SetId("4");
    EXPECT_EQ(sym->refAnimator()->GetInteger("SYMBOL"), 4);
    EXPECT_EQ(sym->gameObject()->name(), "4");
    auto* txt = CreateDiscPiece(root)->GetComponent<DiscNodeController>();
    txt->SetupAsText("7");
    txt->SetId("4");
    EXPECT_EQ(txt->refTextMesh->text(), "4");
    EXPECT_EQ(txt->refAnimator()->GetInteger("SYMBOL"), 0);
    EXPECT_EQ(txt->gameObject()->name(), "4");
    sym->Highlight();
    sym->HighlightLast();
    EXPECT_FALSE(sym->refAnimator()->GetBool("HIGHLIGHT"));
    EXPECT_TRUE(sym->refAnimator()->GetBool("HIGHLIGHT_LAST"));
    EXPECT_FALSE(sym->IsUsherDone());
    sym->SkipIntro();
    rt.loop().tick(1.0 / 60);
    EXPECT_TRUE(sym->IsUsherDone());
    sym->StartOutro();
    rt.loop().tick(1.0 / 60);
    EXPECT_TRUE(sym->IsUsherDone());  // latched
}

TEST(DiscNode, AWandererPushedAwayIsSteeredBackAtTheCappedSpeed) {
    Runtime rt;
    engine::GameObject* piece = CreateDiscPiece(rt.world().Create("root"));
    auto* node = piece->GetComponent<DiscNodeController>();
    node->SetupAsSymbol("2");
    node->SetupAsWanderer();
    node->SkipIntro();
    EXPECT_FALSE(piece->GetComponent<engine::Collider2D>()->enabled);
    rt.loop().tick(1.0 / 60);
    piece->setLocalPosition(0.3f, 0, 0);
    auto* body = piece->GetComponent<engine::Rigidbody2D>();
    for (int i = 0; i < 200; ++i) {
        rt.loop().tick(1.0 / 60);
        EXPECT_LE(body->speed(), 0.1f + 1e-4f);
    }
    EXPECT_LT(piece->localPosition().toVector2D().length(), 0.3f);
    EXPECT_NEAR(node->currentVelocity.length(), 0.1f, 1e-4);
}

TEST(DiscNode, ButtonsRow) {
    for (int total : {6, 1}) {
        Runtime rt;
        auto* row = rt.world().Create("Buttons")->AddComponent<Buttons>();
        row->TOTAL_BUTTONS = total;
        row->templatePiece = [](engine::GameObject* parent) { return CreateDiscPiece(parent); };
        rt.loop().tick(1.0 / 60);
        ASSERT_EQ(int(row->gameObject()->children().size()), total);
        if (total == 6) {
            EXPECT_FLOAT_EQ(row->gameObject()->child(0)->localPosition().x(), -2.575f);
            EXPECT_FLOAT_EQ(row->gameObject()->child(5)->localPosition().x(), 2.575f);
            EXPECT_EQ(row->gameObject()->child(5)->name(), "6");
        } else {
            EXPECT_FLOAT_EQ(row->gameObject()->child(0)->localPosition().x(), 0);
        }
    }
}
