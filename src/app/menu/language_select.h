#pragma once
// The language screen: fifteen buttons, each naming its language in that language. Choosing one
// switches the interface language and moves on: to the first-launch terms until they are
// accepted, then to the user list (or back to the screen it was opened from).
#include <QString>
#include <vector>

#include "engine/object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace veska {

class LanguageSelectController : public engine::Behaviour {
public:
    struct LanguageButton {
        QString language;  // the table name ("Spanish(Spain)")
        engine::GameObject* object = nullptr;
        engine::Text* caption = nullptr;
    };
    std::vector<LanguageButton> buttons;
    // The grid the buttons are laid out in (reference px).
    int columns = 5;
    float cellWidth = 300, cellHeight = 116, spacingX = 28, spacingY = 30;

    void Start() override;
    // Lays the remaining buttons out row by row, centred.
    void Layout();
    static void SelectLanguage(const QString& language);
    // Where SelectLanguage goes next.
    static QString NextScreen();
};

}  // namespace veska
