// The phone-layout switch picks the larger task layouts, and each task scene is built in the
// layout its registration chose.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/test_support.h"
#include "engine/animator.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/sequences/game_layout_select.h"
#include "tasks/code_breaker/code_breaker_scene.h"
#include "tasks/code_breaker/dss_game.h"
#include "tasks/symbol_check/symbol_check_scene.h"
#include "tasks/symbol_check/tbt_game.h"

using namespace veska;

namespace {

TEST(GameLayoutSelect, TheSwitchChoosesBetweenStandardAndPhoneLayouts) {
    ASSERT_FALSE(GameLayoutSelect::BuildUsesPhoneLayout);  // the tablet build
    const float standardMargin = 1.0f, phoneMargin = 2.5f;
    EXPECT_EQ(GameLayoutSelect::Choose(false, standardMargin, phoneMargin), standardMargin);
    EXPECT_EQ(SymbolCheckLayout::For(false).buttonSpacing, 1.8125f);
    EXPECT_EQ(CodeBreakerLayout::For(false).buttonSpacing, 1.45f);

    EXPECT_EQ(GameLayoutSelect::Choose(true, standardMargin, phoneMargin), phoneMargin);
    EXPECT_EQ(SymbolCheckLayout::For(true).buttonSpacing, 3.29875f);
    EXPECT_EQ(SymbolCheckLayout::For(true).buttonSize, 0);
    EXPECT_EQ(CodeBreakerLayout::For(true).keySpacing, 1.6f);
}

float Gap(const std::map<QString, engine::GameObject*>& buttons) {
    return buttons.at("2")->position().x() - buttons.at("1")->position().x();
}

// One measurement of a built task scene, in the standard and in the phone layout.
struct Measure {
    const char* what;
    float standard, phone;
    std::function<float(engine::World&)> read;
};

struct TaskLayout {
    const char* scene;
    void (*registerScene)(bool phoneLayout);
    std::vector<Measure> measures;
};

template <class Game>
Game* GameIn(engine::World& w) {
    return w.FindObjectOfType<Game>();
}

const std::vector<TaskLayout>& Tasks() {
    static const std::vector<TaskLayout> tasks = {
        {"NBack",
         RegisterSymbolCheckScene,
         {{"answer-button gap", 1.8125f, 3.29875f, [](engine::World& w) { return Gap(GameIn<TBTGame>(w)->buttonIndex); }},
          {"answer-row scale", 1.0f, 2.0f, [](engine::World& w) { return GameIn<TBTGame>(w)->refButtons->localScale().x(); }},
          {"answer-button size", 3, 0,
           [](engine::World& w) {
               return float(GameIn<TBTGame>(w)->buttonIndex.at("6")->GetComponent<engine::Animator>()->GetInteger(AnimatorHashes::SIZE));
           }},
          // The strip starts just off the right edge, one disc per spacing, in either layout.
          {"discs on screen minus their count by spacing", 0, 0,
           [](engine::World& w) {
               const TBTGame* g = GameIn<TBTGame>(w);
               return float(g->avgNodesOnScreen - int(std::floor(2 * g->xRight / TBTGame::X_SPACING)));
           }},
          {"first disc beyond the right edge", 1.11f, 1.11f,
           [](engine::World& w) {
               const TBTGame* g = GameIn<TBTGame>(w);
               return g->sequencePool.at(0)->localPosition().x() - g->xRight;
           }},
          {"discs in the strip", 70, 70, [](engine::World& w) { return float(GameIn<TBTGame>(w)->sequencePool.size()); }}}},
        {"DSST",
         RegisterCodeBreakerScene,
         {{"answer-button gap", 1.45f, 2.639f, [](engine::World& w) { return Gap(GameIn<DSSGame>(w)->buttonIndex); }},
          {"key gap", 1.28f, 1.6f,
           [](engine::World& w) {
               const DSSGame* g = GameIn<DSSGame>(w);
               return g->captionPositions[1].x() - g->captionPositions[0].x();
           }},
          {"key scale", 0.8f, 1.1f, [](engine::World& w) { return GameIn<DSSGame>(w)->refCaption->localScale().x(); }},
          {"answer-row height scale", 1.0f, 1.7f, [](engine::World& w) { return GameIn<DSSGame>(w)->refButtons->localScale().y(); }},
          // The key background stands on its own, unscaled.
          {"key background has a parent", 0, 0,
           [](engine::World& w) { return GameIn<DSSGame>(w)->refCaptionBg->parent() ? 1.0f : 0.0f; }},
          {"key background scale", 1.0f, 1.0f, [](engine::World& w) { return GameIn<DSSGame>(w)->refCaptionBg->localScale().x(); }}}},
    };
    return tasks;
}

// Each task in each layout: what the layout sets, and the task's 60 frames per second asked for
// while it runs and given back when the scene is left.
TEST(TaskLayouts, EachSceneIsBuiltInItsRegisteredLayoutAndLeavingItRestoresTheFrameRate) {
    for (const TaskLayout& task : Tasks()) {
        for (bool phone : {false, true}) {
            SCOPED_TRACE(std::string(task.scene) + (phone ? " phone" : " standard"));
            testing_support::TempHome home;
            engine::Runtime rt;
            engine::FrameRate::targetFrameRate = 30;
            task.registerScene(phone);
            engine::SceneManager::Register("Elsewhere", [](engine::World&) {});
            ASSERT_TRUE(engine::SceneManager::LoadSceneNow(task.scene));
            rt.loop().tick(1.0 / 60);
            EXPECT_EQ(engine::FrameRate::targetFrameRate, 60);
            for (const Measure& m : task.measures)
                EXPECT_NEAR(m.read(rt.world()), phone ? m.phone : m.standard, 1e-4f) << m.what;
            ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Elsewhere"));
            EXPECT_EQ(engine::FrameRate::targetFrameRate, 30);
            engine::FrameRate::targetFrameRate = 60;
        }
    }
}

}  // namespace
