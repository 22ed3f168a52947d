#include "engine/ui.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/input.h"
#include "engine/object_item.h"
#include "engine/static_layer.h"
#include "engine/time.h"
#include "engine/world.h"

namespace engine {

// ---- Canvas -------------------------------------------------------------------------------

namespace {
// Raw pointers, added in Awake and removed in OnDestroy. all() hands out a copy, so a caller's
// loop is not disturbed when a canvas joins or leaves the list.
std::vector<Canvas*>& canvases() {
    static std::vector<Canvas*> c;
    return c;
}
}  // namespace

std::vector<Canvas*> Canvas::all() { return canvases(); }

void Canvas::Awake() {
    canvases().push_back(this);
    GameObject* g = gameObject();
    g->item()->setParentItem(nullptr);  // canvases draw in screen space, not through the camera
    refresh();
}

void Canvas::OnDestroy() { std::erase(canvases(), this); }

// With a 1280×720 reference and a 1920×720 screen, sx is 1.5 and sy is 1. Expand gives 1, Shrink
// gives 1.5, and MatchWidthOrHeight at 0.5 gives their geometric mean, about 1.22. Both sides of
// referenceResolution must be non-zero, as they are divisors.
float Canvas::scaleFactor() const {
    const float sx = float(Screen::width) / referenceResolution.x();
    const float sy = float(Screen::height) / referenceResolution.y();
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight: {
            // Interpolated in log space, so half way between 2× and 0.5× is 1×.
            const float l = std::log2(sx) * (1 - matchWidthOrHeight) + std::log2(sy) * matchWidthOrHeight;
            return std::pow(2.0f, l);
        }
    }
    return 1;
}

void Canvas::refresh() {
    GameObject* g = gameObject();
    if (!g) return;
    // Written before the early return, so a changed sortingOrder takes effect even when the scale
    // and screen size are the same.
    g->item()->setZValue(1000 + sortingOrder);
    const float s = scaleFactor();
    // The size is compared as well as the scale, because one can change alone: with Expand and a
    // 1280×720 reference, going from 1280×720 to 1600×720 keeps s at 1 but widens the canvas to
    // 1600 units.
    if (s == lastScale_ && lastW_ == Screen::width && lastH_ == Screen::height) return;
    lastScale_ = s;
    lastW_ = Screen::width;
    lastH_ = Screen::height;
    // The canvas origin lies at the screen's centre with y up, while the scene's y runs down,
    // hence the negative y scale. At scale 2 the canvas point (0, 100) lands 200 pixels above the
    // centre.
    QTransform t;
    t.translate(Screen::width / 2.0, Screen::height / 2.0);
    t.scale(s, -s);
    g->item()->setTransform(t);
    g->item()->setPos(0, 0);
    auto& r = g->rect();
    r.anchorMin = r.anchorMax = {0.5f, 0.5f};
    r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = {0, 0};
    // Dividing by the scale makes the rect cover the screen once it is transformed: 1920×1080 at s
    // = 1.5 gives a canvas of 1280×720 units.
    r.sizeDelta = {float(Screen::width) / s, float(Screen::height) / s};
    g->markLayoutDirty();
}

// The result has y up, as RaycastUI takes it, so y keeps its sign here. At scale 2 on a 1920×1080
// screen, (10, 20) becomes (980, 580).
QPointF Canvas::canvasToScreen(QPointF c) const {
    const float s = scaleFactor();
    return {c.x() * s + Screen::width / 2.0, c.y() * s + Screen::height / 2.0};
}

// ---- CanvasGroup --------------------------------------------------------------------------

void CanvasGroup::setAlpha(float a) {
    alpha_ = std::clamp(a, 0.0f, 1.0f);
    if (gameObject()) gameObject()->setOpacity(alpha_);
}

namespace {
// Walks from the object to its root and asks pick about the enabled groups; the first refusal ends
// the walk with false. A group with ignoreParentGroups is still asked, as are others on the same
// object, but the ancestors above it are not. Without any group the answer is true.
template <class Fn> bool groupsAll(const GameObject* g, Fn&& pick) {
    for (const GameObject* o = g; o; o = o->parent()) {
        bool stop = false;
        for (const auto& c : o->components())
            if (auto* cg = dynamic_cast<CanvasGroup*>(c.get()); cg && cg->enabled()) {
                if (!pick(cg)) return false;
                if (cg->ignoreParentGroups) stop = true;
            }
        if (stop) break;
    }
    return true;
}
}  // namespace

bool CanvasGroup::InteractableAt(const GameObject* g) {
    return groupsAll(g, [](CanvasGroup* cg) { return cg->interactable; });
}
bool CanvasGroup::BlocksRaycastsAt(const GameObject* g) {
    return groupsAll(g, [](CanvasGroup* cg) { return cg->blocksRaycasts; });
}
// Uses the walk to collect a product, so pick returns true throughout: groups of 0.5 and 0.8 on
// the way up give 0.4.
float CanvasGroup::AlphaAt(const GameObject* g) {
    float a = 1;
    groupsAll(g, [&](CanvasGroup* cg) {
        a *= cg->alpha();
        return true;
    });
    return a;
}

// ---- Graphic ------------------------------------------------------------------------------

// A graphic fills its object's rect; objects in the world give themselves one with setSizeDelta.
QRectF Graphic::bounds() const {
    return gameObject() && gameObject()->hasRect() ? gameObject()->localRect() : QRectF();
}
void Graphic::setColor(const QColor& c) { color = c; }
void Graphic::setAlpha(float a) { color.setAlphaF(std::clamp(a, 0.0f, 1.0f)); }
// Multiplies colour and tint channel by channel and leaves color itself as it was, so a control
// can change the tint without losing the colour that was set. An alpha of 0.8 under a tint alpha
// of 0.5 draws at 0.4.
QColor Graphic::drawColor() const {
    if (tint == Qt::white) return color;
    return QColor::fromRgbF(color.redF() * tint.redF(), color.greenF() * tint.greenF(),
                            color.blueF() * tint.blueF(), color.alphaF() * tint.alphaF());
}

// ---- PictureCache -------------------------------------------------------------------------

PictureCache& PictureCache::Shared() {
    static auto* c = new PictureCache;  // outlives every text, whatever the order of exit
    return *c;
}

QImage PictureCache::Find(const QByteArray& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return {};
    it->usedFrame = Time::frameCount;
    if (noting_) noted_.push_back(key);
    return it->picture;
}

QImage PictureCache::Insert(const QByteArray& key, QImage picture) {
    Remove(key);
    ++rasterised_;
    trim(picture.sizeInBytes());
    bytes_ += picture.sizeInBytes();
    entries_.insert(key, Entry{picture, Time::frameCount});
    if (noting_) noted_.push_back(key);
    return picture;
}

void PictureCache::BeginNoting() {
    noting_ = true;
    noted_.clear();
}

std::vector<QByteArray> PictureCache::EndNoting() {
    noting_ = false;
    return std::exchange(noted_, {});
}

