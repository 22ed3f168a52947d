#include "engine/frame_loop.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

namespace {
FrameLoop* g_loop = nullptr;
}

FrameLoop::FrameLoop(World& world) : world_(world) { g_loop = this; }
FrameLoop::~FrameLoop() {
    if (g_loop == this) g_loop = nullptr;
}
FrameLoop* FrameLoop::current() { return g_loop; }
double FrameLoop::Time_realtime() { return Time::realtimeSinceStartup; }

void FrameLoop::tick(double dt) {
    real_ += dt;
    runFrame(dt);
}

void FrameLoop::advance(double seconds, double frameDt) {
    const double end = real_ + seconds - 1e-9;
    while (real_ < end) tick(frameDt);
}

bool FrameLoop::runUntil(const std::function<bool()>& pred, double maxSeconds, double frameDt) {
    const double end = real_ + maxSeconds;
    while (!pred()) {
        if (real_ >= end) return false;
        tick(frameDt);
    }
    return true;
}

void FrameLoop::frameAt(double now) {
    const double dt = first_ ? 0.0 : std::max(0.0, now - real_);
    real_ = now;
    runFrame(dt);
}

void FrameLoop::runFrame(double realDt) {
    // The clock is sampled once: everything in this frame sees the same frame-start time.
    if (first_) {
        realDt = 0;
        first_ = false;
    }
    const double clamped = std::min(realDt, maximumDeltaTime);
    Time::realtimeSinceStartup += realDt;
    Time::realDeltaTime = realDt;
    Time::unscaledDeltaTime = float(clamped);
    Time::unscaledTime += clamped;
    Time::deltaTime = float(clamped * Time::timeScale);
    Time::time += clamped * Time::timeScale;
    ++Time::frameCount;

    Input::BeginFrame();
    world_.runStarts();
    EventSystem::Process(world_);
    // Fixed steps catch up with the frame's time; the step length may change between steps.
    while (Time::fixedTime + Time::fixedDeltaTime <= Time::time + 1e-9 && Time::fixedDeltaTime > 0) {
        Time::fixedTime += Time::fixedDeltaTime;
        world_.runFixedUpdate();
        Physics::Step(world_, Time::fixedDeltaTime);
    }
    world_.runUpdate();
    world_.runRoutines(false);
    for (auto& s : services_) s();
    world_.runLateUpdate();
    world_.runRoutines(true);
    const bool loading = SceneManager::loadPending();
    SceneManager::ProcessPendingLoad();
    // A scene just loaded starts before it is first drawn: its first frame shows it as set up
    // (one menu screen, not all of them), never its raw contents.
    if (loading) world_.runStarts();
    world_.flushDestroyed();
    if (onRender) onRender();
    const double shown = present ? present() : Time::realtimeSinceStartup;
    Time::presentedFrame = Time::frameCount;
    Time::presentedTime = shown;
}

}  // namespace engine
