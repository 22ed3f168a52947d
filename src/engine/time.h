#pragma once
// Engine time, sampled once at the start of every frame by the frame loop. Task timing reads
// Time::time, the frame-start time, so measured durations have frame granularity.
#include <cstdint>

namespace engine {

struct Time {
    static inline double time = 0;                 // scaled time at the start of this frame
    static inline double unscaledTime = 0;
    static inline float deltaTime = 0;             // scaled duration of the previous frame
    static inline float unscaledDeltaTime = 0;
    static inline float timeScale = 1;
    static inline double realtimeSinceStartup = 0;
    static inline std::int64_t frameCount = 0;
    static inline float fixedDeltaTime = 0.02f;    // physics step; a task may change it
    static inline double fixedTime = 0;

    static void Reset();
};

struct FrameRate {
    static inline int targetFrameRate = 60;  // the tasks ask for 60 frames per second
};

}  // namespace engine
