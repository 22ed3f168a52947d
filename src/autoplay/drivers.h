#pragma once
#include "autoplay/participant.h"

namespace veska::autoplay {
// The drivers of the timed tasks, the menus and the screens between them.
void RegisterTaskDrivers();
void RegisterScreenDrivers();
// The web and partner-study editions' intro, inter-task scene and outro.
void RegisterWebDrivers();
inline void RegisterDrivers() {
    RegisterTaskDrivers();
    RegisterScreenDrivers();
    RegisterWebDrivers();
}
}  // namespace veska::autoplay
