#include "engine/runtime.h"

#include <QGraphicsScene>
#include <QPainter>
#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/frame_figures.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/static_layer.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace engine {

namespace {
Runtime* g_rt = nullptr;
}  // namespace

Runtime::Runtime() {
#if defined(__GLIBC__)
    // Pictures of megabytes (frames, layers, shape and graph pictures) come and go every few
    // frames. glibc maps each afresh and unmaps it when freed: every new one faults its pages in
    // again and every free costs the kernel a millisecond or more of the frame. Taken from the
    // heap instead, a freed picture's pages serve the next one (the peak stays the same); up to
    // 16 MB left free at the heap's top is kept for that.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
    Time::Reset();
    Input::Reset();
    EventSystem::Reset();
    SceneManager::Reset();
    world_ = std::make_unique<World>();
    loop_ = std::make_unique<FrameLoop>(*world_);
    Tween::Clear();
    Audio::Reset();
    loop_->services().push_back([] { Tween::Update(); });
    loop_->services().push_back([] { Audio::Update(); });
    // Nothing may animate an object that is gone.
    world_->destroyListeners().push_back([](GameObject* g) { Tween::CancelOwner(g); });
    g_rt = this;
}

Runtime::~Runtime() {
    Tween::Clear();
    // The loop was built on a reference to the world, so it has to go first.
    loop_.reset();
    world_.reset();
    EventSystem::Reset();
    // A newer Runtime may already have taken the pointer; then it is left alone.
    if (g_rt == this) g_rt = nullptr;
}

Runtime* Runtime::current() { return g_rt; }

void Runtime::SetScreenSize(int w, int h) {
    Screen::width = std::max(1, w);
    Screen::height = std::max(1, h);
}

QRect Runtime::ViewportIn(QSize window) {
    const int w = std::max(1, window.width()), h = std::max(1, window.height());
    if (double(w) / double(h) >= kNarrowestAspect) return {0, 0, w, h};
    // A 900×1600 window is narrower than 4:3, so the band is 900 / (4/3) = 675 high and starts at
    // y = 462.
    const int band = std::max(1, int(std::lround(double(w) / kNarrowestAspect)));
    return {0, (h - band) / 2, w, band};
}

void Runtime::SetWindowSize(QSize window) {
    const QRect v = ViewportIn(window);
    SetScreenSize(v.width(), v.height());
}

namespace {
void prepare(QPainter& p, QSize size) {
    p.setClipRect(QRect(QPoint(0, 0), size));
}
void hints(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}
}  // namespace

