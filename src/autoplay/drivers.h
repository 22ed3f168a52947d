#pragma once
#include <QString>

#include "autoplay/participant.h"

namespace veska::autoplay {
// The drivers of the timed tasks, the menus and the screens between them.
void RegisterTaskDrivers();
void RegisterScreenDrivers();
// The web and partner-study editions' intro, inter-task scene and outro.
void RegisterWebDrivers();
// The research-platform edition's menu: enrolment, begin test, the submission after the session.
void RegisterNimboDrivers();
inline void RegisterDrivers() {
    RegisterTaskDrivers();
    RegisterScreenDrivers();
    RegisterWebDrivers();
    RegisterNimboDrivers();
}

}  // namespace veska::autoplay
