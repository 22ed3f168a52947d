#include "task_framework/sequences/strip_piece_look.h"

namespace veska {

StripPieceLook DigitPieceLook(const QString& id) {
    StripPieceLook look;
    look.text = true;
    look.label = id;
    return look;
}

StripPieceLook AnswerSlotLook(const QString&) {
    StripPieceLook look;
    look.placeholder = 1;  // EMPTY
    look.symbolVisible = false;
    look.overlayVisible = true;
    look.symbol = 0;
    return look;
}

}  // namespace veska
