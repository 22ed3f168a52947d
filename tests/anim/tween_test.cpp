// Tweens on a manual frame clock: each Frame(dt) is one frame of the loop (new frame, then the
// tween pass that follows the routines).
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <cmath>

#include "engine/time.h"
#include "engine/tween.h"

using engine::Time;
using engine::Tween;

namespace {

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Tween::Clear();
    }
    void TearDown() override {
        Tween::Clear();
        Time::Reset();
    }
    // A new frame's time, as the frame loop sets it before the frame's phases.
    static void BeginFrame(float dt) {
        ++Time::frameCount;
        Time::unscaledDeltaTime = dt;
        Time::deltaTime = dt * Time::timeScale;
    }
    static void Frame(float dt) {
        BeginFrame(dt);
        Tween::Update();
    }
};

// Every easing the scenes name, and every other curve type Qt offers: the start frame writes the
// start value, the frame the time is up writes exactly the end value, never a frame early or late.
TEST_F(TweenTest, EveryEasingEndsExactlyOnTargetOnTheFrameTimeIsUp) {
    struct Named {
        const char* name;
        QEasingCurve::Type type;
    };
    const Named named[] = {
        {"linear", QEasingCurve::Linear},           {"easeInOutSine", QEasingCurve::InOutSine},
        {"easeOutSine", QEasingCurve::OutSine},     {"easeOutBack", QEasingCurve::OutBack},
        {"easeOutQuad", QEasingCurve::OutQuad},     {"easeOutBounce", QEasingCurve::OutBounce},
        {"easeInBounce", QEasingCurve::InBounce},   {"easeInOutElastic", QEasingCurve::InOutElastic},
        {"easeInExpo", QEasingCurve::InExpo},       {"easeOutInCirc", QEasingCurve::OutInCirc},
        {"InOutQuart", QEasingCurve::InOutQuart},   {"SineCurve", QEasingCurve::SineCurve},
    };
    for (const auto& n : named) EXPECT_EQ(engine::EaseFromName(n.name), n.type) << n.name;
    EXPECT_FALSE(engine::EaseFromName("easeSpring").has_value());
    EXPECT_FALSE(engine::EaseFromName("Custom").has_value());
    EXPECT_FALSE(engine::EaseFromName("").has_value());

    const QMetaEnum types = QMetaEnum::fromType<QEasingCurve::Type>();
    int checked = 0;
    for (int k = 0; k < types.keyCount(); ++k) {
        const auto type = QEasingCurve::Type(types.value(k));
        if (type == QEasingCurve::Custom || type == QEasingCurve::NCurveTypes || type == QEasingCurve::BezierSpline ||
            type == QEasingCurve::TCBSpline)
            continue;
        SCOPED_TRACE(types.key(k));
        Tween::Clear();
        const QEasingCurve curve(type);
        const float from = 0.1f, to = -3.7f;
        float value = 99;
        int completions = 0;
        Tween::Float(from, to, 0.25f, [&](float v) { value = v; }).ease(type).onComplete([&] { ++completions; });
        Frame(0);  // the frame it was created in
        EXPECT_FLOAT_EQ(value, from + (to - from) * float(curve.valueForProgress(0)));
        for (int f = 1; f < 15; ++f) Frame(1.0f / 60);  // 14/60 s: not yet
        EXPECT_EQ(completions, 0);
        EXPECT_NEAR(value, from + (to - from) * curve.valueForProgress(14.0 / 15.0), 1e-4);
        Frame(1.0f / 60);  // 15/60 s = 0.25 s
        EXPECT_EQ(completions, 1);
        const double end = curve.valueForProgress(1);
        // Curves that come back to their start (SineCurve) end exactly on the start.
        if (std::abs(end - 1) < 1e-9)
            EXPECT_EQ(value, to);
        else if (std::abs(end) < 1e-9)
            EXPECT_EQ(value, from);
        else
            EXPECT_FLOAT_EQ(value, from + (to - from) * float(end));
        Frame(1.0f / 60);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(Tween::Count(), 0);
        ++checked;
    }
    EXPECT_GE(checked, 45);
}