void Runtime::renderTo(QPainter& p, QSize window) {
    // The frame's work so far: the process's CPU time since the last frame was drawn (the
    // update, a screen opening, input), for whether the layer's picture can be made now.
    const std::int64_t now = ProcessCpuNs();
    const std::int64_t workSoFar = renderEndCpu_ < 0 ? layerRoomNs_ + 1 : now - renderEndCpu_;
    struct Ended {
        Runtime& rt;
        std::int64_t so, far;
        ~Ended() {
            rt.renderEndCpu_ = ProcessCpuNs();
            rt.lastFrameWork_ = rt.renderEndCpu_ - so + far;
        }
    } ended{*this, now, workSoFar};
    SetWindowSize(window);
    const QRect v = ViewportIn(window);
    world_->syncForRender();
    const Camera* cam = Camera::main();
    const QColor background = cam ? cam->backgroundColor : QColor(0x0b, 0x1a, 0x33);
    if (v.size() != window) p.fillRect(QRect(QPoint(0, 0), window), Qt::black);
    p.save();
    p.translate(v.topLeft());
    prepare(p, v.size());
    const QRectF r(0, 0, Screen::width, Screen::height);
    QGraphicsScene* scene = world_->graphicsScene();
    World::LayerPass& pass = world_->layerPass();
    const StaticLayer* layer = cachedLayer(p, v.size(), background, workSoFar);
    showedLayer_ = layer != nullptr;
    if (layer) {
        // The layer's picture holds the background and the layer as they were drawn; the rest
        // goes on top as before.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        blit(&p, QRectF(QPointF(0, 0), v.size()), layerPicture_);
        p.restore();
        hints(p);
        pass = {layer->gameObject(), false, false, false};
        scene->render(&p, r, r);
        const bool outOfOrder = pass.outOfOrder;
        pass = {};
        showedLayer_ = !outOfOrder;
        if (!outOfOrder) {
            p.restore();
            return;
        }
        // Something is now drawn under the layer: drawn whole until the layer changes.
        refusedLook_ = layerLook_;
        layerPicture_ = QImage();
        layerLook_.clear();
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.fillRect(r, background);
    hints(p);
    scene->render(&p, r, r);
    p.restore();
}

const StaticLayer* Runtime::cachedLayer(QPainter& p, QSize size, const QColor& background, std::int64_t workSoFar) {
    const StaticLayer* layer = nullptr;
    for (const StaticLayer* l : world_->staticLayers())
        if (l->isActiveAndEnabled()) {
            layer = l;
            break;
        }
    // The picture is put down pixel for pixel: the painter must map it to whole device pixels,
    // and the background under it must be opaque.
    const QTransform d = p.deviceTransform();
    QByteArray look;
    if (!layer || background.alpha() != 255 || d.type() > QTransform::TxTranslate || d.dx() != std::round(d.dx()) ||
        d.dy() != std::round(d.dy()) || !layer->describe(look)) {
        lastLook_.clear();
        layerLook_.clear();
        layerPicture_ = QImage();
        return nullptr;
    }
    look.append(reinterpret_cast<const char*>(&size), sizeof size);
    const QRgb bg = background.rgba();
    look.append(reinterpret_cast<const char*>(&bg), sizeof bg);
    if (look == layerLook_) return layer;
    // Drawn again only once it rests for a frame: a shape changing size draws from a stand-in
    // picture on the frame it changes.
    const bool resting = look == lastLook_;
    lastLook_ = look;
    if (!resting || look == refusedLook_) {
        layerWaited_ = 0;
        return nullptr;
    }
    // Making the picture takes a few milliseconds (a fresh picture of the screen's size): only
    // after a light frame and in a frame whose work so far is light (not right after a scene's
    // first frame, where a tap may open a screen, nor while a screen's opening keeps frames
    // busy), unless the layer has waited long for one. The frame looks the same either way.
    if ((workSoFar > layerRoomNs_ || lastFrameWork_ > layerRoomNs_) && ++layerWaited_ < layerWaitFrames_)
        return nullptr;
    layerWaited_ = 0;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    QPainter lp(&picture);
    prepare(lp, size);
    const QRectF r(0, 0, size.width(), size.height());
    lp.fillRect(r, background);
    hints(lp);
    World::LayerPass& pass = world_->layerPass();
    pass = {layer->gameObject(), true, false, false};
    PictureCache& cache = PictureCache::Shared();
    cache.BeginNoting();
    world_->graphicsScene()->render(&lp, r, r);
    lp.end();
    const std::vector<QByteArray> drawn = cache.EndNoting();
    const bool outOfOrder = pass.outOfOrder;
    pass = {};
    if (outOfOrder) {
        refusedLook_ = look;
        return nullptr;
    }
    // The layer's picture now holds what its shapes drew (a backdrop larger than the screen is
    // one picture bigger than the screen itself): their pictures go, and are made again only if
    // the layer is drawn again or something else draws the same.
    for (const QByteArray& key : drawn) cache.Remove(key);
    layerPicture_ = std::move(picture);
    layerLook_ = look;
    return layer;
}

QImage Runtime::render(QSize window) {
    QImage img(window, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    renderTo(p, window);
    p.end();
    return img;
}

const QImage& Runtime::renderFrame(QSize window) {
    if (frame_.size() != window) frame_ = QImage(window, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame_);
    renderTo(p, window);
    p.end();
    return frame_;
}

}  // namespace engine
