/*
 * Returns the shared clock to its starting values; presentedFrame is -1 because frameCount begins
 * at 0.
 */
#include "engine/time.h"

namespace engine {
void Time::Reset() {
    time = unscaledTime = realtimeSinceStartup = fixedTime = 0;
    deltaTime = unscaledDeltaTime = 0;
    realDeltaTime = 0;
    presentedFrame = -1;
    presentedTime = 0;
    timeScale = 1;
    frameCount = 0;
    fixedDeltaTime = 0.02f;
}
}  // namespace engine
