#pragma once
// A question over everything on screen with two answers (leave the session or carry on, continue
// the unfinished session or start again). It stays until one is chosen; one at a time.
#include <QString>
#include <functional>

#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

class ChoicePopup : public engine::Behaviour {
public:
    struct Choice {
        QString name;     // the button's object name
        QString caption;  // its localised caption
        std::function<void()> onChoose;
    };
    // Shows `text` (and, when given, `detail` as a line of its own below it) in the current
    // scene with two buttons, `first` on the left; replaces a popup already shown.
    static ChoicePopup* Show(const QString& name, const QString& text, const QString& detail, Choice first, Choice second);
    // The popup on screen (the one in the current scene that is not closing), or null.
    static ChoicePopup* Current();

    engine::Text* text = nullptr;
    engine::Text* detail = nullptr;
    // The answer the back key and the close icon give (0 or 1); any other value closes the popup
    // without an answer (nothing is chosen, the screen behind stays).
    int backAnswer = -1;
    // Closes the popup, then runs the chosen answer.
    void Choose(int index);
    // As the back key: the safe answer, or closed without one.
    void Back();
    // The back key closes the popup on top first (a notice, then a question); returns whether the
    // key went to a popup this frame.
    static bool CloseTopForBackKey();
    void OnDestroy() override;

private:
    std::function<void()> answers_[2];
};

}  // namespace veska
