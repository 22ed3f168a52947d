#pragma once
// Pictures for the tutorial slides, built from the tasks' own pieces (disc pieces with their
// animators and looks, Spotter's buttons and arrows) so a slide shows exactly what the task will
// show. Pieces sit in a "world" inside a picture frame, where one task unit is a given number of
// reference pixels, and live there like in the task: they animate while their slide is shown.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QVector2D>

#include "engine/object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace veska::tutorial {

struct Picture {
    engine::GameObject* frame = nullptr;  // the rounded panel (a rect in the slide)
    engine::GameObject* world = nullptr;  // task units; origin at the frame's centre
    float unit = 100;                     // reference pixels per task unit
};

// A picture frame of `size` at `pos` (reference px, from the slide's centre).
Picture Frame(engine::GameObject* slide, const QString& name, QVector2D pos, QVector2D size, float unit);

// ---- task pieces (positions in task units) ----
// A Spotter answer button, as in the task: a slot disc with the task's outline and an arrow.
engine::GameObject* SpotterButton(engine::GameObject* world, const QString& name, bool left, QPointF at, float diameter = 2.0f);
// The arrow a Spotter trial shows.
engine::GameObject* SpotterArrow(engine::GameObject* world, const QString& name, bool pointsLeft, QPointF at, float size = 2.2f);
engine::GameObject* SpotterDivider(engine::GameObject* world, float height);

// A disc piece showing a symbol (1..6) in a task's colours (GAME 1..4) and size (SIZE 0..3).
engine::GameObject* SymbolDisc(engine::GameObject* world, const QString& name, int game, int symbol, QPointF at, int size = 3);
// A disc piece showing a label (Code Breaker digits, Trails letters and numbers).
engine::GameObject* LabelDisc(engine::GameObject* world, const QString& name, int game, const QString& label, QPointF at,
                              int size = 3);
// Sets a disc piece's placeholder look (1 empty, 2 next, 4 covered, 5 covered and asked about).
void SetPlaceholder(engine::GameObject* disc, int placeholder);
// The piece's highlight ring (the current or last visited piece).
void SetHighlight(engine::GameObject* disc, bool on, bool last = false);

// ---- hints drawn over the pieces ----
// A fingertip on a touch screen: a soft spot with a ring that pulses.
engine::GameObject* TapHint(engine::GameObject* world, const QString& name, QPointF at, float diameter);
// A mouse pointer with its tip at `at`.
engine::GameObject* MousePointer(engine::GameObject* world, const QString& name, QPointF at, float height);
// A keyboard key with a letter or an arrow ("art/arrow_left.svg"); `lit` in the accent colour.
engine::GameObject* Keycap(engine::GameObject* world, const QString& name, const QString& labelOrArt, QPointF at, float size,
                           QColor accent, bool lit);
// A ring around a spot that pulses (what to look at).
engine::GameObject* PulseRing(engine::GameObject* world, const QString& name, QPointF at, QVector2D size, QColor color,
                              float width, bool round);
// A straight stroke from a to b (Trails' path).
engine::GameObject* Stroke(engine::GameObject* world, const QString& name, QPointF a, QPointF b, float width, QColor color);
// A plain rectangle (highlights, dimming, answer areas).
engine::Image* Box(engine::GameObject* world, const QString& name, QPointF at, QVector2D size, QColor color, float corner = 0);
// A text in task units.
engine::Text* UnitText(engine::GameObject* world, const QString& name, const QString& text, QPointF at, QVector2D size,
                       float fontPx, QColor color, bool bold = true);

// Scales and fades its object in a steady pulse (hints that draw the eye).
class Pulse : public engine::Behaviour {
public:
    float period = 1.4f;
    float scaleFrom = 1.0f, scaleTo = 1.15f;
    float alphaFrom = 1.0f, alphaTo = 0.45f;
    void LateUpdate() override;
};

}  // namespace veska::tutorial
