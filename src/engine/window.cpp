#include "engine/window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <cmath>
#include <ctime>

#include "engine/core/application.h"
#include "engine/event_time.h"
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
    // A frame is presented when its picture has been painted, flushed and taken by the display
    // server: that moment, not the frame's start, is a stimulus onset.
    rt_.loop().present = [this] {
        repaint();
        QGuiApplication::sync();
        return rt_.loop().realtimeFor(clockNow());
    };
}

double GameWindow::clockNow() const { return double(clock_.nsecsElapsed()) / 1e9; }

double GameWindow::eventTime(const QInputEvent* e) const {
    // Stamped on arrival. Events that came in while a frame was being made are only handled after
    // it (or inside its server sync), so for those the frame's start bounds the arrival. The
    // display server's time (whole milliseconds of the same monotonic clock on a local display,
    // wrapping at 32 bits) narrows it to a millisecond; a server on another clock gives no
    // plausible stamp and is ignored.
    EventClues c;
    c.handled = clockNow();
    if (inFrame_ || (frameEnd_ >= 0 && c.handled - frameEnd_ <= kDispatchSlack)) c.busySince = frameStart_;
    if (e->timestamp() != 0) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const double monoMs = double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
        double agoMs = std::fmod(monoMs, 4294967296.0) - double(e->timestamp() & 0xffffffffu);
        if (agoMs < -2147483648.0) agoMs += 4294967296.0;
        c.serverAt = c.handled - agoMs / 1000.0;
    }
    return rt_.loop().realtimeFor(EventArrival(c));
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
    inFrame_ = true;
    frameStart_ = clockNow();
    if (beforeFrame) beforeFrame();
    rt_.loop().frameAt(clockNow());
    frameEnd_ = clockNow();
    inFrame_ = false;
    if (Application::isQuitting()) close();
}

void GameWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    rt_.renderTo(p, size());
}

void GameWindow::resizeEvent(QResizeEvent*) { Runtime::SetWindowSize(size()); }

QPointF GameWindow::toScreen(QPointF w) const {
    // Widget pixels (y down) into the viewport's screen pixels (y up from its bottom edge).
    const QRect v = Runtime::ViewportIn(size());
    return {w.x() - v.x(), double(v.y() + v.height()) - w.y()};
}

void GameWindow::mousePressEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;  // touches arrive as touches
    const int b = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
    Input::QueueMouseButton(b, true, toScreen(e->position()), eventTime(e));
}
void GameWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;
    const int b = e->button() == Qt::LeftButton ? 0 : e->button() == Qt::RightButton ? 1 : 2;
    Input::QueueMouseButton(b, false, toScreen(e->position()), eventTime(e));
}
void GameWindow::mouseMoveEvent(QMouseEvent* e) {
    if (e->source() != Qt::MouseEventNotSynthesized) return;
    Input::QueueMouseMove(toScreen(e->position()), eventTime(e));
}

void GameWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
        if (isFullScreen()) showNormal();
        else showFullScreen();
        return;
    }
    if (!e->isAutoRepeat()) Input::QueueKey(e->key(), true, eventTime(e));
}
void GameWindow::keyReleaseEvent(QKeyEvent* e) {
    if (!e->isAutoRepeat()) Input::QueueKey(e->key(), false, eventTime(e));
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
                Input::QueueTouch(p.id(), ph, toScreen(p.position()), eventTime(te));
            }
            e->accept();
            return true;
        }
        default: return QWidget::event(e);
    }
}

}  // namespace engine
