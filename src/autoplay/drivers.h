#pragma once
#include "autoplay/participant.h"

namespace veska::autoplay {
// The drivers of the timed tasks, the menus and the screens between them.
void RegisterTaskDrivers();
void RegisterScreenDrivers();
inline void RegisterDrivers() {
    RegisterTaskDrivers();
    RegisterScreenDrivers();
}
}  // namespace veska::autoplay
