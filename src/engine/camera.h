#pragma once
// Orthographic cameras. The main camera's projection is the transform of the world root item;
// other cameras render their layers into an image on demand (graph pictures, report images).
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>

#include "engine/object.h"

namespace engine {

class Camera : public Behaviour {
public:
    float orthographicSize = 5;  // half the view height in world units
    // The half width a scene was laid out for (0: none). When the window narrows, the view grows
    // taller so that width stays in view: a task laid out once stays whole on screen.
    float keepHalfWidth = 0;
    QColor backgroundColor{0x0b, 0x1a, 0x33};
    unsigned cullingMask = ~0u;  // bit per object layer
    bool isMain = false;
    float depth = 0;

    static Camera* main();
    void Awake() override;
    void OnDestroy() override;

    float aspect() const;
    // Screen pixels (origin bottom-left, y up) ↔ world.
    QPointF ScreenToWorldPoint(QPointF screen) const;
    QPointF WorldToScreenPoint(QPointF world) const;
    // Half height / width of the view in world units, as shown now.
    float viewHalfHeight() const;
    float halfWidth() const { return viewHalfHeight() * aspect(); }
    // Keeps today's view width from now on (see keepHalfWidth).
    void KeepViewWidth() { keepHalfWidth = halfWidth(); }

    // Renders the world objects of this camera's layers (no canvases) into a new image.
    QImage RenderToImage(QSize size, bool transparent = false) const;
    // The projection as a Qt transform from world to scene (y-down pixels) for a view size.
    QTransform projection(QSizeF viewPixels) const;

    // Makes this camera drive the world root (the main camera does this every render).
    void applyToWorldRoot() const;
};

class World;

// A scene's main camera: "Main Camera", tagged "MainCamera", ten units in front of the world,
// half a view height of 5.
Camera* CreateMainCamera(World& world, const QColor& background);

}  // namespace engine
