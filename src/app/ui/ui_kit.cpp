#include "app/ui/ui_kit.h"

namespace veska::ui {

engine::GameObject* Stretch(engine::GameObject* parent, const QString& name) {
    engine::GameObject* g = parent->CreateChild(name);
    g->stretchToParent();
    return g;
}

engine::GameObject* Rect(engine::GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos, QVector2D size) {
    engine::GameObject* g = parent->CreateChild(name);
    g->setRect(anchor, pos, size);
    return g;
}

engine::Text* Label(engine::GameObject* parent, const QString& name, const QString& text, QVector2D anchor, QVector2D pos,
                    QVector2D size, float fontSize, int align, QColor color, bool bold) {
    engine::GameObject* g = Rect(parent, name, anchor, pos, size);
    auto* t = g->AddComponent<engine::Text>();
    t->setText(text);
    t->setFontSize(fontSize);
    t->setAlignment(align);
    t->color = color;
    t->setBold(bold);
    // The second argument is the smallest size allowed: a label of size 44 can shrink to 17.6.
    t->setBestFit(true, fontSize * 0.4f);
    return t;
}

engine::Image* Panel(engine::GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos, QVector2D size,
                     QColor color, float corner) {
    engine::GameObject* g = Rect(parent, name, anchor, pos, size);
    auto* img = g->AddComponent<engine::Image>();
    img->color = color;
    img->cornerRadius = corner;
    return img;
}

ButtonParts MakeButton(engine::GameObject* parent, const QString& name, const QString& caption, QVector2D anchor, QVector2D pos,
                       QVector2D size, std::function<void()> onClick, QColor color, float fontSize) {
    ButtonParts b;
    // The radius is 36 unless half the height is less: a button 112 high gets 36, one 60 high gets
    // 30 and so fully rounded ends.
    b.background = Panel(parent, name, anchor, pos, size, color, std::min(Style::corner * 1.5f, size.y() / 2));
    b.background->shadowColor = QColor(0, 0, 0, 70);
    b.object = b.background->gameObject();
    b.button = b.object->AddComponent<engine::Button>();
    b.button->targetGraphic = b.background;
    // An empty function is not registered, since calling one would throw.
    if (onClick) b.button->AddListener(std::move(onClick));
    // The caption rect is 40 narrower and 16 lower than the button: 540 by 112 leaves 500 by 96.
    // With wrapping off, a long caption shrinks on one line.
    b.label = Label(b.object, "Text", caption, {0.5f, 0.5f}, {0, 0}, {size.x() - 40, size.y() - 16}, fontSize,
                    engine::Text::HCenter | engine::Text::VCenter, Style::text, true);
    b.label->setWrap(false);
    return b;
}

ButtonParts IconButton(engine::GameObject* parent, const QString& name, const QString& art, QVector2D anchor, QVector2D pos,
                       float diameter, std::function<void()> onClick, QColor color) {
    // The label stays null for an icon button, so callers must not use it.
    ButtonParts b;
    engine::GameObject* g = Rect(parent, name, anchor, pos, {diameter, diameter});
    b.object = g;
    b.background = g->AddComponent<engine::Image>();
    b.background->circle = true;
    b.background->color = color;
    b.button = g->AddComponent<engine::Button>();
    b.button->targetGraphic = b.background;
    if (onClick) b.button->AddListener(std::move(onClick));
    // A centred square of half the diameter fits inside the circle, corners included: 96 gives an
    // icon of 48.
    engine::GameObject* icon = Rect(g, "Icon", {0.5f, 0.5f}, {0, 0}, {diameter * 0.5f, diameter * 0.5f});
    auto* img = icon->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/" + art));
    img->preserveAspect = true;
    // Leaves taps to the button's own circle behind the icon.
    img->raycastTarget = false;
    return b;
}

engine::Image* PopupBackdrop(engine::GameObject* parent) {
    engine::GameObject* dim = Stretch(parent, "Backdrop");
    auto* img = dim->AddComponent<engine::Image>();
    img->color = QColor(4, 10, 22, 190);
    return img;
}

engine::Image* PopupPanel(engine::GameObject* parent, const QString& name, QVector2D size) {
    engine::Image* body = Panel(parent, name, {0.5f, 0.5f}, {0, 0}, size, Style::panelLight, 36);
    body->shadowColor = QColor(0, 0, 0, 110);
    return body;
}

ButtonParts PopupCloseIcon(engine::GameObject* panel, std::function<void()> onClick) {
    return IconButton(panel, "Close", "close.svg", {1, 1}, {-56, -56}, 88, std::move(onClick));
}

}  // namespace veska::ui
