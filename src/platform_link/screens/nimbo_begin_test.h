#pragma once
// The research-platform edition's start screen: begin a test, and when the last results were sent.
#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

class NimboBeginTestController : public engine::Behaviour {
public:
    // A login that adopted the device's existing source is said here (NimboLink's
    // notifyReRegistered) until a first submission succeeds.
    // The English caption, on two lines; other languages take their table text.
    static inline const QString kEnglishCaption = QStringLiteral("Begin\nTest");

    engine::Text* tandCBtnText = nullptr;
    engine::Text* beginTestBtnText = nullptr;
    engine::Text* lastSubmissionText = nullptr;
    engine::Text* contactText = nullptr;

    void OnAction();
    void BeginTest();
};

}  // namespace veska
