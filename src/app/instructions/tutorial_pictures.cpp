#include "app/instructions/tutorial_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/ui/ui_kit.h"
#include "engine/animator.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"

namespace veska::tutorial {

using engine::GameObject;

namespace {

// Reference pixels per unit at `g`: the scales from it up to the picture frame.
float unitOf(const GameObject* g) {
    // Multiplies the x scales only, so scales are expected to be uniform. The climb stops at the
    // first object with a rect, whose own scale is left out. A zero or negative product becomes 1,
    // which lets UnitText divide by the result.
    float u = 1;
    for (; g && !g->hasRect(); g = g->parent()) u *= g->localScale().x();
    return u > 0 ? u : 1.0f;
}

// A piece that carries the usher animator: settled at once, as a piece that skipped its intro.
GameObject* usherPiece(GameObject* parent, const QString& name, QPointF at) {
    GameObject* g = parent->CreateChild(name);
    g->setLocalPosition(float(at.x()), float(at.y()), 0);
    auto* anim = g->AddComponent<engine::Animator>(PieceControllers::Usher());
    anim->SetTrigger(AnimatorHashes::USHER_DONE);
    g->AddComponent<UsherLook>();
    return g;
}

// The size is in the parent's units. Raycasts are turned off here so that no builder has to
// remember it for its images.
engine::Image* child(GameObject* parent, const QString& name, QVector2D size) {
    GameObject* g = parent->CreateChild(name);
    g->setSizeDelta(size);
    auto* img = g->AddComponent<engine::Image>();
    img->raycastTarget = false;
    return img;
}

// The arrow pointer, drawn once: white with a dark edge, tip at the top left.
std::shared_ptr<engine::Sprite> pointerSprite() {
    // The static is filled on the first call, and later calls share the same sprite.
    static std::shared_ptr<engine::Sprite> s = [] {
        QImage img(96, 144, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The tip is at pixel (8, 6) of a 96 by 144 image. MousePointer repeats these numbers to
        // place the tip, so change both together.
        path.moveTo(8, 6);
        path.lineTo(8, 112);
        path.lineTo(34, 88);
        path.lineTo(52, 132);
        path.lineTo(70, 124);
        path.lineTo(52, 82);
        path.lineTo(86, 80);
        path.closeSubpath();
        p.setPen(QPen(QColor(0x0b, 0x1a, 0x33), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(path);
        // Painting has to finish before the image is handed on to become a sprite.
        p.end();
        return engine::Sprite::FromImage(img, "pointer");
    }();
    return s;
}

}  // namespace

Picture Frame(GameObject* slide, const QString& name, QVector2D pos, QVector2D size, float unit) {
    Picture p;
    engine::Image* panel = ui::Panel(slide, name, {0.5f, 0.5f}, pos, size, QColor(0x08, 0x14, 0x29), 32);
    panel->outlineColor = QColor(255, 255, 255, 22);
    panel->outlineWidth = 2;
    panel->raycastTarget = false;
    p.frame = panel->gameObject();
    p.world = p.frame->CreateChild("World");
    // From here down one task unit is `unit` reference pixels: at 100, a disc 0.5 wide covers 50
    // pixels of the frame.
    p.world->setLocalScale(unit);
    p.unit = unit;
    return p;
}

GameObject* SpotterButton(GameObject* world, const QString& name, bool left, QPointF at, float diameter) {
    GameObject* b = usherPiece(world, name, at);
    engine::Image* disc = child(b, "Disc", {diameter, diameter});
    disc->circle = true;
    disc->color = Palette::slot;
    disc->outlineColor = Palette::spotter;
    // A fixed width in task units, so it does not grow with the diameter.
    disc->outlineWidth = 0.09f;
    disc->shadowColor = QColor(0, 0, 0, 90);
    engine::Image* arrow = child(b, "Arrow", {diameter * 0.55f, diameter * 0.55f});
    arrow->setSprite(engine::Sprite::Load(left ? "art/arrow_left.svg" : "art/arrow_right.svg"));
    arrow->preserveAspect = true;
    return b;
}

GameObject* SpotterArrow(GameObject* world, const QString& name, bool pointsLeft, QPointF at, float size) {
    GameObject* g = usherPiece(world, name, at);
    engine::Image* img = child(g, "Picture", {size, size});
    img->setSprite(engine::Sprite::Load(pointsLeft ? "art/arrow_left.svg" : "art/arrow_right.svg"));
    img->preserveAspect = true;
    return g;
}

GameObject* SpotterDivider(GameObject* world, float height) {
    GameObject* g = usherPiece(world, "DividerLine", {0, 0});
    engine::Image* line = child(g, "Line", {0.05f, height});
    line->color = QColor(255, 255, 255, 60);
    // Half the line's width of 0.05, which rounds its ends fully.
    line->cornerRadius = 0.025f;
    return g;
}

GameObject* SymbolDisc(GameObject* world, const QString& name, int game, int symbol, QPointF at, int size) {
    GameObject* d = CreateDiscPiece(world, name);
    d->setLocalPosition(float(at.x()), float(at.y()), 0);
    // CreateDiscPiece must supply both the controller and the animator, as they are used directly;
    // only the collider may be absent.
    auto* node = d->GetComponent<DiscNodeController>();
    node->SetupAsSymbol(QString::number(symbol));
    auto* anim = d->GetComponent<engine::Animator>();
    anim->SetInteger(AnimatorHashes::GAME, game);
    anim->SetInteger(AnimatorHashes::SIZE, size);
    anim->SetInteger(AnimatorHashes::SYMBOL, symbol);
    if (auto* col = d->GetComponent<engine::Collider2D>()) col->enabled = false;
    node->SkipIntro();
    return d;
}

GameObject* LabelDisc(GameObject* world, const QString& name, int game, const QString& label, QPointF at, int size) {
    GameObject* d = CreateDiscPiece(world, name);
    d->setLocalPosition(float(at.x()), float(at.y()), 0);
    auto* node = d->GetComponent<DiscNodeController>();
    node->SetupAsText(label);
    auto* anim = d->GetComponent<engine::Animator>();
    anim->SetInteger(AnimatorHashes::GAME, game);
    anim->SetInteger(AnimatorHashes::SIZE, size);
    // Takes the place of the SYMBOL integer that SymbolDisc sets.
    anim->SetBool(AnimatorHashes::TEXT, true);
    if (node->refTextMesh) {
        node->refTextMesh->setText(label);
        node->refTextMesh->color = Palette::ink;
    }
    if (auto* col = d->GetComponent<engine::Collider2D>()) col->enabled = false;
    node->SkipIntro();
    return d;
}

void SetPlaceholder(GameObject* disc, int placeholder) {
    if (auto* anim = disc->GetComponent<engine::Animator>()) anim->SetInteger(AnimatorHashes::PLACEHOLDER, placeholder);
}

void SetHighlight(GameObject* disc, bool on, bool last) {
    auto* node = disc->GetComponent<DiscNodeController>();
    if (!node) return;
    // Turning off clears both flags, so the caller need not know which highlight was on, and
    // `last` is ignored.
    if (!on) {
        if (auto* anim = disc->GetComponent<engine::Animator>()) {
            anim->SetBool(AnimatorHashes::HIGHLIGHT, false);
            anim->SetBool(AnimatorHashes::HIGHLIGHT_LAST, false);
        }
    } else if (last) {
        node->HighlightLast();
    } else {
        node->Highlight();
    }
}

GameObject* TapHint(GameObject* world, const QString& name, QPointF at, float diameter) {
    GameObject* g = world->CreateChild(name);
    g->setLocalPosition(float(at.x()), float(at.y()), -1);
    g->setSortingOrder(20);
    engine::Image* spot = child(g, "Spot", {diameter * 0.42f, diameter * 0.42f});
    spot->circle = true;
    spot->color = QColor(255, 255, 255, 95);
    // The ring gets its own object because Pulse scales and fades whatever it sits on; the spot
    // stays outside it and keeps steady.
    GameObject* ringObj = g->CreateChild("Ring");
    engine::Image* ring = child(ringObj, "Circle", {diameter, diameter});
    ring->circle = true;
    ring->color = Qt::transparent;
    ring->outlineColor = QColor(255, 255, 255, 220);
    ring->outlineWidth = diameter * 0.05f;
    auto* pulse = ringObj->AddComponent<Pulse>();
    pulse->scaleFrom = 0.8f;
    pulse->scaleTo = 1.15f;
    pulse->alphaFrom = 1.0f;
    pulse->alphaTo = 0.2f;
    return g;
}

GameObject* MousePointer(GameObject* world, const QString& name, QPointF at, float height) {
    GameObject* g = world->CreateChild(name);
    // The sprite's tip sits at its top-left corner.
    const float w = height * 96.0f / 144.0f;
    // Shifts the image's centre so that the drawn tip, not the image corner, lands on `at`. With
    // height 1.44 the width is 0.96, and the centre moves right by 0.48 - 0.08 = 0.40 and down by
    // 0.72 - 0.06 = 0.66.
    g->setLocalPosition(float(at.x()) + w * 0.5f - w * 8 / 96, float(at.y()) - height * 0.5f + height * 6 / 144, -1);
    g->setSortingOrder(21);
    engine::Image* img = child(g, "Pointer", {w, height});
    img->setSprite(pointerSprite());
    img->shadowColor = QColor(0, 0, 0, 90);
    return g;
}

GameObject* Keycap(GameObject* world, const QString& name, const QString& labelOrArt, QPointF at, float size, QColor accent,
                   bool lit) {
    GameObject* g = world->CreateChild(name);
    g->setLocalPosition(float(at.x()), float(at.y()), 0);
    engine::Image* base = child(g, "Base", {size, size * 0.94f});
    base->cornerRadius = size * 0.16f;
    base->color = QColor(0x05, 0x0d, 0x1c);
    // Lowering the base leaves a rim below the cap. At size 1 the base reaches down to -0.53 and
    // the cap to -0.45, so 0.08 shows as the key's side.
    base->gameObject()->setLocalPosition(0, -size * 0.06f, 0);
    engine::Image* cap = child(g, "Cap", {size, size * 0.9f});
    cap->cornerRadius = size * 0.16f;
    cap->color = lit ? accent : QColor(0xdc, 0xe4, 0xf0);
    const QColor ink = Palette::ink;
    // The prefix alone decides between picture and text, so a label starting with "art/" is loaded
    // as a sprite.
    if (labelOrArt.startsWith("art/")) {
        engine::Image* icon = child(g, "Icon", {size * 0.5f, size * 0.5f});
        icon->setSprite(engine::Sprite::Load(labelOrArt));
        icon->preserveAspect = true;
        icon->color = ink;
    } else {
        // The font size is wanted in reference pixels: a key of size 0.8 in a world scaled by 100
        // gets 40.
        UnitText(g, "Label", labelOrArt, {0, 0}, {size, size * 0.8f}, size * 0.5f * unitOf(world), ink);
    }
    // The fade ends at full opacity; the other Pulse settings keep their defaults.
    if (lit) g->AddComponent<Pulse>()->alphaTo = 1.0f;
    return g;
}

GameObject* PulseRing(GameObject* world, const QString& name, QPointF at, QVector2D size, QColor color, float width, bool round) {
    GameObject* g = world->CreateChild(name);
    g->setLocalPosition(float(at.x()), float(at.y()), 0);
    g->setSortingOrder(10);
    engine::Image* ring = child(g, "Ring", size);
    ring->color = Qt::transparent;
    ring->outlineColor = color;
    ring->outlineWidth = width;
    ring->circle = round;
    // A ring that is not round gets corners of a fifth of its shorter side: 0.2 for a size of 2 by
    // 1.
    ring->cornerRadius = round ? 0 : std::min(size.x(), size.y()) * 0.2f;
    auto* pulse = g->AddComponent<Pulse>();
    pulse->scaleFrom = 1.0f;
    pulse->scaleTo = 1.06f;
    pulse->alphaFrom = 1.0f;
    pulse->alphaTo = 0.5f;
    return g;
}

GameObject* Stroke(GameObject* world, const QString& name, QPointF a, QPointF b, float width, QColor color) {
    const QPointF d = b - a;
    const float len = float(std::hypot(d.x(), d.y()));
    // The extra width adds half a width beyond each point, so the round ends are centred on a and
    // b. From (0, 0) to (3, 4) with width 1, the bar is 6 long, centred at (1.5, 2) and turned
    // about 53 degrees. Equal points give a round dot.
    engine::Image* img = child(world, name, {len + width, width});
    img->cornerRadius = width / 2;
    img->color = color;
    GameObject* g = img->gameObject();
    const QPointF mid = (a + b) / 2;
    g->setLocalPosition(float(mid.x()), float(mid.y()), 0);
    g->setLocalRotation(float(std::atan2(d.y(), d.x()) * 180.0 / M_PI));
    g->setSortingOrder(-5);  // under the pieces it joins
    return g;
}

engine::Image* Box(GameObject* world, const QString& name, QPointF at, QVector2D size, QColor color, float corner) {
    engine::Image* img = child(world, name, size);
    img->gameObject()->setLocalPosition(float(at.x()), float(at.y()), 0);
    img->color = color;
    img->cornerRadius = corner;
    return img;
}

engine::Text* UnitText(GameObject* world, const QString& name, const QString& text, QPointF at, QVector2D size, float fontPx,
                       QColor color, bool bold) {
    // Laid out in reference pixels, like every other text, then scaled back into task units.
    const float unit = unitOf(world);
    GameObject* g = world->CreateChild(name);
    g->setLocalPosition(float(at.x()), float(at.y()), 0);
    g->setLocalScale(1.0f / unit);
    // Enlarging the rect cancels the shrink above: at 100 pixels per unit, a 2 by 0.5 box is laid
    // out as 200 by 50 and still covers 2 by 0.5 units. The font size is not multiplied, so
    // callers pass it in pixels.
    g->setSizeDelta(size * unit);
    auto* t = g->AddComponent<engine::Text>();
    t->setText(text);
    t->setFontSize(fontPx);
    t->setBold(bold);
    t->setWrap(false);
    t->color = color;
    return t;
}

// The phase comes from the shared clock and not from a start time, so pulses with equal periods
// move in step. The period must not be zero, as it is a divisor.
void Pulse::LateUpdate() {
    const double phase = std::fmod(engine::Time::unscaledTime, double(period)) / double(period);
    const float u = float(0.5 - 0.5 * std::cos(phase * 2 * M_PI));  // 0 → 1 → 0
    // Scale and opacity are overwritten on each call, so values set elsewhere on this object do
    // not last. A quarter of the way through the period u is 0.5, which gives TapHint's ring a
    // scale of 0.975 and an opacity of 0.6.
    gameObject()->setLocalScale(scaleFrom + (scaleTo - scaleFrom) * u);
    gameObject()->setOpacity(alphaFrom + (alphaTo - alphaFrom) * u);
}

}  // namespace veska::tutorial
