#include "tasks/trails/tmt_node.h"

#include <cmath>

#include "engine/physics.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"
#include "tasks/trails/trails_layouts.h"

namespace veska {

namespace {

// Blends each channel linearly, alpha included. The clamp keeps a curve that overshoots 0..1 from
// producing channels QColor would reject. From red 0.2 to 0.6 with t = 0.25 the result is 0.3.
QColor mix(const QColor& a, const QColor& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

constexpr int kCovered = int(DiscNodeController::PlaceHolderStates::TBTQUESTION);
constexpr int kHidden = int(DiscNodeController::PlaceHolderStates::TMTHIDDEN);

}  // namespace

void TMTNodeLook::LateUpdate() {
    if (!anim || !circle || !label) return;
    using H = AnimatorHashes;
    const int placeholder = anim->GetInteger(H::PLACEHOLDER);
    const bool onPath = anim->GetBool(H::HIGHLIGHT);
    const bool last = anim->GetBool(H::HIGHLIGHT_LAST);
    const bool faded = anim->GetBool(H::HIGHLIGHT_FADED);
    const float error = anim->Sample("error", 0);

    gameObject()->setLocalScale(anim->Sample("usherScale", 1) * anim->Sample("pulse", 1));
    float alpha = anim->Sample("usherAlpha", 1);
    // Hidden beats the sampled alpha, and fading only scales what is left: a sample of 0.5 fades
    // to 0.2, while a hidden node stays at 0.
    if (placeholder == kHidden) alpha = 0;
    if (faded) alpha *= 0.4f;
    gameObject()->setOpacity(alpha);

    const bool covered = placeholder == kCovered;
    // Covered wins over the path flags. A path node and the last node share one fill, so only the
    // ring tells them apart.
    QColor fill = covered ? Palette::slot : (onPath || last) ? Palette::trails : Palette::disc;
    circle->color = mix(fill, Palette::error, error);
    circle->outlineColor = covered ? QColor(255, 255, 255, 90) : QColor(Qt::transparent);
    circle->outlineWidth = covered ? 0.04f : 0.0f;

    // The node to return to after an interruption breathes a white ring around it.
    if (ring) {
        // Faded through the tint: the ring is drawn once and only its opacity changes.
        QColor t = Qt::white;
        // The sine swings the alpha between 0.10 and 1.00, so it stays in range without a clamp.
        // The factor 5 gives one breath per 2π/5, about 1.26, of Time::time.
        t.setAlphaF(last ? float(0.55 + 0.45 * std::sin(engine::Time::time * 5.0)) : 0.0f);
        ring->tint = t;
    }

    QColor ink = Palette::ink;
    ink.setAlpha(label->color.alpha());
    label->color = ink;
    const bool showLabel = anim->GetBool(H::TEXT) && !covered;
    // Hiding goes through the object's opacity, which leaves the alpha in the label's colour
    // untouched; the label shows only when both allow it.
    label->gameObject()->setOpacity(showLabel ? 1.0f : 0.0f);
}

engine::GameObject* CreateTMTNode(engine::GameObject* parent, const QString& name) {
    engine::World* w = parent ? parent->world() : engine::World::current();
    engine::GameObject* root = w->Create(name, parent);
    auto* anim = root->AddComponent<engine::Animator>(PieceControllers::Disc());
    root->AddComponent<engine::CircleCollider2D>()->radius = trails::kDiscRadius;
    root->AddComponent<engine::Rigidbody2D>();

    const float d = 2 * trails::kDiscRadius;
    engine::GameObject* circleObj = root->CreateChild("Circle");
    circleObj->setSizeDelta(d, d);
    auto* circle = circleObj->AddComponent<engine::Image>();
    circle->circle = true;
    circle->color = Palette::disc;
    circle->shadowColor = QColor(0, 0, 0, 100);
    circle->raycastTarget = false;

    engine::GameObject* ringObj = root->CreateChild("Ring");
    ringObj->setSizeDelta(d * 1.28f, d * 1.28f);
    auto* ring = ringObj->AddComponent<engine::Image>();
    ring->circle = true;
    ring->color = Qt::transparent;
    ring->outlineColor = Qt::white;
    ring->outlineWidth = 0.06f;
    ring->tint = Qt::transparent;
    ring->raycastTarget = false;

    engine::GameObject* textObj = root->CreateChild("Text");
    textObj->setLocalScale(0.01f);  // text is laid out in pixels: 100 per unit
    // With a radius of 0.5, d is 1: the box is 100 by 100 pixels, which the 0.01 scale brings back
    // to the disc's width of 1 unit.
    textObj->setSizeDelta(d * 100, d * 100);
    auto* text = textObj->AddComponent<engine::Text>();
    text->setFontSize(54);
    text->setBold(true);
    text->setWrap(false);
    text->color = Palette::ink;
    text->raycastTarget = false;

    auto* node = root->AddComponent<DiscNodeController>();
    node->refTextMesh = text;
    node->Awake();  // fields were wired after creation: cache again

    auto* look = root->AddComponent<TMTNodeLook>();
    look->anim = anim;
    look->circle = circle;
    look->ring = ring;
    look->label = text;
    // Run once by hand so the node already matches its animator before the first frame. The
    // pointers have to be set by now, or the call returns without drawing.
    look->LateUpdate();
    return root;
}

}  // namespace veska
