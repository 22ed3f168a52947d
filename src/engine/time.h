#pragma once
// Engine time, sampled once at the start of every frame by the frame loop. Animation runs on
// Time::time (scaled, and a stall moves it by at most the dt cap). Task timing runs on
// realtimeSinceStartup: one monotonic clock in double precision, never capped, on which input
// events are stamped when they arrive and frames when they have been presented.
#include <cstdint>

namespace engine {

struct Time {
    static inline double time = 0;                 // scaled time at the start of this frame
    static inline double unscaledTime = 0;
    static inline float deltaTime = 0;             // scaled duration of the previous frame
    static inline float unscaledDeltaTime = 0;
    static inline float timeScale = 1;
    static inline double realtimeSinceStartup = 0;  // start of this frame, monotonic, never capped
    static inline double realDeltaTime = 0;         // true length of the previous frame, stalls included
    // The newest frame on screen: its number and when its picture had been flushed to the
    // display (realtimeSinceStartup's time base). Without a display, a frame counts as presented
    // at its own start.
    static inline std::int64_t presentedFrame = -1;
    static inline double presentedTime = 0;
    static inline std::int64_t frameCount = 0;
    static inline float fixedDeltaTime = 0.02f;    // physics step; a task may change it
    static inline double fixedTime = 0;

    static void Reset();
};

struct FrameRate {
    static inline int targetFrameRate = 60;  // the tasks ask for 60 frames per second
};

}  // namespace engine
