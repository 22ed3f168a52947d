// Animation state machines, ticked by hand. The usher controller below is shaped like a task
// piece's: a base layer and an "USHER" layer whose intro plays into "USHER_DONE".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "engine/animator.h"
#include "engine/core/log.h"

using engine::AnimationCurve;
using engine::AnimatorController;
using engine::AnimatorCore;
using engine::AnimatorTransition;

namespace {

// One frame at 60 per second, so 24 ticks make 0.4 s and 30 make 0.5 s, apart from float rounding.
constexpr float kFrame = 1.0f / 60;

// The component is the machine, ticked by the frame loop; objects find it as either.
static_assert(std::is_base_of_v<engine::Behaviour, engine::Animator>);
static_assert(std::is_base_of_v<AnimatorCore, engine::Animator>);

// Several triggers share their name with a state; the two are looked up separately. Each call
// makes a fresh controller, so a test that freezes or changes one does not affect the others.
std::shared_ptr<AnimatorController> UsherController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("USHER_INTRO").AddTrigger("USHER_OUTRO").AddTrigger("USHER_DONE");
    // No transition tests HIGHLIGHT_TRIGGER, which lets a test watch a trigger that stays set.
    // SIZE starts at 1, so a test can tell an untouched value from a changed one.
    c->AddTrigger("HIGHLIGHT_TRIGGER").AddBool("HIGHLIGHT").AddInt("SIZE", 1);
    auto& base = c->AddLayer("Base");
    // The state added first is the one a layer starts in, so "Idle" and "USHER_HIDDEN" must stay
    // at the top of their layers.
    base.AddState("Idle", 1, true);
    base.AddState("Highlighted", 0.25f).Track("glow", AnimationCurve::Linear(0, 0, 0.25f, 1));
    base.AddTransition("Idle", "Highlighted").If("HIGHLIGHT");
    base.AddTransition("Highlighted", "Idle").IfNot("HIGHLIGHT");
    auto& usher = c->AddLayer("USHER");
    usher.AddState("USHER_HIDDEN").Track("scale", AnimationCurve::Constant(0));
    usher.AddState("USHER_INTRO", 0.4f).Track("scale", AnimationCurve::Smooth(0, 0, 0.4f, 1));
    usher.AddState("USHER_DONE", 1, true).Track("scale", AnimationCurve::Constant(1));
    usher.AddState("USHER_OUTRO", 0.5f).Track("scale", AnimationCurve::Linear(0, 1, 0.5f, 0));
    usher.AddTransition("USHER_HIDDEN", "USHER_INTRO").If("USHER_INTRO");
    // Has no condition: the end of the clip alone moves the layer on.
    usher.AddTransition("USHER_INTRO", "USHER_DONE").ExitTime(1);
    // Reachable from any state, so the usher can be shown at once without its intro.
    usher.AddAnyStateTransition("USHER_DONE").If("USHER_DONE");
    usher.AddAnyStateTransition("USHER_OUTRO").If("USHER_OUTRO");
    return c;
}

// Steps the machine frame by frame. One tick of n × dt would not do the same, because transitions
// are looked at in each tick.
void Ticks(AnimatorCore& a, int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) a.Tick(dt);
}