void PictureCache::Remove(const QByteArray& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= it->picture.sizeInBytes();
    entries_.erase(it);
}

void PictureCache::RemovePrefixed(const QByteArray& prefix) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it.key().startsWith(prefix)) {
            bytes_ -= it->picture.sizeInBytes();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCache::Clear() {
    entries_.clear();
    bytes_ = 0;
}

// Works in two stages: at most once in 60 frames it drops pictures idle for more than kIdleFrames,
// then it evicts the least recently used until the incoming one fits. With a budget of 100, 90
// held and 20 coming, it evicts until 80 or less is held.
void PictureCache::trim(qint64 incoming) {
    const std::int64_t now = Time::frameCount;
    if (now - trimmedFrame_ >= 60) {
        trimmedFrame_ = now;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (now - it->usedFrame > kIdleFrames) {
                bytes_ -= it->picture.sizeInBytes();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    while (bytes_ + incoming > budget && !entries_.isEmpty()) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (oldest == entries_.end() || it->usedFrame < oldest->usedFrame) oldest = it;
        // If even the oldest entry was used in this frame, the cache goes over its budget;
        // evicting would mean rasterising the same picture again at its next use.
        if (oldest->usedFrame >= now) break;  // all of it is on screen now
        bytes_ -= oldest->picture.sizeInBytes();
        entries_.erase(oldest);
    }
}

namespace {
// Cache keys are the bytes of their fields, appended one by one (no padding in them).
struct KeyBytes {
    // The leading kind byte keeps the keys of sprites ('s'), shapes ('r') and texts ('t') apart in
    // the one shared cache.
    QByteArray b;
    explicit KeyBytes(char kind) { b.append(kind); }
    template <class V>
    KeyBytes& operator<<(const V& v) {
        static_assert(std::is_trivially_copyable_v<V>);
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    KeyBytes& operator<<(const QString& s) {
        b.append(reinterpret_cast<const char*>(s.constData()), s.size() * qsizetype(sizeof(QChar)));
        return *this;
    }
};
// Identities of pictures' owners; never reused, unlike addresses.
std::uint64_t nextOwnerId() {
    // Counting starts at 1, so an id_ of 0 can mean that none has been given yet.
    static std::uint64_t n = 0;
    return ++n;
}
}  // namespace

// ---- Sprite -------------------------------------------------------------------------------

// Draws a picture rasterised at device size. Without rotation it goes straight to the device at
// whole pixels (the fast path); otherwise through the full transform.
// A tall picture goes in bands of rows: Qt's raster engine hands a blend of more rows than that
// to its thread pool and waits for it, costing a round of thread switches per picture, while a
// band is blended in place. Each row is blended exactly as in one draw, so the pixels are the same.
namespace {
// Whole device pixels with the painter's transform a plain scale: where blit puts `target`.
std::optional<QPoint> blitPosition(const QPainter* p, const QRectF& target) {
    const QTransform t = p->transform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
    const QRectF d = t.mapRect(target);
    return QPoint(int(std::round(d.left())), int(std::round(d.top())));
}

void blitAt(QPainter* p, QPoint device, const QImage& img) {
    p->save();
    p->resetTransform();
    const QPointF at(device);
    if (img.height() <= kBlitBandRows) {
        p->drawImage(at, img);
    } else {
        for (int y = 0; y < img.height(); y += kBlitBandRows)
            p->drawImage(at + QPointF(0, y), img, QRectF(0, y, img.width(), std::min(kBlitBandRows, img.height() - y)));
    }
    p->restore();
}
}  // namespace

void blit(QPainter* p, const QRectF& target, const QImage& img) {
    if (const std::optional<QPoint> at = blitPosition(p, target)) blitAt(p, *at, img);
    else
        drawTransformed(p, target, img);
}

void drawTransformed(QPainter* p, const QRectF& target, const QImage& img) {
    // Scaled or turned by quarters, a row may fall into several spans (its soft edges), so the
    // bands are narrower and cut by a clip in device pixels, which leaves every pixel as one draw
    // makes it. At a slant the soft edges would come out differently under the cut: one draw.
    const QTransform t = p->transform();
    const QRect device = t.mapRect(target).toAlignedRect();
    const bool square = (t.m12() == 0 && t.m21() == 0) || (t.m11() == 0 && t.m22() == 0);
    if (device.height() <= kTransformedBandRows || !square || t.isAffine() == false) {
        p->drawImage(target, img);
        return;
    }
    for (int y = device.top(); y <= device.bottom(); y += kTransformedBandRows) {
        p->save();
        p->resetTransform();
        p->setClipRect(QRect(device.left(), y, device.width(), kTransformedBandRows), Qt::IntersectClip);
        p->setTransform(t);
        p->drawImage(target, img);
        p->restore();
    }
}

// A sprite made afresh for each new picture (a graph redrawn while it animates) would otherwise
// leave a screen-sized picture per frame in the cache until it ages out.
Sprite::~Sprite() {
    if (id_) PictureCache::Shared().RemovePrefixed((KeyBytes('s') << id_).b);
}

// Sprites are shared by exact path, and the static map keeps them loaded. Failures return null and
// are not stored, so the next call reads the file again. An SVG keeps its source bytes, which lets
// draw render it afresh at each size it needs.
std::shared_ptr<Sprite> Sprite::Load(const QString& assetPath) {
    static std::map<QString, std::shared_ptr<Sprite>> loaded;
    if (auto it = loaded.find(assetPath); it != loaded.end()) return it->second;
    auto s = std::make_shared<Sprite>();
    s->name_ = assetPath;
    const QByteArray bytes = Resources::LoadBytes(assetPath).value_or(QByteArray());
    if (bytes.isEmpty()) {
        Debug::LogWarning("Sprite not found: " + assetPath);
        return nullptr;
    }
    if (assetPath.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgRenderer r(bytes);
        if (!r.isValid()) {
            Debug::LogWarning("Sprite is not a valid picture: " + assetPath);
            return nullptr;
        }
        s->svg_ = bytes;
        s->size_ = r.viewBoxF().size();
    } else {
        s->image_ = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (s->image_.isNull()) return nullptr;
        s->size_ = s->image_.size();
    }
    loaded[assetPath] = s;
    return s;
}

// Bypasses the shared map: two calls with the same name give two sprites, each with its own id and
// its own cached pictures.
std::shared_ptr<Sprite> Sprite::FromImage(const QImage& image, const QString& name) {
    auto s = std::make_shared<Sprite>();
    s->name_ = name;
    s->image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    s->size_ = image.size();
    return s;
}

void Sprite::draw(QPainter* p, const QRectF& target, const QColor& tint) const {
    const QTransform& t = p->transform();
    // The length of a matrix row is the scale whatever the rotation. Scale 2 turned by 30° has m11
    // = 1.73 and m12 = 1, whose length is 2, so a target 50 units wide needs 100 pixels.
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    const int w = std::max(1, int(std::ceil(target.width() * sx)));
    const int h = std::max(1, int(std::ceil(target.height() * sy)));
    // rgb() leaves out the tint's alpha, which is applied as painter opacity at the end, so a fade
    // finds the same cached picture in every frame.
    const QRgb rgb = tint.rgb();
    if (!id_) id_ = nextOwnerId();
    const QByteArray key = (KeyBytes('s') << id_ << w << h << rgb).b;
    PictureCache& cache = PictureCache::Shared();
    QImage img = cache.Find(key);
    if (img.isNull()) {
        QImage base(w, h, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::transparent);
        {
            QPainter bp(&base);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!svg_.isEmpty()) {
                QSvgRenderer r(svg_);
                r.render(&bp, QRectF(0, 0, w, h));
            } else {
                bp.drawImage(QRectF(0, 0, w, h), image_);
            }
        }
        if ((rgb & 0xffffff) != 0xffffff) {
            // Multiply by the tint, keeping the picture's own alpha.
            QImage tinted = base;
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_Multiply);
            tp.fillRect(tinted.rect(), QColor(rgb));
            // Multiplying by an opaque colour also paints where the picture is transparent; this
            // mode scales the result by base's alpha and so brings the outline of the picture
            // back.
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, base);
            tp.end();
            base = tinted;
        }
        img = cache.Insert(key, std::move(base));
    }
    const qreal old = p->opacity();
    p->setOpacity(old * tint.alphaF());
    blit(p, target, img);
    p->setOpacity(old);
}

