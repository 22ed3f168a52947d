#include "engine/runtime.h"

#include <QGraphicsScene>
#include <QPainter>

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

void Runtime::renderTo(QPainter& p) {
    world_->syncForRender();
    const Camera* cam = Camera::main();
    p.fillRect(QRectF(0, 0, Screen::width, Screen::height), cam ? cam->backgroundColor : QColor(0x0b, 0x1a, 0x33));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, 0, Screen::width, Screen::height);
    world_->graphicsScene()->render(&p, r, r);
}

QImage Runtime::render(QSize size) {
    SetScreenSize(size.width(), size.height());
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    renderTo(p);
    p.end();
    return img;
}

}  // namespace engine