TEST(Animator, UsherIntroPlaysIntoDoneOnTheFrameItsClipEnds) {
    AnimatorCore a(UsherController());
    ASSERT_TRUE(a.isInitialized());
    const int usher = a.GetLayerIndex("USHER");
    ASSERT_EQ(usher, 1);
    // With no trigger set, time alone must not move the layer out of its hidden state.
    Ticks(a, 5);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(usher).IsName("USHER_HIDDEN"));

    a.SetTrigger("USHER_INTRO");
    // The tick that takes the transition does not also advance the new state, hence a time of
    // exactly 0 below.
    a.Tick(kFrame);
    auto info = a.GetCurrentAnimatorStateInfo(usher);
    EXPECT_TRUE(info.IsName("USHER_INTRO"));
    EXPECT_EQ(info.normalizedTime, 0);  // entered this tick
    EXPECT_FALSE(a.GetBool("USHER_INTRO")) << "the trigger is spent";
    EXPECT_EQ(a.Sample("scale"), 0);

    Ticks(a, 12);  // 0.2 s of a 0.4 s clip
    info = a.GetCurrentAnimatorStateInfo(usher);
    EXPECT_NEAR(info.normalizedTime, 0.5, 1e-5);
    EXPECT_NEAR(a.Sample("scale"), 0.5, 1e-5);  // smooth: half way at half time
    // 12 + 11 = 23 frames are about 0.383 s, or 0.96 of the clip, so the intro must still be
    // running. The next tick is the one that ends it.
    Ticks(a, 11);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(usher).IsName("USHER_INTRO"));
    a.Tick(kFrame);  // 24 frames = 0.4 s
    info = a.GetCurrentAnimatorStateInfo(usher);
    EXPECT_TRUE(info.IsName("USHER_DONE"));
    // IsName takes the bare state name as well as the path with the layer in front.
    EXPECT_TRUE(info.IsName("USHER.USHER_DONE"));
    EXPECT_FALSE(info.IsName("USHER_INTRO"));
    EXPECT_EQ(info.fullPath, "USHER.USHER_DONE");
    EXPECT_EQ(info.fullPathHash, AnimatorCore::StringToHash("USHER.USHER_DONE"));
    EXPECT_EQ(info.shortNameHash, AnimatorCore::StringToHash("USHER_DONE"));
    EXPECT_EQ(a.Sample("scale"), 1);
    // The base layer went on by itself.
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Base.Idle"));
}

// 0.02 s frames sum to a hair under the clip length in float; the clip still ends on frame 25,
// and the time beyond the exit point carries into the next state.
TEST(Animator, ExitTimeIsReachedOnTheDotAndItsOvershootCarriesOver) {
    auto c = std::make_shared<AnimatorController>();
    auto& l = c->AddLayer("L");
    l.AddState("A", 0.5f);
    l.AddState("B", 1.0f);
    l.AddState("C", 1.0f);
    l.AddTransition("A", "B").ExitTime(1);
    l.AddTransition("B", "C").ExitTime(0.5f);
    AnimatorCore a(c);
    // 24 × 0.02 = 0.48 s, one frame short of the 0.5 s clip.
    Ticks(a, 24, 0.02f);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("A"));
    a.Tick(0.02f);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("B"));
    // Compared with a tolerance, since the overshoot carried over may be a tiny rounding
    // remainder.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0, 1e-6);
    // B is at 0.3 s after the first of these ticks, still before its exit. The second takes it to
    // 0.6 s, and the 0.1 s beyond the exit becomes 0.1 of C's one-second clip.
    a.Tick(0.3f);
    a.Tick(0.3f);  // 0.6 s into B: past its 0.5 exit by 0.1 s
    const auto info = a.GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("C"));
    EXPECT_NEAR(info.normalizedTime, 0.1, 1e-5);
}

