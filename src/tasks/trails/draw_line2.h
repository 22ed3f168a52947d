#pragma once
// The surface the Trails path is painted on. A stroke is laid down as small brush sprites, one
// per screen pixel along a Bresenham line between successive pointer positions; the live brush
// sprites are stamped into a screen-sized image from time to time and go back to a pool, so the
// number of objects in the scene stays bounded however long the path gets. One undo snapshot
// lets an interrupted segment be erased.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <vector>

#include "engine/camera.h"
#include "engine/object.h"

namespace veska {

class DrawLine2 : public engine::Behaviour {
public:
    // -- scene-set --
    engine::Camera* refCamera = nullptr;  // the main camera (screen ↔ world)
    QColor brushColor{0x3c, 0xc4, 0x7c};
    float brushSize = 0.14f;              // brush diameter in world units

    static constexpr int kPoolCapacity = 200;
    static constexpr int kDumpThreshold = 150;
    // Layer of the brush sprites.
    static constexpr int kDrawingHiddenLayer = 9;

    // -- drawing --
    void StartDrawing(QPointF worldPos);
    void UpdateDrawing(QPointF worldPos);
    // At the end of this frame: dump the brush sprites, then keep the surface as the snapshot.
    void SaveUndo();
    // At the end of this frame: put the snapshot back and drop every live brush sprite.
    void Undo();
    // At once: drop every live brush sprite and wipe the surface.
    void Clear();

    // The pixels one UpdateDrawing step places brush sprites on, from `from` towards `to` (both
    // already whole pixels); the end pixel itself is left to the next step.
    static std::vector<QPoint> BresenhamSteps(QPoint from, QPoint to);

    // -- state (read by tests and the benchmark) --
    const QImage& surface() const { return surface_; }
    const QImage& undoImage() const { return undo_; }
    // The surface with the live brush sprites stamped on, as the screen shows it.
    QImage composed() const;
    int spriteCounter = 0;
    int liveSprites() const { return int(live_.size()); }
    int pooledSprites() const { return int(pool_.size()); }
    int dumps() const { return dumps_; }
    QPointF p1, p2;                       // previous and current pointer, screen pixels
    engine::GameObject* brushSpriteHolder = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Stamps the live brush sprites into the surface and releases them; once per frame at most.
    void Dump();

private:
    engine::Camera* camera() const;
    void buildSurface();
    // Keeps the surface in step with the screen size (a resized window).
    void fitScreen();
    void placeBrush(QPointF worldPos);
    void placeBrushAtPixel(QPoint pixel);
    void releaseBrushes();
    void stamp(QImage& into, const std::vector<engine::GameObject*>& brushes) const;
    QPointF surfacePixel(QPointF world) const;
    engine::GameObject* newBrush();
    engine::Routine dumpWhenFull();
    engine::Routine atEndOfFrame(bool saveUndo);
    engine::Routine blankSnapshot();

    QImage surface_, undo_, brushStamp_;
    QColor clearColor_;
    QRectF worldRect_;  // the part of the world the surface covers
    QSize screen_;
    std::vector<engine::GameObject*> pool_;  // a stack of inactive brush sprites
    std::vector<engine::GameObject*> live_;
    long long lastReadFrame_ = -1;
    int dumps_ = 0;
    bool built_ = false;
    friend class DrawingSurfaceView;
};

// Draws the surface image over the part of the world it covers (behind the nodes).
class DrawingSurfaceView : public engine::Component {
public:
    DrawLine2* line = nullptr;
    bool draws() const override { return line != nullptr; }
    QRectF bounds() const override;
    void paint(QPainter* p) override;
};

}  // namespace veska
