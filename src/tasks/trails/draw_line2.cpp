#include "tasks/trails/draw_line2.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "engine/object_item.h"

namespace veska {

namespace {

// Zero counts as positive. That does no harm in BresenhamSteps, where an axis without distance is
// never stepped.
int sign(int v) { return v < 0 ? -1 : 1; }

// Rounds down below zero too: -0.5 becomes pixel -1, where a plain cast would give 0.
QPoint floorPixel(QPointF p) { return QPoint(int(std::floor(p.x())), int(std::floor(p.y()))); }

// The snapshot and the undo copy a whole screen of pixels while the participant is drawing: into
// the image already there, so the frame does not wait on the kernel for fresh memory.
void copyPixels(const QImage& from, QImage& into) {
    if (into.size() != from.size() || into.format() != from.format() || into.bytesPerLine() != from.bytesPerLine()) {
        into = from.copy();
        return;
    }
    std::memcpy(into.bits(), from.constBits(), size_t(from.sizeInBytes()));
}

}  // namespace

// ---- the stroke ---------------------------------------------------------------------------

std::vector<QPoint> DrawLine2::BresenhamSteps(QPoint from, QPoint to) {
    // Returns the start pixel and the path up to, but not including, the end. From (0,0) to (4,2):
    // A = 8, B = 4, e starts at 0, and the result is (0,0), (1,1), (2,1), (3,2). If both ends are
    // the same pixel or neighbours, only the start comes back.
    int a = from.x(), b = from.y();
    const int c = to.x(), d = to.y();
    std::vector<QPoint> out;
    out.reserve(size_t(std::max(std::abs(c - a), std::abs(d - b))) + 1);
    out.emplace_back(a, b);
    const int dx = c - a, dy = d - b;
    const int sx = sign(dx), sy = sign(dy);
    const int A = 2 * std::abs(dx), B = 2 * std::abs(dy);
    if (B < A) {  // mostly horizontal
        int e = B - std::abs(dx);
        while (std::abs(a - c) > 1) {
            a += sx;
            if (e >= 0) b += sy;
            out.emplace_back(a, b);
            // e tracks the distance from the true line: each step adds B, and a sideways step
            // takes A off again. In the example it runs 0, -4, 0, -4.
            e = (e >= 0 ? e - A : e) + B;
        }
    } else {  // mostly vertical
        int e = A - std::abs(dy);
        while (std::abs(b - d) > 1) {
            if (e >= 0) a += sx;
            b += sy;
            out.emplace_back(a, b);
            e = (e >= 0 ? e - B : e) + A;
        }
    }
    return out;
}

void DrawLine2::StartDrawing(QPointF worldPos) {
    fitScreen();
    engine::Camera* cam = camera();
    p1 = cam ? cam->WorldToScreenPoint(worldPos) : worldPos;
    p2 = p1;
    // Places a brush at once, so a press without movement already leaves a dot.
    placeBrush(worldPos);
}

void DrawLine2::UpdateDrawing(QPointF worldPos) {
    fitScreen();
    engine::Camera* cam = camera();
    if (!cam) return;
    p2 = cam->WorldToScreenPoint(worldPos);
    // The last pixel of this step gets its brush sprite as the first pixel of the next one.
    for (QPoint q : BresenhamSteps(floorPixel(p1), floorPixel(p2))) placeBrushAtPixel(q);
    // The next step starts where this one ended, which keeps the stroke free of gaps.
    p1 = p2;
}

// ---- snapshot, undo, clear -----------------------------------------------------------------

void DrawLine2::SaveUndo() { StartCoroutine(atEndOfFrame(true)); }
void DrawLine2::Undo() { StartCoroutine(atEndOfFrame(false)); }

engine::Routine DrawLine2::atEndOfFrame(bool saveUndo) {
    co_await engine::EndOfFrame{};
    fitScreen();
    if (saveUndo) {
        Dump();
        copyPixels(surface_, undo_);
    } else {
        // No snapshot made yet: undo goes back to the empty surface.
        if (undo_.isNull()) surface_.fill(clearColor_);
        else copyPixels(undo_, surface_);
        releaseBrushes();
    }
}

engine::Routine DrawLine2::blankSnapshot() {
    // The scene's first frame makes the surface; the empty snapshot waits for the next one, so
    // the two screens of fresh memory are not both paid in one frame.
    co_await engine::NextFrame{};
    if (!undo_.isNull() || surface_.isNull()) co_return;
    undo_ = QImage(surface_.size(), surface_.format());
    undo_.fill(clearColor_);
}

// Acts at once and leaves undo_ alone, so an Undo after it brings back the last snapshot.
void DrawLine2::Clear() {
    fitScreen();
    releaseBrushes();
    surface_.fill(clearColor_);
}

// ---- brush sprites -------------------------------------------------------------------------

void DrawLine2::Awake() {
    brushSpriteHolder = gameObject()->CreateChild("brushSpriteHolder");
    brushSpriteHolder->setLayer(kDrawingHiddenLayer);
}

void DrawLine2::Start() {
    fitScreen();
    while (int(pool_.size()) < kPoolCapacity) {
        engine::GameObject* b = newBrush();
        b->SetActive(false);
        pool_.push_back(b);
    }
    StartCoroutine(dumpWhenFull());
    StartCoroutine(blankSnapshot());
}

void DrawLine2::OnDestroy() {
    // The sprites are children of brushSpriteHolder; only the lists of pointers are emptied here.
    pool_.clear();
    live_.clear();
}

engine::Routine DrawLine2::dumpWhenFull() {
    for (;;) {
        co_await engine::EndOfFrame{};
        // Fewer sprites simply stay live across frames, so surface_ alone may lack the end of the
        // stroke.
        if (spriteCounter > kDumpThreshold) Dump();
    }
}

engine::GameObject* DrawLine2::newBrush() {
    engine::GameObject* b = brushSpriteHolder->CreateChild("brushSprite");
    b->setLayer(kDrawingHiddenLayer);
    // Size and colour are read once per sprite, so brushSize and brushColor must be set before
    // Start fills the pool.
    b->setSizeDelta(brushSize, brushSize);
    auto* img = b->AddComponent<engine::Image>();
    img->circle = true;
    img->color = brushColor;
    img->raycastTarget = false;
    return b;
}

void DrawLine2::placeBrush(QPointF worldPos) {
    engine::GameObject* b = nullptr;
    if (!pool_.empty()) {
        b = pool_.back();
        pool_.pop_back();
        b->SetActive(true);
    } else {
        // An empty pool (a very fast stroke): this one joins the pool when it is released.
        b = newBrush();
    }
    b->setPosition(QVector3D(float(worldPos.x()), float(worldPos.y()), -1.0f));
    live_.push_back(b);
    // Grows with live_ and is zeroed with it in releaseBrushes.
    ++spriteCounter;
}

void DrawLine2::placeBrushAtPixel(QPoint pixel) {
    engine::Camera* cam = camera();
    if (!cam) return;
    // The half pixel aims at the pixel's centre: pixel (10, 20) maps from (10.5, 20.5).
    placeBrush(cam->ScreenToWorldPoint(QPointF(pixel.x() + 0.5, pixel.y() + 0.5)));
}

void DrawLine2::releaseBrushes() {
    for (engine::GameObject* b : live_) {
        b->SetActive(false);
        // Sprites made while the pool was empty join it here, so it can grow past kPoolCapacity.
        pool_.push_back(b);
    }
    live_.clear();
    spriteCounter = 0;
}

void DrawLine2::Dump() {
    // Once per frame at most. Counted in frames, not frame times: two frames can share a time
    // (a paused or zero-length frame), and skipping the second one's dump would leave its brush
    // sprites out of an undo snapshot.
    if (lastReadFrame_ == engine::Time::frameCount) return;
    fitScreen();
    // Must run before releaseBrushes, which empties live_.
    stamp(surface_, live_);
    releaseBrushes();
    lastReadFrame_ = engine::Time::frameCount;
    ++dumps_;
}

// ---- the surface ---------------------------------------------------------------------------

engine::Camera* DrawLine2::camera() const { return refCamera ? refCamera : engine::Camera::main(); }

// World y points up and image y down, so y is measured from the top edge. For a view of 16 by 10
// units centred on the origin and an image of 1600 by 1000, world (0, 5) gives (800, 0) and (-8,
// -5) gives (0, 1000).
QPointF DrawLine2::surfacePixel(QPointF world) const {
    const double x = (world.x() - worldRect_.x()) / worldRect_.width() * surface_.width();
    const double y = (worldRect_.y() + worldRect_.height() - world.y()) / worldRect_.height() * surface_.height();
    return {x, y};
}

void DrawLine2::stamp(QImage& into, const std::vector<engine::GameObject*>& brushes) const {
    if (brushes.empty() || into.isNull()) return;
    QPainter p(&into);
    const QPointF half(brushStamp_.width() / 2.0, brushStamp_.height() / 2.0);
    for (const engine::GameObject* b : brushes) {
        const QVector3D w = b->position();
        const QPointF at = surfacePixel(QPointF(w.x(), w.y())) - half;
        // Whole pixel positions keep the stamp sharp; a fractional one would blend its edges anew.
        p.drawImage(QPointF(std::round(at.x()), std::round(at.y())), brushStamp_);
    }
}

// Stamps into a copy, so the live sprites stay live and surface_ is unchanged.
QImage DrawLine2::composed() const {
    QImage out = surface_.copy();
    stamp(out, live_);
    return out;
}

void DrawLine2::buildSurface() {
    engine::Camera* cam = camera();
    const QSize size(engine::Screen::width, engine::Screen::height);
    const float halfH = cam ? cam->viewHalfHeight() : 5.0f;
    const float halfW = halfH * float(size.width()) / float(size.height());
    const QVector3D c = cam ? cam->gameObject()->position() : QVector3D();
    const QRectF rect(c.x() - halfW, c.y() - halfH, 2 * halfW, 2 * halfH);
    clearColor_ = cam ? cam->backgroundColor : QColor(0x0b, 0x1a, 0x33);

    QImage surface(size, QImage::Format_RGB32);
    surface.fill(clearColor_);
    QImage undo;
    if (built_ && !undo_.isNull()) {
        undo = QImage(size, QImage::Format_RGB32);
        undo.fill(clearColor_);
    }
    if (built_) {
        // The screen changed size: carry what is drawn (and the snapshot) over to the new images.
        auto carry = [&](const QImage& from, QImage& to) {
            const double sx = size.width() / rect.width(), sy = size.height() / rect.height();
            const QRectF target((worldRect_.x() - rect.x()) * sx,
                                (rect.y() + rect.height() - worldRect_.y() - worldRect_.height()) * sy,
                                worldRect_.width() * sx, worldRect_.height() * sy);
            QPainter p(&to);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, from);
        };
        carry(surface_, surface);
        if (!undo.isNull()) carry(undo_, undo);
    }
    surface_ = std::move(surface);
    undo_ = std::move(undo);
    worldRect_ = rect;
    screen_ = size;

