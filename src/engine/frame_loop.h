#pragma once
// One frame: sample the clock once → Time → input snapshot → Start → FixedUpdate steps → Update →
// invokes and routines → frame services (tweens, audio) → LateUpdate → end of frame (end-of-frame
// routines, scene load, destruction) → render hook.
// The app drives it from a timer at the target rate; tests call tick(dt) with a manual clock.
#include <functional>
#include <vector>

namespace engine {

class World;

class FrameLoop {
public:
    explicit FrameLoop(World& world);
    ~FrameLoop();

    static FrameLoop* current();

    // Manual clock: advance by dt seconds of real time, then run one frame.
    void tick(double dt);
    // Runs frames of 1/60 s until `seconds` have passed.
    void advance(double seconds, double frameDt = 1.0 / 60.0);
    // Runs frames until pred() holds or maxSeconds pass; returns whether it held.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds, double frameDt = 1.0 / 60.0);
    // Real clock: run one frame at realtime `now` seconds (monotonic).
    void frameAt(double now);

    // Per-frame services, run after routines (tweens, audio, animators that are not behaviours).
    std::vector<std::function<void()>>& services() { return services_; }
    // Called after the end of frame, e.g. to repaint a view.
    std::function<void()> onRender;
    // Shows the frame and returns when its picture had reached the display
    // (realtimeSinceStartup's time base). Without it a frame is presented at its own start.
    std::function<double()> present;
    // The real clock's reading (as given to frameAt) on realtimeSinceStartup's time base, for
    // stamping input events as they arrive.
    double realtimeFor(double now) const { return first_ ? 0.0 : Time_realtime() + (now - real_); }

    // Longest frame the scaled clock accepts; a stall does not jump timers past their moment.
    // Task timing reads the uncapped clock, so a stall is never cut out of a latency.
    static inline double maximumDeltaTime = 1.0 / 3.0;

private:
    static double Time_realtime();
    void runFrame(double realDt);
    World& world_;
    std::vector<std::function<void()>> services_;
    double real_ = 0;
    bool first_ = true;
};

}  // namespace engine