TEST(Animator, NormalisedTimeCountsPassesAndLoopingTracksWrap) {
    auto c = std::make_shared<AnimatorController>();
    auto& l = c->AddLayer("L");
    l.AddState("Spin", 1, true).Track("angle", AnimationCurve::Linear(0, 0, 1, 360));
    l.AddState("Once", 0.5f).Speed(2).Track("alpha", AnimationCurve::Linear(0, 1, 0.5f, 0));
    AnimatorCore a(c);
    Ticks(a, 10, 0.1f);  // 1.0 s
    auto info = a.GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.normalizedTime, 1);  // exactly one pass, though 10 × 0.1f is not exactly 1
    // At the end of a pass a looping track is read at its start again, so the angle is 0 and not
    // 360.
    EXPECT_EQ(a.Sample("angle"), 0);
    // 25 ticks in all: two full passes and a half, and half of 360 is 180.
    Ticks(a, 15, 0.1f);  // 2.5 s
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5, 1e-5);
    EXPECT_NEAR(a.Sample("angle"), 180, 1e-3);

    a.setSpeed(0.5f);  // animator speed × state speed 2: real time
    ASSERT_TRUE(a.Play("Once"));
    // 0.25 s at a combined speed of 1 is half of the 0.5 s clip. The next tick brings the total to
    // 1.25 s, which is 2.5 clip lengths.
    a.Tick(0.25f);
    info = a.GetCurrentAnimatorStateInfo(0);
    EXPECT_NEAR(info.normalizedTime, 0.5, 1e-6);
    EXPECT_NEAR(a.Sample("alpha"), 0.5, 1e-6);
    a.Tick(1.0f);
    // A state that does not loop keeps counting, and its tracks hold their last key.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5, 1e-5);
    EXPECT_EQ(a.Sample("alpha"), 0);
}

// One table for every kind of condition: the parameter's value decides whether "From" moves on.
TEST(Animator, ConditionsOnEveryParameterKind) {
    // `condition` is applied to the transition while the controller is being built, and `set` to
    // the running machine before its only tick. `fires` says whether that tick has to reach "To".
    struct Case {
        const char* what;
        std::function<void(AnimatorTransition&)> condition;
        std::function<void(AnimatorCore&)> set;
        bool fires;
    };
    const Case cases[] = {
        {"trigger set", [](auto& t) { t.If("go"); }, [](auto& a) { a.SetTrigger("go"); }, true},
        {"trigger not set", [](auto& t) { t.If("go"); }, [](auto&) {}, false},
        {"bool true", [](auto& t) { t.If("on"); }, [](auto& a) { a.SetBool("on", true); }, true},
        {"bool false, wanted true", [](auto& t) { t.If("on"); }, [](auto&) {}, false},
        {"bool false", [](auto& t) { t.IfNot("on"); }, [](auto&) {}, true},
        {"bool true, wanted false", [](auto& t) { t.IfNot("on"); }, [](auto& a) { a.SetBool("on", true); }, false},
        {"int ==", [](auto& t) { t.Equals("n", 3); }, [](auto& a) { a.SetInteger("n", 3); }, true},
        {"int == off by one", [](auto& t) { t.Equals("n", 3); }, [](auto& a) { a.SetInteger("n", 4); }, false},
        {"int !=", [](auto& t) { t.NotEqual("n", 3); }, [](auto& a) { a.SetInteger("n", 2); }, true},
        {"int != equal", [](auto& t) { t.NotEqual("n", 3); }, [](auto& a) { a.SetInteger("n", 3); }, false},
        {"int >", [](auto& t) { t.Greater("n", 2); }, [](auto& a) { a.SetInteger("n", 3); }, true},
        {"int > equal", [](auto& t) { t.Greater("n", 2); }, [](auto& a) { a.SetInteger("n", 2); }, false},
        {"int <", [](auto& t) { t.Less("n", 0); }, [](auto& a) { a.SetInteger("n", -1); }, true},
        {"int < equal", [](auto& t) { t.Less("n", 0); }, [](auto&) {}, false},
        {"float >", [](auto& t) { t.Greater("x", 0.5f); }, [](auto& a) { a.SetFloat("x", 0.51f); }, true},
        {"float > equal", [](auto& t) { t.Greater("x", 0.5f); }, [](auto& a) { a.SetFloat("x", 0.5f); }, false},
        {"float <", [](auto& t) { t.Less("x", -1); }, [](auto& a) { a.SetFloat("x", -1.5f); }, true},
        {"float < above", [](auto& t) { t.Less("x", -1); }, [](auto& a) { a.SetFloat("x", 2); }, false},
        {"all must hold", [](auto& t) { t.If("on").Equals("n", 1); }, [](auto& a) { a.SetBool("on", true); }, false},
        {"all hold",
         [](auto& t) { t.If("on").Equals("n", 1); },
         [](auto& a) {
             // The counterpart of "all must hold", where `n` is left at 0 and one of the two
             // conditions fails.
             a.SetBool("on", true);
             a.SetInteger("n", 1);
         },
         true},
        {"int tested as bool", [](auto& t) { t.If("n"); }, [](auto& a) { a.SetInteger("n", 1); }, false},
        {"unknown parameter", [](auto& t) { t.If("nope"); }, [](auto&) {}, false},
    };
    for (const auto& k : cases) {
        // Adds the case's name to a failure message, as all cases share the same expectation line.
        SCOPED_TRACE(k.what);
        engine::LogCapture log;
        auto c = std::make_shared<AnimatorController>();
        // Built anew for each case, so no value leaks into the next. Cases that set nothing rely
        // on the defaults: an unset trigger, false, and 0.
        c->AddTrigger("go").AddBool("on").AddInt("n").AddFloat("x");
        auto& l = c->AddLayer("L");
        l.AddState("From");
        l.AddState("To");
        // The condition has to be added before the machine below is made, because a controller in
        // use takes no more changes.
        k.condition(l.AddTransition("From", "To"));
        AnimatorCore a(c);
        k.set(a);
        // One tick is enough, as the transition has no exit time to wait for.
        a.Tick(kFrame);
        EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).IsName("To"), k.fires);
    }
}

