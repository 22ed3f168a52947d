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

// What the participant of the research-platform edition enrols with, and what it saw.
struct NimboAutoplay {
    static constexpr int kRetries = 3;
    QString server, token;  // the typed login
    QString qrPicture;      // instead: a picture of the QR code, chosen on the QR screen
    int retries = 0;
    bool submitted = false;  // the submit screen finished
    QString submitStatus;    // its status line at the end
    bool allAccepted = false;  // it ended with every waiting part accepted
    static NimboAutoplay plan;
};
inline NimboAutoplay NimboAutoplay::plan;
}  // namespace veska::autoplay