TEST_F(TweenTest, EveryKindOfValueEndsExactlyOnItsTarget) {
    int count = 0;
    QVector2D v2;
    QVector3D v3;
    QColor colour;
    const QVector2D to2(0.3f, -7.1f);
    const QVector3D to3(1.1f, 2.2f, -2.0f);
    const QColor toColour(12, 200, 77, 128);
    Tween::Int(0, -1, 6, [&](int v) { count = v; }).ease(QEasingCurve::InOutSine);  // an invalid Spotter score
    Tween::Vec2({0.7f, 0.9f}, to2, 3, [&](QVector2D v) { v2 = v; }).ease(QEasingCurve::OutBack);
    Tween::Vec3({-0.4f, 0.6f, 0.1f}, to3, 2, [&](QVector3D v) { v3 = v; }).ease(QEasingCurve::OutSine);
    Tween::Colour(QColor(50, 50, 50), toColour, 1, [&](QColor c) { colour = c; }).delay(3).ease(QEasingCurve::InBounce);
    for (int f = 0; f < 6 * 60; ++f) Frame(1.0f / 60);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(v2, to2);
    EXPECT_EQ(v3, to3);
    EXPECT_EQ(colour, toColour);
    EXPECT_EQ(Tween::Count(), 0);
}

// 0.02 s is a hair less than 0.02 in float: 25 such frames sum to just under 0.5 s, yet the
// tween (and its delay) must end on frame 25, not 26.
TEST_F(TweenTest, FrameTimesThatFallShortInFloatStillEndOnTheRightFrame) {
    ASSERT_LT(double(0.02f), 0.02);
    float value = 0;
    int done = 0;
    Tween::Float(0, 1, 0.5f, [&](float v) { value = v; }).delay(0.5f).onComplete([&] { ++done; });
    Frame(0);
    for (int f = 0; f < 25; ++f) Frame(0.02f);
    EXPECT_EQ(value, 0);  // started on the dot
    EXPECT_EQ(Tween::Count(), 1);
    for (int f = 0; f < 24; ++f) Frame(0.02f);
    EXPECT_EQ(done, 0);
    Frame(0.02f);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(value, 1);
}

TEST_F(TweenTest, DelayWritesNothingThenStartsFromTheValueAtThatMoment) {
    float shown = 5;
    std::vector<float> writes;
    Tween::Float(0, 10, 1, [&](float v) { writes.push_back(v); }).delay(0.5f);
    // A "to" tween reads its start once the delay is over, not when it is created.
    Tween::FloatTo([&] { return shown; }, 20, 1, [&](float v) { shown = v; }).delay(0.5f);
    Frame(0);
    for (int f = 0; f < 4; ++f) Frame(0.1f);  // 0.4 s
    EXPECT_TRUE(writes.empty());
    shown = 8;
    Frame(0.1f);  // 0.5 s: the delay is over
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.back(), 0);
    EXPECT_EQ(shown, 8);
    Frame(0.5f);  // 1.0 s
    EXPECT_FLOAT_EQ(writes.back(), 5);
    EXPECT_FLOAT_EQ(shown, 14);
    for (int f = 0; f < 4; ++f) Frame(0.1f);  // 1.4 s
    EXPECT_EQ(Tween::Count(), 2);
    Frame(0.1f);  // 1.5 s
    EXPECT_EQ(writes.back(), 10);
    EXPECT_EQ(shown, 20);
    EXPECT_EQ(Tween::Count(), 0);
}

TEST_F(TweenTest, ClockStartsAtTheFrameTheTweenIsCreatedIn) {
    float during = -1, after = -1;
    Frame(0.1f);
    // Created in a frame before its tween pass (in an Update): that frame is its time 0.
    BeginFrame(0.25f);
    Tween::Float(0, 1, 1, [&](float v) { during = v; });
    Tween::Update();
    EXPECT_EQ(during, 0);
    // Created after the pass (in a LateUpdate): the next frame's delta is its own.
    Tween::Float(0, 1, 1, [&](float v) { after = v; });
    Frame(0.25f);
    EXPECT_FLOAT_EQ(during, 0.25f);
    EXPECT_FLOAT_EQ(after, 0.25f);
}

TEST_F(TweenTest, UnscaledTweensRunWhileScaledTimeStands) {
    float scaled = -1, unscaled = -1;
    bool scaledDone = false, unscaledDone = false;
    Tween::Float(0, 1, 1, [&](float v) { scaled = v; }).onComplete([&] { scaledDone = true; });
    Tween::Float(0, 1, 1, [&](float v) { unscaled = v; }).unscaled().delay(0.5f).onComplete([&] {
        unscaledDone = true;
    });
    Time::timeScale = 0;
    Frame(0);
    for (int f = 0; f < 90; ++f) Frame(1.0f / 60);
    EXPECT_EQ(scaled, 0);
    EXPECT_FALSE(scaledDone);
    EXPECT_EQ(unscaled, 1);
    EXPECT_TRUE(unscaledDone);
    Time::timeScale = 2;
    for (int f = 0; f < 30; ++f) Frame(1.0f / 60);
    EXPECT_EQ(scaled, 1);
    EXPECT_TRUE(scaledDone);
}

