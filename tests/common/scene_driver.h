#pragma once
// Drives a scene the way a participant does, one frame at a time on the manual clock: keys, taps
// (a finger) and clicks (the mouse) at screen points, which `screenOf` finds for world objects.
// Scene fixtures derive from it and hand it their runtime.
#include <QPointF>
#include <QVector3D>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/runtime.h"

namespace testing_support {

class SceneDriver {
public:
    // Only keeps the reference: a fixture may pass its runtime before constructing it.
    explicit SceneDriver(engine::Runtime& runtime) : runtime_(runtime) {}

    void frame(double seconds = 1.0 / 60.0) { runtime_.loop().tick(seconds); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void wait(double seconds) { runtime_.loop().advance(seconds, 1.0 / 60.0); }

    // Down during the next frame, up in the one after.
    void key(int qtKey) {
        engine::Input::QueueKey(qtKey, true);
        frame();
        engine::Input::QueueKey(qtKey, false);
    }
    // A finger touches during the next frame and lifts in the one after.
    void tap(QPointF screen, int finger = 1) {
        engine::Input::QueueTouch(finger, engine::TouchPhase::Began, screen);
        frame();
        engine::Input::QueueTouch(finger, engine::TouchPhase::Ended, screen);
    }
    // The mouse button goes down during the next frame and up in the one after.
    void click(QPointF screen) {
        engine::Input::QueueMouseButton(0, true, screen);
        frame();
        engine::Input::QueueMouseButton(0, false, screen);
    }

    // Where a world object appears on screen (pixels, origin bottom left) through `camera`, by
    // default the main one.
    static QPointF screenOf(const engine::GameObject* object, const engine::Camera* camera = nullptr) {
        if (!camera) camera = engine::Camera::main();
        const QVector3D p = object->position();
        return camera->WorldToScreenPoint(QPointF(p.x(), p.y()));
    }

private:
    engine::Runtime& runtime_;
};

}  // namespace testing_support