// ---- Image --------------------------------------------------------------------------------

namespace {
// Shapes are rasterised once per pixel size and style and then blitted: a board of discs costs
// a few image draws per frame, not path fills.
// Above this many pixels a static layer's shape is made only as far as the screen shows it.
constexpr qint64 kWholeShapePixels = 1 << 20;

// Shapes are rasterised once per pixel size and style and then blitted: a board of discs costs
// a few image draws per frame, not path fills.
struct ShapeKey {
    // Sizes are in device pixels, so the key describes the bitmap and not its owner: images that
    // look the same share one picture.
    int w, h;
    bool circle;
    float radius, outline, spread;
    QRgb fill, outlineRgb, shadow;
    QPointF shadowOff;
    QByteArray bytes() const {
        return (KeyBytes('r') << w << h << circle << radius << outline << spread << fill << outlineRgb << shadow
                              << shadowOff.x() << shadowOff.y())
            .b;
    }
    // What a picture of another size can stand in for while the shape scales.
    QByteArray style() const { return (KeyBytes('y') << circle << fill << outlineRgb << shadow).b; }
};

// `part` is the part of the whole picture to make (all of it when null): its pixels come out as
// the whole picture's there, since the shape is only moved by whole pixels.
QImage rasterise(const ShapeKey& k, int m, const QRect& part = QRect()) {
    const QRect whole(0, 0, k.w + 2 * m, k.h + 2 * m);
    const QRect made = part.isNull() ? whole : part;
    QImage img(made.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter ip(&img);
    ip.setRenderHint(QPainter::Antialiasing);
    ip.translate(-made.topLeft());
    const QRectF rr(m, m, k.w, k.h);
    auto shape = [&](const QRectF& x) {
        QPainterPath path;
        if (k.circle) path.addEllipse(x);
        else if (k.radius > 0) path.addRoundedRect(x, k.radius, k.radius);
        else path.addRect(x);
        return path;
    };
    if (qAlpha(k.shadow) > 0) {
        QColor sc = QColor::fromRgba(k.shadow);
        const double a = sc.alphaF();
        for (int i = 3; i >= 1; --i) {
            sc.setAlphaF(a * 0.35);
            ip.fillPath(shape(rr.translated(k.shadowOff).adjusted(-i * k.spread, -i * k.spread, i * k.spread, i * k.spread)), sc);
        }
    }
    const QPainterPath path = shape(rr);
    if (qAlpha(k.fill) > 0) ip.fillPath(path, QColor::fromRgba(k.fill));
    // The outline lies inside the shape, so it never spills past the rect.
    if (k.outline > 0 && qAlpha(k.outlineRgb) > 0) {
        const double o = k.outline / 2.0;
        const QRectF in = rr.adjusted(o, o, -o, -o);
        QPainterPath ring;
        if (k.circle) ring.addEllipse(in);
        else if (k.radius > 0) ring.addRoundedRect(in, std::max(0.0, k.radius - o), std::max(0.0, k.radius - o));
        else ring.addRect(in);
        ip.strokePath(ring, QPen(QColor::fromRgba(k.outlineRgb), k.outline));
    }
    ip.end();
    return img;
}

// Within a fifth of the size it was drawn at, a picture is reused scaled while its shape scales.
bool nearSize(QSize drawn, int w, int h) {
    if (drawn.isEmpty()) return false;
    // Both axes have to pass: a picture drawn at 100×100 may stand in at 110×110 (ratio 1.1) but
    // not at 126×126 (1.26).
    const double rx = double(w) / drawn.width(), ry = double(h) / drawn.height();
    return rx > 0.8 && rx < 1.25 && ry > 0.8 && ry < 1.25;
}
}  // namespace

bool Image::describeLook(QByteArray& out) const {
    // A kind of image that draws more than these settings keeps its layer uncached.
    if (typeid(*this) != typeid(Image)) return false;
    KeyBytes k('i');
    k << sprite.get() << type << fillAmount << fillClockwise << fillOrigin << preserveAspect << cornerRadius
      << outlineColor.rgba() << outlineWidth << circle << shadowColor.rgba() << shadowOffset.x() << shadowOffset.y()
      << drawColor().rgba64() << raycastTarget;
    out.append(k.b);
    return true;
}

void Image::drawShape(QPainter* p, const QRectF& r, const QColor& c) const {
    const QTransform& t = p->transform();
    const double sx = std::max(1e-9, std::hypot(t.m11(), t.m12())), sy = std::max(1e-9, std::hypot(t.m21(), t.m22()));
    ShapeKey k;
    k.w = std::max(1, int(std::lround(r.width() * sx)));
    k.h = std::max(1, int(std::lround(r.height() * sy)));
    k.circle = circle;
    k.radius = float(cornerRadius * sx);
    k.outline = float(outlineWidth * sx);
    k.spread = float(0.015 * std::min(k.w, k.h));
    QColor opaque = c;
    opaque.setAlpha(255);  // alpha goes through the painter: fades never miss the cache
    k.fill = c.alpha() > 0 ? opaque.rgba() : 0;
    k.outlineRgb = outlineColor.rgba();
    k.shadow = shadowColor.rgba();
    // The shadow offset is a fraction of the shape's height, so it reads the same at any scale.
    k.shadowOff = QPointF(shadowOffset.x() * k.h, -shadowOffset.y() * k.h);
    const double margin = qAlpha(k.shadow) > 0 ? 3 * k.spread + std::max(std::abs(k.shadowOff.x()), std::abs(k.shadowOff.y())) + 1 : 1;
    const int m = int(std::ceil(margin));
    const qreal old = p->opacity();
    p->setOpacity(old * (c.alpha() > 0 ? c.alphaF() : tint.alphaF()));

    PictureCache& cache = PictureCache::Shared();
    const QByteArray key = k.bytes();
    QImage img = cache.Find(key);
    const QSize px(k.w, k.h);
    const bool scaling = lastPixels_.isValid() && px != lastPixels_;
    lastPixels_ = px;
    if (img.isNull() && scaling && nearSize(heldPixels_, k.w, k.h) && heldStyle_ == k.style()) {
        // A shape that changes size every frame is drawn from the picture of a near size, scaled;
        // once it rests it is rasterised at its own size again.
        const QImage held = cache.Find(heldKey_);
        if (!held.isNull()) {
            const double fx = r.width() / heldPixels_.width(), fy = r.height() / heldPixels_.height();
            const QRectF target(r.left() - heldMargin_ * fx, r.top() - heldMargin_ * fy, held.width() * fx, held.height() * fy);
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            drawTransformed(p, target, held);
            p->setOpacity(old);
            return;
        }
    }
    const QRectF target(r.left() - m / sx, r.top() - m / sy, (k.w + 2 * m) / sx, (k.h + 2 * m) / sy);
    // A static layer's shape larger than the screen (the menu's backdrop) is made only as far as
    // the screen shows it: it is drawn once into the layer, and the rest would be memory touched
    // for nothing in the frame that first shows it.
    if (img.isNull() && qint64(k.w) * k.h > kWholeShapePixels && gameObject()->GetComponentInParent<StaticLayer>()) {
        const std::optional<QPoint> at = blitPosition(p, target);
        const QPaintDevice* device = p->device();
        if (at && device) {
            const QRect whole(0, 0, k.w + 2 * m, k.h + 2 * m);
            const QRect shown = QRect(QPoint(0, 0), QSize(device->width(), device->height())).translated(-*at) & whole;
            if (shown.isEmpty()) {
                p->setOpacity(old);
                return;
            }
            if (shown != whole) {
                const QByteArray partKey = key + (KeyBytes('v') << shown.x() << shown.y() << shown.width() << shown.height()).b;
                QImage part = cache.Find(partKey);
                if (part.isNull()) part = cache.Insert(partKey, rasterise(k, m, shown));
                blitAt(p, *at + shown.topLeft(), part);
                // No stand-in from a part while the shape scales.
                heldKey_.clear();
                heldPixels_ = QSize();
                p->setOpacity(old);
                return;
            }
        }
    }
    if (img.isNull()) img = cache.Insert(key, rasterise(k, m));
    heldKey_ = key;
    heldStyle_ = k.style();
    heldPixels_ = px;
    heldMargin_ = m;
    blit(p, target, img);
    p->setOpacity(old);
}

void Image::setSprite(std::shared_ptr<Sprite> s) {
    sprite = std::move(s);
    if (gameObject()) gameObject()->updateItemGeometry();
}

void Image::SetNativeSize() {
    if (sprite && gameObject()) gameObject()->setSizeDelta(float(sprite->nativeSize().width()), float(sprite->nativeSize().height()));
}

void Image::paint(QPainter* p) {
    QRectF r = toPaintRect(bounds());
    if (r.isEmpty()) return;
    const QColor c = drawColor();
    if (c.alpha() == 0 && outlineColor.alpha() == 0) return;
    p->save();
    if (type == Type::Filled) {
        if (fillAmount <= 0) {
            p->restore();
            return;
        }
        if (fillAmount < 1) {
            const QPointF ctr = r.center();
            // The full diagonal is twice the distance from centre to corner, so the arc stays
            // outside the rect and just the two straight edges of the pie show.
            const double rad = std::hypot(r.width(), r.height());
            const double start = fillOrigin == FillOrigin::Top ? 90 : fillOrigin == FillOrigin::Right ? 0
                               : fillOrigin == FillOrigin::Bottom ? 270 : 180;
            // Qt counts angles in degrees from three o'clock, counter-clockwise, so a clockwise
            // fill sweeps negatively. An amount of 0.25 from Top starts at 90 and sweeps -90,
            // which shows the quarter between twelve and three o'clock.
            const double sweep = 360.0 * std::clamp(fillAmount, 0.0f, 1.0f) * (fillClockwise ? -1 : 1);
            QPainterPath pie;
            pie.moveTo(ctr);
            pie.arcTo(QRectF(ctr.x() - rad, ctr.y() - rad, 2 * rad, 2 * rad), start, sweep);
            pie.closeSubpath();
            p->setClipPath(pie, Qt::IntersectClip);
        }
    }
    if (sprite) {
        if (preserveAspect && sprite->nativeSize().height() > 0) {
            // Shrinks one side and keeps the centre: a 200×100 sprite (a = 2) in a 300×300 rect is
            // drawn 300×150.
            const double a = sprite->nativeSize().width() / sprite->nativeSize().height();
            QSizeF s = r.size();
            if (s.width() / s.height() > a) s.setWidth(s.height() * a);
            else s.setHeight(s.width() / a);
            r = QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
        }
        sprite->draw(p, r, c);
    } else {
        drawShape(p, r, c);
    }
    p->restore();
}

// ---- Text ---------------------------------------------------------------------------------

Text::Text() { raycastTarget = false; }
// The group holds raw pointers to its members, so a text has to leave before it is gone. Its
// picture can go as well, because the key is made from this text's own id.
Text::~Text() {
    if (group_) group_->Remove(this);
    if (!pictureKey_.isEmpty()) PictureCache::Shared().Remove(pictureKey_);
}

// Only marks the layout as stale, so several setters in a row cost one layout at the next
// relayout. The group is marked too, since this text's new fit may change the size of all its
// members.
void Text::changed() {
    dirty_ = true;
    if (group_) group_->valid_ = false;
}

void Text::setText(const QString& t) {
    if (t == text_) return;
    text_ = t;
    changed();
}
void Text::setFontSize(float s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    changed();
}
void Text::setFamily(const QString& f) {
    family_ = f;
    changed();
}
void Text::setBold(bool b) {
    bold_ = b;
    changed();
}
void Text::setAlignment(int a) {
    align_ = a;
    changed();
}
void Text::setWrap(bool w) {
    wrap_ = w;
    changed();
}
void Text::setBestFit(bool on, float minSize) {
    bestFit_ = on;
    minSize_ = minSize;
    changed();
}
void Text::setFitInEllipse(bool on) {
    inEllipse_ = on;
    changed();
}
void Text::setRightToLeft(bool rtl) {
    rtl_ = rtl;
    changed();
}

namespace {
// The face whose line spacing every language shares: the house Latin face at `font`'s size.
QFont pitchFontFor(const QFont& font) {
    QFont f(Text::defaultFamily);
    f.setBold(font.bold());
    f.setPixelSize(font.pixelSize());
    f.setHintingPreference(font.hintingPreference());
    return f;
}

// Lays out `text` in `font` within `width` (≤ 0: unbounded); returns the size used. Lines are
// placed by the glyphs that actually draw them: baselines are one house line spacing apart, and
// further where a line's glyphs reach beyond it. The line metrics of a face (Noto Sans Arabic's
// are half as tall again as Noto Sans's for the same letter size) would otherwise shrink a fitted
// text and open wide gaps between its lines.
void prepareLayout(QTextLayout& layout, const QString& text, const QFont& font, double width, bool wrap, int align,
                   bool rtl, Text::Breaks breaks) {
    QString t = breaks == Text::Breaks::KeepPhrases ? Text::JoinPhrases(text) : text;
    t.replace('\n', QChar::LineSeparator);
    layout.setText(t);
    layout.setFont(font);
    QTextOption opt;
    Qt::Alignment a = (align & Text::Left) ? Qt::AlignLeft : (align & Text::Right) ? Qt::AlignRight : Qt::AlignHCenter;
    opt.setAlignment(a);
    // Qt breaks lines where the Unicode line-breaking rules allow it; only the last resort breaks
    // inside a word.
    const QTextOption::WrapMode mode =
        breaks == Text::Breaks::Anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap;
    opt.setWrapMode(wrap && width > 0 ? mode : QTextOption::NoWrap);
    if (rtl) opt.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(opt);
}

// Every line after the first starts where the Unicode line-breaking rules allow a break (or after
// a hard line break). Qt's own word wrapping still cuts a word that is wider than the line.
bool breaksAtOpportunities(const QTextLayout& layout) {
    const QString text = layout.text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (int i = 1; i < layout.lineCount(); ++i) {
        const int at = layout.lineAt(i).textStart();
        if (at > 0 && text.at(at - 1) == QChar::LineSeparator) continue;
        finder.setPosition(at);
        if (!finder.isAtBoundary()) return false;
    }
    return true;
}

// How many lines the text takes wrapped at `width` (laid out only as far as counting them); a
// line wider than `width` (a word that does not fit) counts as not fitting at all.
int countLines(const QString& text, const QFont& font, double width, int align, bool rtl, Text::Breaks breaks) {
    QTextLayout layout;
    prepareLayout(layout, text, font, width, true, align, rtl, breaks);
    int n = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (breaks != Text::Breaks::Anywhere && line.naturalTextWidth() > width + 0.5) n = 1 << 20;
        ++n;
    }
    layout.endLayout();
    if (breaks != Text::Breaks::Anywhere && !breaksAtOpportunities(layout)) return 1 << 20;
    return n;
}

QSizeF layoutText(QTextLayout& layout, const QString& text, const QFont& font, double width, bool wrap,
                  int align, bool rtl, Text::Breaks breaks, QRectF* inkOut = nullptr) {
    prepareLayout(layout, text, font, width, wrap, align, rtl, breaks);
    layout.setCacheEnabled(true);
    double w = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (wrap && width > 0) line.setLineWidth(width);
        else line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        w = std::max(w, line.naturalTextWidth());
    }
    layout.endLayout();
    const QFontMetricsF pitch(pitchFontFor(font));
    double baseline = 0, descent = 0;
    QRectF allInk;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        double ascent = pitch.ascent(), below = pitch.descent();
        QRectF ink;
        for (const QGlyphRun& run : line.glyphRuns()) {
            // A run's own bounding rect is its face's line box; the ink is in its glyphs.
            const QRawFont face = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype k = 0; k < glyphs.size() && k < at.size(); ++k) {
                const QRectF g = face.boundingRect(glyphs[k]);
                if (!g.isEmpty()) ink = ink.united(g.translated(at[k]));
            }
        }
        if (!ink.isNull()) {
            // Ink is relative to the line's top; its baseline lies the face's ascent below.
            ascent = std::max(ascent, line.ascent() - (ink.top() - line.y()));
            below = std::max(below, (ink.bottom() - line.y()) - line.ascent());
        }
        baseline = i == 0 ? ascent : baseline + std::max(pitch.lineSpacing(), descent + ascent);
        descent = below;
        const QPointF moved(0, baseline - line.ascent() - line.y());
        line.setPosition(QPointF(0, baseline - line.ascent()));
        if (!ink.isNull()) allInk = allInk.united(ink.translated(moved));
    }
    if (inkOut) *inkOut = allInk;
    return {w, layout.lineCount() ? baseline + descent : 0.0};
}
}  // namespace

