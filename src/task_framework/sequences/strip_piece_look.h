#pragma once
// How a Code Breaker strip piece looks after it is labelled: the digit strip shows its digit as
// text, the answer strip an empty slot. Whoever knows disc pieces applies it (the disc piece's
// controller); unset optionals stay as they are.
#include <QString>
#include <optional>

namespace veska {

struct StripPieceLook {
    int game = 3;                       // GAME: Code Breaker styling
    std::optional<bool> text;           // TEXT: show the number text instead of a symbol
    std::optional<QString> label;       // the piece's text
    std::optional<int> placeholder;     // PLACEHOLDER
    std::optional<int> symbol;          // SYMBOL (0 = none)
    std::optional<bool> symbolVisible;  // the symbol child
    std::optional<bool> overlayVisible; // the overlay child
    bool colliderEnabled = false;       // only the answer buttons take pointer hits
    bool wanderer = true;               // drifts around its slot
};

// Upper strip: GAME 3, TEXT on, the digit as text.
StripPieceLook DigitPieceLook(const QString& id);
// Lower strip: GAME 3, PLACEHOLDER 1 (empty), symbol hidden, overlay shown, SYMBOL 0.
StripPieceLook AnswerSlotLook(const QString& id);

}  // namespace veska
