#pragma once
// Pieces of the Trails tutorial screen: the per-language node letters on its pictures, and a row
// of labelled nodes.
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "engine/object.h"

namespace engine {
class Text;
}

namespace veska {

// Puts the interface language's node letters (and, for Arabic, its digits) on the tutorial's
// pictures. Korean, Chinese, Japanese and Arabic only; every other language keeps the designed
// A..I and 1..9.
class TMTTutorialSetup : public engine::Behaviour {
public:
    // The texts that show letter A, B, ... I (groups a to i) and number 1 .. 9 (one to nine).
    std::vector<engine::Text*> a, b, c, d, e, f, g, h, i;
    std::vector<engine::Text*> one, two, three, four, five, six, seven, eight, nine;

    void Start() override { Apply(); }
    // Applies the current interface language.
    void Apply();
    void Apply(const QString& language);

    std::array<std::vector<engine::Text*>*, 9> letterGroups() { return {&a, &b, &c, &d, &e, &f, &g, &h, &i}; }
    std::array<std::vector<engine::Text*>*, 9> numberGroups() {
        return {&one, &two, &three, &four, &five, &six, &seven, &eight, &nine};
    }
};

// A row of labelled pieces, one per character of `elements`, spread evenly across `width`
// units and centred on this object; kept in step every frame.
class Distribute : public engine::Behaviour {
public:
    QString elements = QStringLiteral("ABCDEF");
    float width = 5.15f;
    // Builds one piece under the given parent; a Trails node when not set.
    std::function<engine::GameObject*(engine::GameObject* parent)> templatePiece;

    void Update() override;
    // Re-creates the pieces when they no longer match `elements`, then re-positions them.
    void Layout();
    std::vector<engine::GameObject*> pieces() const;
};

}  // namespace veska