    const double ppu = size.height() / rect.height();
    const int diameter = std::max(2, int(std::lround(brushSize * ppu)));
    brushStamp_ = QImage(diameter + 2, diameter + 2, QImage::Format_ARGB32_Premultiplied);
    brushStamp_.fill(Qt::transparent);
    {
        QPainter p(&brushStamp_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(brushColor);
        p.drawEllipse(QRectF(1, 1, diameter, diameter));
    }
    built_ = true;
    gameObject()->updateItemGeometry();
}

void DrawLine2::fitScreen() {
    if (!built_) return buildSurface();
    engine::Camera* cam = camera();
    const QSize size(engine::Screen::width, engine::Screen::height);
    const float halfH = cam ? cam->viewHalfHeight() : 5.0f;
    // Rebuilds only for a new screen size or view height, which makes it cheap to call before each
    // drawing step.
    if (size != screen_ || std::abs(worldRect_.height() - 2.0 * halfH) > 1e-6) buildSurface();
}

QRectF DrawingSurfaceView::bounds() const {
    if (!line || !line->built_) return {};
    const QVector3D at = gameObject()->position();
    // worldRect_ is in world units, while bounds are relative to this object, hence the shift by
    // its position.
    return line->worldRect_.translated(-at.x(), -at.y());
}

void DrawingSurfaceView::paint(QPainter* p) {
    if (!line || !line->built_) return;
    const QImage& img = line->surface_;
    const QRectF target = engine::toPaintRect(bounds());
    const QRectF device = p->transform().mapRect(target);
    if (p->transform().type() <= QTransform::TxScale && std::abs(device.width() - img.width()) < 0.5 &&
        std::abs(device.height() - img.height()) < 0.5) {
        // One image pixel per screen pixel: straight onto the device.
        p->save();
        p->resetTransform();
        engine::blit(p, QRectF(QPointF(std::round(device.left()), std::round(device.top())), img.size()), img);
        p->restore();
        return;
    }
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    engine::drawTransformed(p, target, img);
    p->restore();
}

}  // namespace veska
