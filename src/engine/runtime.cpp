#include "engine/runtime.h"

#include <QGraphicsScene>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace engine {

namespace {
Runtime* g_rt = nullptr;
}  // namespace

Runtime::Runtime() {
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
    loop_.reset();
    world_.reset();
    EventSystem::Reset();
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
    const int band = std::max(1, int(std::lround(double(w) / kNarrowestAspect)));
    return {0, (h - band) / 2, w, band};
}

void Runtime::SetWindowSize(QSize window) {
    const QRect v = ViewportIn(window);
    SetScreenSize(v.width(), v.height());
}

void Runtime::renderTo(QPainter& p, QSize window) {
    SetWindowSize(window);
    const QRect v = ViewportIn(window);
    world_->syncForRender();
    const Camera* cam = Camera::main();
    if (v.size() != window) p.fillRect(QRect(QPoint(0, 0), window), Qt::black);
    p.save();
    p.translate(v.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), v.size()));
    p.fillRect(QRectF(0, 0, Screen::width, Screen::height), cam ? cam->backgroundColor : QColor(0x0b, 0x1a, 0x33));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, Screen::width, Screen::height);
    world_->graphicsScene()->render(&p, r, r);
    p.restore();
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