bool Text::measure() const {
    const QRectF r = bounds();
    if (!dirty_ && laidFor_ == r.size() && layout_ && laidGeneration_ == generation_) return false;
    dirty_ = false;
    laidGeneration_ = generation_;
    ++layoutSerial_;
    laidFor_ = r.size();
    if (!layout_) layout_ = std::make_unique<QTextLayout>();
    QString fam = family_;
    if (fam.isEmpty()) fam = familyFor ? familyFor(defaultFamily) : defaultFamily;
    font_ = QFont(fam);
    font_.setBold(bold_);
    font_.setHintingPreference(QFont::PreferNoHinting);
    // The strictest breaking that fits: bracketed phrases kept whole, then breaks only where the
    // language allows them; inside a word only when a word alone is wider than the box.
    const bool phrases = wrap_ && JoinPhrases(text_) != text_;
    breaks_ = phrases ? Breaks::KeepPhrases : Breaks::Words;
    for (;;) {
        shown_ = fontSize_;
        bool fits = false, wideEnough = true;
        for (;;) {
            font_.setPixelSize(std::max(1, int(std::lround(shown_))));
            QRectF ink;
            size_ = layoutText(*layout_, text_, font_, r.width(), wrap_, align_, rtl_, breaks_, &ink);
            wideEnough = size_.width() <= r.width() + 0.5 && (breaks_ == Breaks::Anywhere || breaksAtOpportunities(*layout_));
            fits = size_.height() <= r.height() + 0.5 && wideEnough;
            if (inEllipse_ && !ink.isNull()) {
                // The letters must lie inside the ellipse the box encloses: the ink's farthest corner
                // from the centre of the (centred) lines against the half axes (a, b).
                const double mid = size_.height() / 2;
                const double x = ink.width() / 2, y = std::max(std::abs(ink.top() - mid), std::abs(ink.bottom() - mid));
                const double a = r.width() / 2, b = r.height() / 2;
                fits = a > 0 && b > 0 && (x * x) / (a * a) + (y * y) / (b * b) <= 1.0;
            }
            if (!bestFit_ || fits || shown_ <= minSize_) break;
            shown_ = std::max(minSize_, shown_ - 1);
        }
        if (fits || !wrap_ || wideEnough || r.width() <= 0 || breaks_ == Breaks::Anywhere) break;
        breaks_ = breaks_ == Breaks::KeepPhrases ? Breaks::Words : Breaks::Anywhere;
    }
    fit_ = shown_;
    balanceLines();
    return true;
}

