/*
 * Gives each test its own engine runtime that advances only when ticked, so results do not depend
 * on real time. Pointer helpers queue an event and then tick, so it is handled before they return.
 * screenOf yields the coordinates that these helpers and pixel take, which lets a test press an
 * object or look up its drawn colour.
 */
#pragma once
// A canvas in a fresh runtime, frames on a manual clock and pointer input in screen pixels.
#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <QImage>
#include <memory>

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { Start(1920, 1080); }
    void TearDown() override { rt.reset(); }

    void Start(int w, int h) {
        // The old runtime goes before the screen size changes and the new one is built. A test may
        // call this again for another size, but object pointers it took earlier are then dangling.
        rt.reset();
        engine::Runtime::SetScreenSize(w, h);
        rt = std::make_unique<engine::Runtime>();
        canvasObj = rt->world().Create("Canvas");
        canvas = canvasObj->AddComponent<engine::Canvas>();
    }
    engine::World& world() { return rt->world(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) rt->loop().tick(1.0 / 60.0);
    }
    // Screen pixels (origin bottom-left) of a point in an object's local space.
    QPointF screenOf(engine::GameObject* g, QPointF local = {}) {
        // Brings the canvas up to date before mapping; the scene's y points down, hence the flip
        // below.
        canvas->refresh();
        const QPointF s = g->item()->mapToScene(local);
        return {s.x(), engine::Screen::height - s.y()};
    }
    void press(QPointF p) {
        engine::Input::QueueMouseButton(0, true, p);
        frame();
    }
    void moveTo(QPointF p) {
        engine::Input::QueueMouseMove(p);
        frame();
    }
    void release(QPointF p) {
        engine::Input::QueueMouseButton(0, false, p);
        frame();
    }
    void tap(QPointF p) {
        press(p);
        release(p);
    }
    // Press, move in even steps, release.
    void drag(QPointF from, QPointF to, int steps = 10) {
        press(from);
        // Takes steps + 2 frames in all, 12 by default, which matters where speed counts.
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * (double(i) / steps));
        release(to);
    }
    QImage render() { return rt->render(QSize(engine::Screen::width, engine::Screen::height)); }
    // Pixel at screen coordinates (origin bottom-left).
    static QColor pixel(const QImage& img, QPointF screen) {
        // Row 0 of the image is the top, so screen y 0 reads row height - 1.
        return img.pixelColor(int(screen.x()), img.height() - 1 - int(screen.y()));
    }

    std::unique_ptr<engine::Runtime> rt;
    engine::GameObject* canvasObj = nullptr;
    engine::Canvas* canvas = nullptr;
};

// The tolerance is per channel and inclusive, and alpha is ignored: 200 matches 212 but not 213.
inline bool near(const QColor& a, const QColor& b, int tol = 12) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace uitest