TEST(Animator, TriggersAreSpentOnlyByTheTransitionThatUsesThem) {
    AnimatorCore a(UsherController());
    const int usher = 1;
    // A trigger no transition of the current state tests waits, set, until one does.
    a.SetTrigger("HIGHLIGHT_TRIGGER");
    Ticks(a, 3);
    EXPECT_TRUE(a.GetBool("HIGHLIGHT_TRIGGER"));
    // Clears a waiting trigger by hand, without a transition.
    a.ResetTrigger("HIGHLIGHT_TRIGGER");
    EXPECT_FALSE(a.GetBool("HIGHLIGHT_TRIGGER"));

    // Fired once, a trigger moves the machine once.
    a.SetTrigger("USHER_DONE");
    a.Tick(kFrame);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(usher).IsName("USHER_DONE"));
    // Triggers can be set by hash as well as by name.
    a.SetTrigger(AnimatorCore::StringToHash("USHER_OUTRO"));
    a.Tick(kFrame);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(usher).IsName("USHER_OUTRO"));
    // 60 frames are 1 s, twice the outro's 0.5 s. The state does not loop and has no way out by
    // time, so it stays and its time goes past 1.
    Ticks(a, 60);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(usher).IsName("USHER_OUTRO"));
    EXPECT_GE(a.GetCurrentAnimatorStateInfo(usher).normalizedTime, 1);

    // An any-state transition into the state the layer is in leaves it alone (and keeps its time)
    // unless it may restart it.
    a.SetTrigger("USHER_OUTRO");
    a.Tick(kFrame);
    // A restart would have put the time back to 0.
    EXPECT_GT(a.GetCurrentAnimatorStateInfo(usher).normalizedTime, 1);

    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("again");
    auto& l = c->AddLayer("L");
    l.AddState("Pulse", 1);
    // ToSelf is what permits the restart. After 30 ticks the pulse is half way, so the 0 checked
    // below can only come from entering it again.
    l.AddAnyStateTransition("Pulse").If("again").ToSelf();
    AnimatorCore b(c);
    Ticks(b, 30);
    b.SetTrigger("again");
    b.Tick(kFrame);
    EXPECT_EQ(b.GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    EXPECT_FALSE(b.GetBool("again"));
}