void Text::balanceLines() const {
    const QRectF r = bounds();
    lineInset_ = 0;
    // Centred wrapped lines are balanced: as narrow as they can be without taking another line,
    // so a caption never ends on a lone word (or, in Japanese, a lone syllable).
    const int lines = layout_->lineCount();
    if (wrap_ && (align_ & HCenter) && !inEllipse_ && r.width() > 0 && lines >= 2 && lines <= 4) {
        double fits = r.width(), tooNarrow = r.width() / 2;
        if (countLines(text_, font_, tooNarrow, align_, rtl_, breaks_) <= lines) fits = tooNarrow;
        while (fits - tooNarrow > 1) {
            const double mid = (fits + tooNarrow) / 2;
            (countLines(text_, font_, mid, align_, rtl_, breaks_) <= lines ? fits : tooNarrow) = mid;
        }
        if (fits < r.width() - 1) {
            const QSizeF wide = size_;
            size_ = layoutText(*layout_, text_, font_, fits, true, align_, rtl_, breaks_);
            size_.setWidth(wide.width());
            lineInset_ = (r.width() - fits) / 2;
        }
    }
}

void Text::layoutAt(float size) const {
    shown_ = size;
    ++layoutSerial_;
    font_.setPixelSize(std::max(1, int(std::lround(shown_))));
    size_ = layoutText(*layout_, text_, font_, bounds().width(), wrap_, align_, rtl_, breaks_);
    balanceLines();
}

