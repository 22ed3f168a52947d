#pragma once
// The task pieces as assets: their animator controllers (defined once in code, shared by every
// piece of a kind) and the disc piece's object tree and look.
#include <QColor>
#include <memory>

#include "engine/animator.h"
#include "engine/object.h"
#include "storage/task_identity.h"
#include <QVector2D>

namespace veska {

struct StripPieceLook;

// The house colours; the task accents come from the task identities.
struct Palette {
    static QColor Accent(Games game) { return QColor(QRgb(Identity(game).accent)); }
    static inline const QColor background{0x0b, 0x1a, 0x33};
    static inline const QColor ink{0x0b, 0x1a, 0x33};
    static inline const QColor disc{0xf2, 0xf5, 0xfa};
    static inline const QColor slot{0x1c, 0x2f, 0x52};
    static inline const QColor error{0xe5, 0x48, 0x4d};
    static inline const QColor good{0x3c, 0xc4, 0x7c};
    static inline const QColor spotter = Accent(Games::CRT);
    static inline const QColor symbolCheck = Accent(Games::NBack);
    static inline const QColor codeBreaker = Accent(Games::DSST);
    static inline const QColor trails = Accent(Games::TMT);
    static inline const QColor questionnaire = Accent(Games::Questionnaire);
    // By a piece's GAME parameter: 1 Spotter, 2 Symbol Check, 3 Code Breaker, 4 Trails.
    static QColor ForGame(int game);
};

struct PieceControllers {
    // Disc pieces: Base 0, Error 1, Pulse 2, Placeholder 3, USHER 4 ("USHER.USHER_DONE" etc.).
    static std::shared_ptr<const engine::AnimatorController> Disc();
    // Spotter's buttons, arrows and divider: Base 0 with a HIGHLIGHT press pulse, USHER 1.
    static std::shared_ptr<const engine::AnimatorController> Usher();
};

// Shows a piece's usher and press animation: scales and fades its object around a base scale.
// Used by pieces that are not discs (Spotter's buttons, arrows and divider line).
class UsherLook : public engine::Behaviour {
public:
    engine::Animator* anim = nullptr;
    QVector2D baseScale{1, 1};
    void Awake() override;
    void LateUpdate() override;
};

// Builds one disc piece under `parent`: the controller, its animator, a circle collider, a
// kinematic body and the children "DropShadow", "Circle", "Symbol", "Text", "Overlay".
engine::GameObject* CreateDiscPiece(engine::GameObject* parent, const QString& name = "DiscNode");

// Applies a strip look (Code Breaker's strips) to a disc piece.
void ApplyStripLook(engine::GameObject* piece, const StripPieceLook& look);

}  // namespace veska