// Guards the moment at which a trigger is cleared. If the first layer to use it cleared it at
// once, layer B would stay in "Out"; it may go only after the layers have been stepped.
TEST(Animator, EveryLayerTestingATriggerSeesItInTheSameTick) {
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("In");
    for (const char* name : {"A", "B"}) {
        auto& l = c->AddLayer(name);
        l.AddState("Out");
        l.AddState("In");
        l.AddTransition("Out", "In").If("In");
    }
    AnimatorCore a(c);
    a.SetTrigger("In");
    a.Tick(kFrame);
    // Both layers have a state called "In", so the full path is used to tell them apart.
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("A.In"));
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).IsName("B.In"));
    EXPECT_FALSE(a.GetBool("In"));
}

TEST(Animator, AnyStateTransitionsComeFirstAndExitTimeWaitsForTheClip) {
    auto c = std::make_shared<AnimatorController>();
    c->AddBool("Out").AddBool("Skip");
    auto& l = c->AddLayer("L");
    l.AddState("Show", 1);
    l.AddState("Next");
    l.AddState("Gone");
    // Needs both: "Skip" must be true and half of the one-second clip must have passed.
    l.AddTransition("Show", "Next").If("Skip").ExitTime(0.5f);
    // Added after the ordinary transition on purpose, so that its win cannot come from the order
    // of adding.
    l.AddAnyStateTransition("Gone").If("Out");
    AnimatorCore a(c);
    a.SetBool("Skip", true);
    Ticks(a, 29);  // 29/60 s: the condition holds but the exit time has not come
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Show"));
    // Set only now, since "Out" has no exit time and would have left "Show" on an earlier tick.
    a.SetBool("Out", true);
    a.Tick(kFrame);  // both could fire at 0.5: the any-state one wins
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Gone"));
}

TEST(Animator, PlaySwitchesAtOnceByNameOrPathAndTellsListeners) {
    AnimatorCore a(UsherController());
    std::vector<QString> entered;
    // Records layer and path together, so the final comparison covers which states were entered,
    // where, and in what order.
    const int id = a.AddStateEnterListener([&](int layer, const engine::AnimatorStateInfo& s) {
        entered.push_back(QString::number(layer) + ":" + s.fullPath);
    });
    // Layer -1 leaves the layer open, and 0.5 is the normalised start time. Half of the outro's
    // 0.5 s clip is 0.25 s, where the scale has fallen from 1 to 0.5. No tick is needed to see
    // this.
    ASSERT_TRUE(a.Play("USHER.USHER_OUTRO", -1, 0.5f));
    auto info = a.GetCurrentAnimatorStateInfo(1);
    EXPECT_TRUE(info.IsName("USHER_OUTRO"));
    EXPECT_EQ(info.normalizedTime, 0.5f);
    EXPECT_EQ(a.Sample("scale"), 0.5f);
    ASSERT_TRUE(a.Play(AnimatorCore::StringToHash("Highlighted"), 0));
    // The state exists, but on layer 1. The refused call must not reach the listener either, as
    // the list at the end shows.
    EXPECT_FALSE(a.Play("USHER_DONE", 0)) << "not on the base layer";

    engine::LogCapture log;
    // Asked for twice, yet the message must be logged once, so a call repeated each frame cannot
    // flood the log.
    EXPECT_FALSE(a.Play("DSS Intructions Fade Out"));
    EXPECT_FALSE(a.Play("DSS Intructions Fade Out"));
    EXPECT_EQ(log.count("Animator: state \"DSS Intructions Fade Out\" not found"), 1);

    a.SetTrigger("USHER_DONE");
    a.Tick(kFrame);  // the base layer leaves "Highlighted" too (HIGHLIGHT is off), listed first
    // The "Idle" played next must be missing from the list, which proves that the removal took
    // effect.
    a.RemoveStateEnterListener(id);
    a.Play("Idle");
    EXPECT_EQ(entered, (std::vector<QString>{"1:USHER.USHER_OUTRO", "0:Base.Highlighted", "0:Base.Idle",
                                             "1:USHER.USHER_DONE"}));
}