// measure comes first, because it lays the text out at its own size and may change the group's
// minimum; the comparison with the group's size then shows whether a second layout is needed.
void Text::relayout() const {
    if (!group_) {
        measure();
        return;
    }
    if (measure()) group_->valid_ = false;  // its own box changed since the group last looked
    const float s = group_->size();
    if (shown_ != s) layoutAt(s);
}

// ---- TextSizeGroup ------------------------------------------------------------------------

std::shared_ptr<TextSizeGroup> TextSizeGroup::Create() { return std::shared_ptr<TextSizeGroup>(new TextSizeGroup); }

// A text belongs to one group at a time, so it leaves its old one first. shared_from_this needs a
// group owned by a shared_ptr, which Create provides.
void TextSizeGroup::Add(Text* t) {
    if (!t || t->group_.get() == this) return;
    if (t->group_) t->group_->Remove(t);
    members_.push_back(t);
    t->group_ = shared_from_this();
    valid_ = false;
}

void TextSizeGroup::Remove(Text* t) {
    if (!t || t->group_.get() != this) return;
    std::erase(members_, t);
    valid_ = false;
    t->dirty_ = true;  // back to a size of its own
    // Holding the pointer in a local keeps this object alive until the function returns, even when
    // the text was its last owner.
    const std::shared_ptr<TextSizeGroup> last = std::move(t->group_);  // may be the last hold on this group
}

// Returns the smallest fit of the members: fits of 24, 18 and 20 give 18, and an empty group gives
// 0. Measuring may leave a member laid out at its own size; its next relayout puts it back to the
// group's.
float TextSizeGroup::size() const {
    // Text and font changes mark the group at once; boxes are looked at once a frame (and by
    // each member as it is drawn).
    if (valid_ && checkedFrame_ == Time::frameCount && checkedGeneration_ == Text::generation_) return size_;
    float smallest = 0;
    for (size_t i = 0; i < members_.size(); ++i) {
        members_[i]->measure();
        smallest = i == 0 ? members_[i]->fit_ : std::min(smallest, members_[i]->fit_);
    }
    size_ = smallest;
    valid_ = true;
    checkedFrame_ = Time::frameCount;
    checkedGeneration_ = Text::generation_;
    return size_;
}

double Text::advance(const QString& s) const {
    QFont f(family_.isEmpty() ? (familyFor ? familyFor(defaultFamily) : defaultFamily) : family_);
    f.setBold(bold_);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPixelSize(std::max(1, int(std::lround(fontSize_))));
    QTextLayout l;
    return layoutText(l, s, f, 0, false, align_, rtl_, Breaks::Words).width();
}

QSizeF Text::preferredSize() const {
    QTextLayout l;
    QFont f = font_;
    QString fam = family_.isEmpty() ? (familyFor ? familyFor(defaultFamily) : defaultFamily) : family_;
    f = QFont(fam);
    f.setBold(bold_);
    f.setPixelSize(std::max(1, int(std::lround(fontSize_))));
    return layoutText(l, text_, f, wrap_ ? bounds().width() : 0, wrap_, align_, rtl_, breaks_);
}

QString Text::JoinPhrases(const QString& text) {
    // A short bracketed phrase is one unit when it fits on a line: word joiners between its
    // characters forbid a break inside it. A full-width (CJK) phrase is one whatever its spaces
    // ("（1 日 1 回程度）"); a Latin one only without spaces ("(3-5)"), as its words may wrap.
    static const QString open = QStringLiteral("(（"), close = QStringLiteral(")）");
    constexpr int kLongest = 16;
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int kind = open.indexOf(text.at(i));
        int end = -1;
        if (kind >= 0)
            for (int j = i + 1; j < text.size() && j - i <= kLongest; ++j) {
                if (text.at(j) == u'\n' || (kind == 0 && text.at(j).isSpace())) break;
                if (text.at(j) == close.at(kind)) {
                    end = j;
                    break;
                }
            }
        if (end < 0) {
            out += text.at(i++);
            continue;
        }
        for (int j = i; j <= end; ++j) {
            // Qt breaks at any space whatever its neighbours: inside the phrase it is a no-break one.
            out += text.at(j) == u' ' ? QChar(0x00A0) : text.at(j);
            if (j < end && !text.at(j).isHighSurrogate()) out += QChar(0x2060);
        }
        i = end + 1;
    }
    return out;
}

Text::Breaks Text::breaks() const {
    relayout();
    return breaks_;
}

QStringList Text::lines() const {
    QStringList out;
    if (text_.isEmpty()) return out;
    relayout();
    const QString laid = layout_->text();
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        QString part = laid.mid(line.textStart(), line.textLength());
        part.remove(QChar(0x2060));
        part.replace(QChar::LineSeparator, '\n');
        out << part;
    }
    return out;
}

float Text::shownFontSize() const {
    relayout();
    return shown_;
}

double Text::lineLeft(int i, const QRectF& r) const {
    QTextLine line = layout_->lineAt(i);
    if (wrap_ && r.width() > 0) {
        // Qt places a right-to-left line a pixel or three past its right end; keep it inside.
        const QRectF n = line.naturalTextRect();
        const double over = std::max(0.0, n.right() - (r.width() - 2 * lineInset_));
        return r.left() + lineInset_ - std::min(over, std::max(0.0, n.left()));
    }
    const double lw = line.naturalTextWidth();
    double x = r.left();
    if (align_ & HCenter) x = r.center().x() - lw / 2;
    else if (align_ & Right) x = r.right() - lw;
    // Unbounded lines sit where alignment put them in their huge box: bring them back.
    return x - line.naturalTextRect().left();
}

