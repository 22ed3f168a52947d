#pragma once
// The research-platform link of one run of the app: the deployment settings it read, the
// enrolment it holds (mirrored in the preferences), and the device hooks of its login screens.
// The entry point owns one for its run (the app and each command-line verb in main, each test
// binary in its main; a test may make its own for a fresh device); the platform code reaches
// the one of the running entry point through Current(). The client secret in it is never logged.
#include <QString>
#include <functional>

#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_prefs.h"

namespace veska {

class NimboLink {
public:
    // Becomes the current link; the one before it is current again when this one goes.
    NimboLink();
    ~NimboLink();
    NimboLink(const NimboLink&) = delete;
    NimboLink& operator=(const NimboLink&) = delete;

    // The link of the running entry point (a missing one is a wiring fault of that entry point).
    static NimboLink& Current();

    NimboConfig::Values config;
    NimboPrefs::Values prefs;
    // The next begin-test screen says that the enrolment adopted the device's earlier source.
    bool notifyReRegistered = false;
    // Whether the device has a camera (Qt Multimedia when unset; tests set it).
    std::function<bool()> cameraAvailable;
    // Picks a picture of a QR code; "" when the participant cancels (a file dialog when unset).
    std::function<QString()> choosePictureFile;

private:
    NimboLink* previous_ = nullptr;
    static NimboLink* current_;
};

}  // namespace veska