TEST(Animator, LayersBlendTracksByWeightAndTransitionsCanBlend) {
    auto c = std::make_shared<AnimatorController>();
    c->AddBool("In");
    auto& base = c->AddLayer("Base");
    base.AddState("Rest").Track("alpha", AnimationCurve::Constant(0.2f));
    // The second argument is the layer's weight, so the popup counts for half at first.
    auto& top = c->AddLayer("Popup", 0.5f);
    top.AddState("Hidden").Track("alpha", AnimationCurve::Constant(0));
    top.AddState("Shown").Track("alpha", AnimationCurve::Constant(1)).Track("y", AnimationCurve::Constant(10));
    top.AddTransition("Hidden", "Shown").If("In").Blend(0.2f);
    AnimatorCore a(c);
    // 0.2 + (0 - 0.2) × 0.5 = 0.1.
    EXPECT_FLOAT_EQ(a.Sample("alpha"), 0.1f);  // half way from the base's 0.2 to the popup's 0
    // A track that no layer has gives the caller's fallback value.
    EXPECT_EQ(a.Sample("missing", -7), -7);
    // Only "Shown" has a track for y, and it has not been entered yet.
    EXPECT_FALSE(a.Animates("y"));
    // At full weight the popup hides the base, so the numbers below show the blend alone.
    a.SetLayerWeight(1, 1);
    a.SetBool("In", true);
    a.Tick(kFrame);
    EXPECT_TRUE(a.IsInTransition(1));
    EXPECT_FLOAT_EQ(a.Sample("alpha"), 0);  // the blend starts from what was shown
    EXPECT_EQ(a.Sample("y"), 10);           // nothing was shown for y: no blend
    // Half of the 0.2 s blend from 0 to 1. The frame that started the transition does not count
    // towards it, so the next 0.1 s completes it.
    a.Tick(0.1f);
    EXPECT_NEAR(a.Sample("alpha"), 0.5f, 1e-6);
    a.Tick(0.1f);
    EXPECT_FALSE(a.IsInTransition(1));
    EXPECT_EQ(a.Sample("alpha"), 1);
    // At weight 0 the popup no longer counts and the base's 0.2 shows through, although "Shown" is
    // still the current state.
    a.SetLayerWeight(1, 0);
    EXPECT_FLOAT_EQ(a.Sample("alpha"), 0.2f);
    EXPECT_EQ(a.GetLayerWeight(0), 1);
}

TEST(Animator, ASharedControllerKeepsEachAnimatorsOwnStateAndIsFrozen) {
    auto c = UsherController();
    // Both machines hold the same controller object, so values written into it and not into the
    // machine would show up in the other one.
    AnimatorCore one(c), two(c);
    one.SetInteger("SIZE", 3);
    one.SetTrigger("USHER_DONE");
    one.Tick(kFrame);
    two.Tick(kFrame);
    // Still the default from the controller, not the 3 set on the other machine.
    EXPECT_EQ(two.GetInteger("SIZE"), 1);
    EXPECT_TRUE(one.GetCurrentAnimatorStateInfo(1).IsName("USHER_DONE"));
    EXPECT_TRUE(two.GetCurrentAnimatorStateInfo(1).IsName("USHER_HIDDEN"));

    engine::LogCapture log;
    c->AddBool("late");
    // The chained call shows that a refused AddLayer still returns something usable.
    c->AddLayer("late").AddState("x");
    EXPECT_TRUE(log.anyContains("already in use"));
    // A machine made after the refused changes sees the controller as it was: two layers and no
    // "late" parameter.
    AnimatorCore three(c);
    EXPECT_FALSE(three.HasParameter("late"));
    EXPECT_EQ(three.layerCount(), 2);
}