double Text::firstLineTop(const QRectF& r) const {
    if (align_ & VCenter) return r.center().y() - size_.height() / 2;
    if (align_ & Bottom) return r.bottom() - size_.height();
    return r.top();
}

void Text::drawLines(QPainter* p, const QRectF& r, double y) const {
    // All lines get the same y, because layoutText stored each line's own height in its position.
    for (int i = 0; i < layout_->lineCount(); ++i) layout_->lineAt(i).draw(p, QPointF(lineLeft(i, r), y));
}

QRectF Text::drawnRect() const {
    if (text_.isEmpty()) return {};
    relayout();
    const QRectF r = toPaintRect(bounds());
    const double y = firstLineTop(r);
    QRectF drawn;
    // Joins the horizontal extents of the lines as boxes of height 0 at the top; the laid-out
    // height is put in afterwards. Lines without width are skipped, so a text of nothing but empty
    // lines gives an empty rect.
    for (int i = 0; i < layout_->lineCount(); ++i) {
        QTextLine line = layout_->lineAt(i);
        if (line.naturalTextWidth() <= 0) continue;
        const QRectF box = line.naturalTextRect();
        drawn = drawn.united(QRectF(lineLeft(i, r) + box.left(), y, box.width(), 0));
    }
    if (drawn.isNull()) return {};
    drawn.setHeight(size_.height());
    return toPaintRect(drawn);
}

// Text that draws nothing counts as fitting. slack widens the box on all four sides.
bool Text::fitsBox(double slack) const {
    const QRectF d = drawnRect();
    return d.isNull() || bounds().adjusted(-slack, -slack, slack, slack).contains(d);
}

