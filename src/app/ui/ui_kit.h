#pragma once
// The app's look in a few builders, so every screen shares one style: deep navy, white text, a
// task accent, large rounded touch targets (at least 96 reference pixels high for primary
// actions, never under 48).
#include <QColor>
#include <QString>
#include <QVector2D>
#include <functional>

#include "engine/object.h"
#include "engine/ui.h"

namespace veska::ui {

struct Style {
    static inline const QColor background{0x0b, 0x1a, 0x33};
    static inline const QColor panel{0x13, 0x26, 0x45};
    static inline const QColor panelLight{0x1c, 0x33, 0x5a};
    static inline const QColor text{0xff, 0xff, 0xff};
    static inline const QColor textDim{0xb8, 0xc7, 0xe0};
    static inline const QColor primary{0x3d, 0x8b, 0xf2};
    static inline const QColor danger{0xe5, 0x48, 0x4d};
    static constexpr float corner = 24;
};

// A full-screen child (anchors 0..1) of `parent`.
engine::GameObject* Stretch(engine::GameObject* parent, const QString& name);
// A child rect anchored at `anchor` (0..1 of the parent), at `pos`, of `size` (reference px).
engine::GameObject* Rect(engine::GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos, QVector2D size);

// A label. Best fit shrinks it to fit its rect, down to 40 % of its size.
engine::Text* Label(engine::GameObject* parent, const QString& name, const QString& text, QVector2D anchor,
                    QVector2D pos, QVector2D size, float fontSize, int align = engine::Text::HCenter | engine::Text::VCenter,
                    QColor color = Style::text, bool bold = false);

// A filled rounded rectangle.
engine::Image* Panel(engine::GameObject* parent, const QString& name, QVector2D anchor, QVector2D pos, QVector2D size,
                     QColor color = Style::panel, float corner = Style::corner);

struct ButtonParts {
    engine::GameObject* object = nullptr;
    engine::Button* button = nullptr;
    engine::Image* background = nullptr;
    engine::Text* label = nullptr;
};

// A rounded button with a caption; `onClick` is added as its listener.
ButtonParts MakeButton(engine::GameObject* parent, const QString& name, const QString& caption, QVector2D anchor,
                       QVector2D pos, QVector2D size, std::function<void()> onClick, QColor color = Style::primary,
                       float fontSize = 40);
// A round icon button (an SVG from the art folder).
ButtonParts IconButton(engine::GameObject* parent, const QString& name, const QString& art, QVector2D anchor, QVector2D pos,
                       float diameter, std::function<void()> onClick, QColor color = QColor(255, 255, 255, 28));

// The one look of every popup: a backdrop that dims the screen (and takes its taps) and the
// panel over it, with the close icon in its top corner where the popup can be closed.
engine::Image* PopupBackdrop(engine::GameObject* parent);
engine::Image* PopupPanel(engine::GameObject* parent, const QString& name, QVector2D size);
ButtonParts PopupCloseIcon(engine::GameObject* panel, std::function<void()> onClick);

}  // namespace veska::ui