TEST(Animator, MisuseIsLoggedOnceAndChangesNothing) {
    engine::LogCapture log;
    // Made without a controller: setting triggers, ticking and asking for a state must be harmless
    // and give an invalid state.
    AnimatorCore none;
    EXPECT_FALSE(none.isInitialized());
    none.SetTrigger("USHER_INTRO");
    none.Tick(kFrame);
    EXPECT_FALSE(none.GetCurrentAnimatorStateInfo(0).valid());

    AnimatorCore a(UsherController());
    a.SetTrigger("NOPE");
    // The repeat is deliberate, as the count below must stay at 1.
    a.SetTrigger("NOPE");
    EXPECT_EQ(log.count("Animator: parameter \"NOPE\" does not exist"), 1);
    // The wrong setter must neither convert nor store: the bool stays false, although 2 would
    // count as true.
    a.SetInteger("HIGHLIGHT", 2);
    EXPECT_EQ(log.count("Animator: parameter \"HIGHLIGHT\" is of type bool, not int"), 1);
    EXPECT_FALSE(a.GetBool("HIGHLIGHT"));
    // The controller has two layers, so index 7 does not exist.
    const auto info = a.GetCurrentAnimatorStateInfo(7);
    EXPECT_FALSE(info.valid());
    // An invalid state matches no name, not even an empty one.
    EXPECT_FALSE(info.IsName(""));

    auto bad = std::make_shared<AnimatorController>();
    auto& l = bad->AddLayer("L");
    l.AddState("A");
    // Two mistakes on one layer: a target that does not exist, and a valid target with a parameter
    // that was never added. Both messages must be there once the machine is built, so one mistake
    // may not hide the other.
    l.AddTransition("A", "Nowhere");
    l.AddTransition("A", "A").If("missing");
    AnimatorCore b(bad);
    EXPECT_TRUE(log.contains("AnimatorController: transition to unknown state \"Nowhere\" on layer \"L\""));
    EXPECT_TRUE(log.contains("AnimatorController: transition to \"A\" on layer \"L\" tests unknown parameter \"missing\""));
}

TEST(Animator, HashesAreStableAcrossRuns) {
    // FNV-1a: record files and scenes never store these, but every device must agree on them.
    EXPECT_EQ(AnimatorCore::StringToHash("a"), int(0xe40c292cu));
    // Both expected values are larger than the largest int. They are written unsigned and cast,
    // which gives the negative numbers the signed hash has.
    EXPECT_EQ(AnimatorCore::StringToHash(""), int(2166136261u));
    // A state offers a hash of its bare name and one of its full path, and the two must not be
    // confused.
    EXPECT_NE(AnimatorCore::StringToHash("USHER_DONE"), AnimatorCore::StringToHash("USHER.USHER_DONE"));
}

TEST(Animator, CurvesInterpolateBetweenKeysAndHoldOutside) {
    using I = AnimationCurve::Interpolation;
    // The curve under test goes from 2 up to 4 at time 1 and back to 2 at time 2. Times -1 and 9
    // lie outside and must give the nearest end key.
    struct Case {
        I interpolation;
        float time;
        float expected;
    };
    // Smooth at 0.25 is 3 × 0.0625 - 2 × 0.015625 = 0.15625 of the way from 2 to 4, so 2.3125.
    // Constant keeps the value of the last key passed: 2 at 0.75 and 4 at 1.25.
    const Case cases[] = {
        {I::Linear, -1, 2},     {I::Linear, 0.5f, 3},     {I::Linear, 1.5f, 3},    {I::Linear, 9, 2},
        {I::Smooth, 0.25f, 2.3125f}, {I::Smooth, 0.5f, 3}, {I::Constant, 0.75f, 2}, {I::Constant, 1.25f, 4},
    };
    for (const auto& k : cases) {
        // Keys given out of order on purpose.
        const AnimationCurve curve({{2, 2}, {0, 2}, {1, 4}}, k.interpolation);
        // Adds the interpolation and the time to a failure, since the loop shares one expectation.
        EXPECT_FLOAT_EQ(curve.Evaluate(k.time), k.expected) << int(k.interpolation) << " at " << k.time;
    }
}

}  // namespace