TEST_F(TweenTest, CancelStopsWritingAndCompletesOnlyWhenAsked) {
    float a = -1, b = -1;
    int aDone = 0, bDone = 0;
    const int ia = Tween::Float(0, 1, 1, [&](float v) { a = v; }).onComplete([&] { ++aDone; }).id();
    const int ib = Tween::Float(0, 1, 1, [&](float v) { b = v; }).onComplete([&] { ++bDone; }).id();
    Frame(0);
    Frame(0.5f);
    EXPECT_TRUE(Tween::IsTweening(ia));
    EXPECT_TRUE(Tween::Cancel(ia));
    EXPECT_TRUE(Tween::Cancel(ib, true));
    EXPECT_FALSE(Tween::Cancel(ia));  // already gone
    EXPECT_FALSE(Tween::IsTweening(ia));
    for (int f = 0; f < 10; ++f) Frame(0.1f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_EQ(aDone, 0);
    EXPECT_EQ(bDone, 1);
    // Settings on a finished tween's handle change nothing.
    Tween::Handle(ia).delay(3).onComplete([&] { ++aDone; });
    Frame(0.1f);
    EXPECT_EQ(aDone, 0);
}

TEST_F(TweenTest, CancelOwnerStopsOnlyThatOwnersTweens) {
    int dead = 0, alive = 0;  // stand-ins for two objects
    float deadValue = -1, aliveValue = -1;
    Tween::Float(0, 1, 1, [&](float v) { deadValue = v; }).owner(&dead);
    Tween::Vec2({0, 0}, {1, 1}, 1, [&](QVector2D) { deadValue = -100; }).owner(&dead).delay(0.5f);
    Tween::Float(0, 1, 1, [&](float v) { aliveValue = v; }).owner(&alive);
    Frame(0);
    Frame(0.25f);
    EXPECT_TRUE(Tween::IsTweening(&dead));
    EXPECT_EQ(Tween::CancelOwner(&dead), 2);
    EXPECT_FALSE(Tween::IsTweening(&dead));
    EXPECT_EQ(Tween::CancelOwner(nullptr), 0);
    for (int f = 0; f < 3; ++f) Frame(0.25f);
    EXPECT_FLOAT_EQ(deadValue, 0.25f);
    EXPECT_EQ(aliveValue, 1);
}

TEST_F(TweenTest, AComponentsTweenBelongsToItsObject) {
    // Without an object the component itself is the owner; on an object, the object is (the world
    // cancels by object when it destroys one).
    struct Gauge : engine::Component {
        float dial = 0;
    } gauge;
    Tween::Float(0, 1, 1, [&](float v) { gauge.dial = v; }).owner(&gauge);
    EXPECT_TRUE(Tween::IsTweening(&gauge));
    EXPECT_EQ(Tween::CancelOwner(&gauge), 1);
}

// Callbacks run inside the pass: they may chain a new tween (which writes its start value in the
// same frame), cancel another tween, or cancel their own; each completion runs exactly once.
TEST_F(TweenTest, CallbacksMayStartAndCancelTweensDuringThePass) {
    std::vector<float> second;
    float victim = -1;
    int firstDone = 0, secondDone = 0, victimDone = 0;
    int victimId = 0;
    Tween::Float(0, 1, 0.5f, [](float) {}).onComplete([&] {
        ++firstDone;
        Tween::Float(10, 20, 0.5f, [&](float v) { second.push_back(v); }).onComplete([&] { ++secondDone; });
        Tween::Cancel(victimId);
    });
    victimId = Tween::Float(0, 1, 2, [&](float v) { victim = v; }).onComplete([&] { ++victimDone; }).id();
    int selfUpdates = 0;
    int selfId = 0;
    selfId = Tween::Float(0, 1, 2, [](float) {}).onUpdate([&](float) {
        ++selfUpdates;
        Tween::Cancel(selfId, true);
    }).id();
    Frame(0);
    Frame(0.5f);
    EXPECT_EQ(firstDone, 1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front(), 10);
    for (int f = 0; f < 10; ++f) Frame(0.1f);
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(secondDone, 1);
    EXPECT_EQ(second.back(), 20);
    // Cancelled earlier in the pass of its frame: that frame already writes nothing.
    EXPECT_EQ(victimDone, 0);
    EXPECT_EQ(victim, 0);
    EXPECT_EQ(selfUpdates, 1);
    EXPECT_EQ(Tween::Count(), 0);
}

TEST_F(TweenTest, ZeroDurationEndsInTheFrameItStarts) {
    float value = -1;
    float progress = -1;
    int done = 0;
    Tween::Float(3, 4, 0, [&](float v) { value = v; }).onUpdate([&](float p) { progress = p; }).onComplete([&] {
        ++done;
    });
    Frame(0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(done, 1);
    Frame(0.1f);
    EXPECT_EQ(done, 1);
}

}  // namespace
