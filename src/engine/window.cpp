#include "engine/window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include "engine/core/application.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/time.h"

namespace engine {

GameWindow::GameWindow(Runtime& rt) : rt_(rt) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 320);
    resize(1280, 720);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { frame(); });
}

void GameWindow::start() {
    clock_.start();
    const int rate = std::max(1, FrameRate::targetFrameRate);
    timer_.start(std::max(1, 1000 / rate));
}

void GameWindow::frame() {
    // The timer only wakes us; the frame's time comes from the monotonic clock.
    const int rate = std::max(1, FrameRate::targetFrameRate);
    if (timer_.interval() != std::max(1, 1000 / rate)) timer_.setInterval(std::max(1, 1000 / rate));
    if (beforeFrame) beforeFrame();
    rt_.loop().frameAt(double(clock_.nsecsElapsed()) / 1e9);
    if (Application::isQuitting()) {
        close();
        return;
    }
    update();
}

void GameWindow::paintEvent(QPaintEvent*) {
    Runtime::SetScreenSize(width(), height());
    QPainter p(this);
    rt_.renderTo(p);
}

void GameWindow::resizeEvent(QResizeEvent*) { Runtime::SetScreenSize(width(), height()); }

QPointF GameWindow::toScreen(QPointF w) const { return {w.x(), height() - w.y()}; }

static double now() { return Time::realtimeSinceStartup; }

void GameWindow::mousePressEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;  // touches arrive as touches
    const int b = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
    Input::QueueMouseButton(b, true, toScreen(e->position()), now());
}
void GameWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;
    const int b = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
    Input::QueueMouseButton(b, false, toScreen(e->position()), now());
}
void GameWindow::mouseMoveEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;
    Input::QueueMouseMove(toScreen(e->position()), now());
}

void GameWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
        if (isFullScreen()) showNormal();
        else showFullScreen();
        return;
    }
    if (!e->isAutoRepeat()) Input::QueueKey(e->key(), true, now());
}
void GameWindow::keyReleaseEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat()) Input::QueueKey(e->key(), false, now());
}

bool GameWindow::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* te = static_cast<QTouchEvent*>(e);
            for (const QEventPoint& p : te->points()) {
                TouchPhase ph = TouchPhase::Stationary;
                switch (p.state()) {
                    case QEventPoint::Pressed: ph = TouchPhase::Began; break;
                    case QEventPoint::Updated: ph = TouchPhase::Moved; break;
                    case QEventPoint::Released: ph = TouchPhase::Ended; break;
                    default: continue;
                }
                if (e->type() == QEvent::TouchCancel) ph = TouchPhase::Canceled;
                Input::QueueTouch(p.id(), ph, toScreen(p.position()), now());
            }
            e->accept();
            return true;
        }
        default: return QWidget::event(e);
    }
}

}  // namespace engine
