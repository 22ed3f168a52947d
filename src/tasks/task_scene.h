#pragma once
// What every task scene has: the AppManager, a main camera (orthographic, 10 units tall) with its
// listener, a standard canvas with the frame-time label (tagged "PerfTracker") and, in free play,
// a quit button back to the menu.
#include <QColor>

#include "engine/camera.h"
#include "engine/object.h"

namespace engine {
class World;
}

namespace veska {

class VESKAGame;

struct TaskSceneParts {
    engine::Camera* camera = nullptr;
    engine::GameObject* canvas = nullptr;  // "CanvasSTD", reference 1920×1080
    engine::GameObject* board = nullptr;   // root of the task's world objects
};

TaskSceneParts BuildTaskScene(engine::World& world, const QColor& accent);

// The feedback clips every timed task plays.
void AssignTaskSounds(VESKAGame* game);

}  // namespace veska