void Text::paint(QPainter* p) {
    if (text_.isEmpty()) return;
    const QColor c = drawColor();
    if (c.alpha() == 0) return;
    relayout();
    const QRectF r = toPaintRect(bounds());
    const double y = firstLineTop(r);
    const QTransform t = p->transform();
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    p->save();
    const bool animating = cacheMisses_ >= 2;  // a text that changes every frame is drawn directly
    if (t.type() <= QTransform::TxScale && shown_ * sy > kCachedGlyphPixels && !animating) {
        // Large type: Qt draws glyphs above its glyph-cache size as outline paths every frame, so
        // the laid-out text is drawn once into a picture at device size and blitted.
        const double pad = shown_ * 0.5;
        const QRectF area = r.adjusted(-pad, -pad, pad, pad);
        const QSize px(std::max(1, int(std::ceil(area.width() * sx))), std::max(1, int(std::ceil(area.height() * sy))));
        QColor opaque = c;
        opaque.setAlpha(255);
        const CacheKey key{layoutSerial_, shown_, QSize(), opaque.rgb(), y - r.top(), text_};
        // While a piece pulses or grows, the picture is reused scaled (within a fifth of the size
        // it was drawn at) rather than drawn again every frame.
        const bool sameScale = std::abs(sx - cacheSx_) < 1e-6 && std::abs(sy - cacheSy_) < 1e-6;
        const bool nearScale = cacheSx_ > 0 && std::abs(sx / cacheSx_ - 1) < 0.2 && std::abs(sy / cacheSy_ - 1) < 0.2;
        PictureCache& cache = PictureCache::Shared();
        QImage picture = key == cacheKey_ && nearScale ? cache.Find(pictureKey_) : QImage();
        const bool miss = picture.isNull();
        cacheMisses_ = miss ? cacheMisses_ + 1 : 0;
        if (miss) {
            picture = QImage(px, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter ip(&picture);
            ip.setRenderHint(QPainter::TextAntialiasing);
            ip.scale(sx, sy);
            ip.translate(-area.left(), -area.top());
            ip.setPen(opaque);
            drawLines(&ip, r, y);
            ip.end();
            if (!id_) id_ = nextOwnerId();
            cache.Remove(pictureKey_);
            pictureKey_ = (KeyBytes('t') << id_).b;
            picture = cache.Insert(pictureKey_, std::move(picture));
            cacheKey_ = key;
            cacheSx_ = sx;
            cacheSy_ = sy;
        } else if (!sameScale) {
            p->setOpacity(p->opacity() * c.alphaF());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            drawTransformed(p, area, picture);
            p->restore();
            return;
        }
        p->setOpacity(p->opacity() * c.alphaF());
        blit(p, area, picture);
        p->restore();
        return;
    }
    if (animating && --cacheMisses_ < 2) cacheMisses_ = 0;  // try the picture again later
    // Fades go into the pen's alpha: Qt draws text under a painter opacity below 1 as outline
    // paths, twenty times slower than from its glyph cache.
    QColor pen = c;
    if (p->opacity() < 1.0) {
        pen.setAlphaF(pen.alphaF() * p->opacity());
        p->setOpacity(1.0);
    }
    p->setPen(pen);
    p->setRenderHint(QPainter::TextAntialiasing);
    drawLines(p, r, y);
    p->restore();
}

// ---- events -------------------------------------------------------------------------------

namespace {
// One pointer from press to release. The pointers are borrowed: the listener installed in Process
// clears them when their object is destroyed, so each has to be tested before use.
struct Press {
    int id;
    PointerKind kind;
    GameObject* hit = nullptr;       // the raycast target pressed
    GameObject* handlerObj = nullptr;
    PointerHandler* handler = nullptr;
    GameObject* dragObj = nullptr;
    PointerHandler* drag = nullptr;
    QPointF pressPos{}, lastPos{};
    bool dragging = false;
};
struct EvState {
    std::vector<Press> presses;
    World* hooked = nullptr;
};
EvState& ES() {
    static EvState s;
    return s;
}

// Returns the object's first component that handles pointers, is enabled and, if asked, wants
// drags.
PointerHandler* handlerOn(GameObject* g, bool wantDrag) {
    for (const auto& c : g->components()) {
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (!h || !h->handlesPointer()) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
        if (wantDrag && !h->wantsDrag()) continue;
        return h;
    }
    return nullptr;
}

// Climbs from the hit object to the nearest ancestor with a fitting handler. Press and drag are
// looked up separately, so a button inside a scroll view can take the press while the view takes
// the drag.
GameObject* findHandler(GameObject* from, bool wantDrag, PointerHandler** out) {
    for (GameObject* g = from; g; g = g->parent())
        if (PointerHandler* h = handlerOn(g, wantDrag)) {
            *out = h;
            return g;
        }
    *out = nullptr;
    return nullptr;
}

bool underCanvas(const GameObject* g) {
    for (const GameObject* o = g; o; o = o->parent())
        if (o->GetComponent<Canvas>()) return true;
    return false;
}

// A point outside a clipping ancestor (a scroll viewport) cannot hit what it hides.
bool clippedAway(const GameObject* g, QPointF scenePt) {
    // Starts at the parent, since an object's own clipping hides its children and not itself.
    for (const GameObject* o = g->parent(); o; o = o->parent()) {
        auto* oi = static_cast<const ObjectItem*>(o->item());
        if (oi->clipsChildren() && !o->localRect().contains(oi->mapFromScene(scenePt))) return true;
    }
    return false;
}
}  // namespace

// Takes screen pixels with y up and flips them for the scene. Canvases are refreshed first so that
// their transforms match the present screen size. Items come topmost first; one that fails a test
// lets the ray go on to the item below, and null means that nothing was hit.
GameObject* EventSystem::RaycastUI(World& world, QPointF screen) {
    const QPointF scenePt(screen.x(), Screen::height - screen.y());
    for (Canvas* c : Canvas::all()) c->refresh();
    const auto items = world.graphicsScene()->items(scenePt, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
    for (QGraphicsItem* it : items) {
        auto* oi = dynamic_cast<ObjectItem*>(it);
        if (!oi || !oi->owner()) continue;
        GameObject* g = oi->owner();
        if (g->destroyed() || !g->activeInHierarchy()) continue;
        Graphic* gr = nullptr;
        for (const auto& comp : g->components())
            if (auto* x = dynamic_cast<Graphic*>(comp.get()); x && x->raycastTarget && x->enabled()) gr = x;
        if (!gr) continue;
        // The scene query went by item bounds, so the point is tested again against the object's
        // own rect in its local space.
        const QPointF local = it->mapFromScene(scenePt);
        if (!g->localRect().contains(local)) continue;
        if (!underCanvas(g) || !CanvasGroup::BlocksRaycastsAt(g) || clippedAway(g, scenePt)) continue;
        return g;
    }
    return nullptr;
}

void EventSystem::Process(World& world) {
    EvState& s = ES();
    // Runs once for each new world: presses from the old one are dropped, and a listener is added
    // that clears pointers to destroyed objects.
    if (s.hooked != &world) {
        s.hooked = &world;
        s.presses.clear();
        world.destroyListeners().push_back([](GameObject* g) {
            for (Press& p : ES().presses) {
                if (p.hit == g) p.hit = nullptr;
                if (p.handlerObj == g) { p.handlerObj = nullptr; p.handler = nullptr; }
                if (p.dragObj == g) { p.dragObj = nullptr; p.drag = nullptr; }
            }
        });
    }
    struct Ptr { int id; PointerKind kind; TouchPhase phase; QPointF pos; double ts; };
    std::vector<Ptr> ptrs;
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch t = Input::GetTouch(i);
        ptrs.push_back({t.fingerId, PointerKind::Touch, t.phase, t.position, t.timestamp});
    }
    // The mouse uses id -1. Press and release are tested separately, so a click within one frame
    // yields Began and then Ended; Moved is left out in the frame of the press.
    if (Input::GetMouseButtonDown(0)) ptrs.push_back({-1, PointerKind::Mouse, TouchPhase::Began, Input::mousePosition(), Input::lastEventTime()});
    if (Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0)) ptrs.push_back({-1, PointerKind::Mouse, TouchPhase::Moved, Input::mousePosition(), Input::lastEventTime()});
    if (Input::GetMouseButtonUp(0)) ptrs.push_back({-1, PointerKind::Mouse, TouchPhase::Ended, Input::mousePosition(), Input::lastEventTime()});

    for (const Ptr& pt : ptrs) {
        auto it = std::find_if(s.presses.begin(), s.presses.end(), [&](const Press& p) { return p.id == pt.id; });
        PointerEvent ev;
        ev.pointerId = pt.id;
        ev.kind = pt.kind;
        ev.screen = pt.pos;
        ev.timestamp = pt.ts;
        if (pt.phase == TouchPhase::Began) {
            if (it != s.presses.end()) s.presses.erase(it);
            Press p{pt.id, pt.kind};
            p.hit = RaycastUI(world, pt.pos);
            p.pressPos = p.lastPos = pt.pos;
            if (p.hit) {
                p.handlerObj = findHandler(p.hit, false, &p.handler);
                p.dragObj = findHandler(p.hit, true, &p.drag);
            }
            ev.pressScreen = pt.pos;
            ev.pressed = p.handlerObj;
            // Stored before the handler is called, so that the destroy listener can reach this
            // press if the call destroys its object.
            s.presses.push_back(p);
            if (p.handler) p.handler->OnPointerDown(ev);
            continue;
        }
        if (it == s.presses.end()) continue;
        Press& p = *it;
        ev.pressScreen = p.pressPos;
        ev.pressed = p.handlerObj;
        ev.delta = pt.pos - p.lastPos;
        if (pt.phase == TouchPhase::Moved || pt.phase == TouchPhase::Stationary) {
            // The distance is measured from the press, not from the last position, so slow
            // movement adds up. With a threshold of 10, moves to 6 and then 12 start the drag at
            // 12, with a delta of 6.
            if (!p.dragging && p.drag && QLineF(p.pressPos, pt.pos).length() >= dragThreshold) {
                p.dragging = true;
                p.drag->OnBeginDrag(ev);
            }
            // Tested again because OnBeginDrag may have destroyed the drag object. The frame that
            // starts a drag also sends its first OnDrag.
            if (p.dragging && p.drag && pt.pos != p.lastPos) p.drag->OnDrag(ev);
            p.lastPos = pt.pos;
            continue;
        }
        // Ended or cancelled.
        if (p.handler) p.handler->OnPointerUp(ev);
        if (p.dragging && p.drag) p.drag->OnEndDrag(ev);
        // A press that became a drag, or that was cancelled, gives no click.
        if (!p.dragging && p.handler && pt.phase == TouchPhase::Ended) {
            GameObject* now = RaycastUI(world, pt.pos);
            PointerHandler* h2 = nullptr;
            GameObject* o2 = now ? findHandler(now, false, &h2) : nullptr;
            // Compares handlers, not the objects hit, so a finger that slides from a button's icon
            // to its background still clicks it.
            if (o2 == p.handlerObj && h2 == p.handler) p.handler->OnPointerClick(ev);
        }
        s.presses.erase(std::find_if(s.presses.begin(), s.presses.end(), [&](const Press& q) { return q.id == pt.id; }));
    }
}

void EventSystem::Reset() { ES() = EvState{}; }

// ---- controls -----------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    return interactable && gameObject() && CanvasGroup::InteractableAt(gameObject());
}

void Selectable::LateUpdate() {
    if (!tintTransition || !targetGraphic) return;
    // Disabled wins over pressed. Written on each LateUpdate, so a change in a parent's
    // CanvasGroup shows without any notice being sent.
    targetGraphic->tint = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

void Button::OnPointerClick(const PointerEvent&) {
    // The interactable test is made here and not in Click, so code that calls Click directly runs
    // the listeners even on a disabled button.
    if (IsInteractable()) Click();
}

void Button::Click() {
    // Listeners may change the list (a screen re-binds its buttons): call a copy.
    auto fns = onClick;
    for (auto& f : fns) f();
}

}  // namespace engine
