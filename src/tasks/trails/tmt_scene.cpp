// The scene "TMT": the drawing surface behind everything, the 18 nodes, the ring that marks the
// start node and the marker that follows the finger.
#include "app/instructions/instructions_manager.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/pieces.h"
#include "tasks/task_scene.h"
#include "tasks/trails/draw_line2.h"
#include "tasks/trails/node_sequence.h"
#include "tasks/trails/tmt_game.h"
#include "tasks/trails/tmt_tutorial.h"
#include "tasks/trails/trails_layouts.h"

namespace veska {

namespace {

engine::GameObject* startMarker(engine::GameObject* parent) {
    engine::GameObject* g = parent->CreateChild("StartMarker");
    g->setSortingOrder(-1);
    g->AddComponent<engine::Animator>(PieceControllers::Usher());
    g->AddComponent<UsherLook>();
    const float d = 2 * trails::kStartMarkerRadius;
    // A faint disc and a bright ring drawn apart: an image's alpha applies to all of it.
    engine::GameObject* glowObj = g->CreateChild("Glow");
    glowObj->setSizeDelta(d, d);
    auto* glow = glowObj->AddComponent<engine::Image>();
    glow->circle = true;
    QColor faint = Palette::trails;
    faint.setAlpha(40);
    glow->color = faint;
    glow->raycastTarget = false;
    engine::GameObject* ringObj = g->CreateChild("Ring");
    ringObj->setSizeDelta(d, d);
    auto* ring = ringObj->AddComponent<engine::Image>();
    ring->circle = true;
    ring->color = Qt::transparent;
    ring->outlineColor = Palette::trails;
    ring->outlineWidth = 0.06f;
    ring->raycastTarget = false;
    return g;
}

engine::GameObject* trackerMarker(engine::GameObject* parent) {
    engine::GameObject* g = parent->CreateChild("Tracker");
    g->setSortingOrder(10);
    g->setSizeDelta(0.36f, 0.36f);
    auto* img = g->AddComponent<engine::Image>();
    img->circle = true;
    img->color = QColor(255, 255, 255, 230);
    img->outlineColor = Palette::trails;
    img->outlineWidth = 0.07f;
    img->shadowColor = QColor(0, 0, 0, 90);
    img->raycastTarget = false;
    return g;
}

void BuildTrails(engine::World& w) {
    TaskSceneParts parts = BuildTaskScene(w, Palette::trails);
    // Narrow screens see a little more of the board so that the whole layout fits.
    parts.camera->orthographicSize = TrailsLayouts::ViewHalfHeightFor(engine::Screen::aspect());

    engine::GameObject* task = parts.board->CreateChild("TMTGame");

    engine::GameObject* surface = task->CreateChild("DrawLine2");
    surface->setSortingOrder(-10);
    surface->setLocalPosition(0, 0, 1);
    auto* line = surface->AddComponent<DrawLine2>();
    line->refCamera = parts.camera;
    line->brushColor = Palette::trails;
    surface->AddComponent<DrawingSurfaceView>()->line = line;

    engine::GameObject* refRect = task->CreateChild("RefRect");
    engine::GameObject* nodes = task->CreateChild("Nodes");
    auto* sequence = nodes->AddComponent<NodeSequence>(refRect);

    auto* game = task->AddComponent<TMTGame>();
    game->refCamera = parts.camera;
    game->nodeSequence = sequence;
    game->drawLine = line;
    game->refStart = startMarker(task);
    game->tracker = trackerMarker(task);
    AssignTaskSounds(game);
}

}  // namespace

void RegisterTrailsScene() { engine::SceneManager::Register("TMT", BuildTrails); }

void AttachTrailsTutorialLabels(engine::GameObject* screen, const TrailsTutorialLabels::Groups& letters,
                                const TrailsTutorialLabels::Groups& numbers) {
    auto* setup = screen->AddComponent<TMTTutorialSetup>();
    for (size_t k = 0; k < 9; ++k) {
        *setup->letterGroups()[k] = letters[k];
        *setup->numberGroups()[k] = numbers[k];
    }
    setup->Apply();
}

}  // namespace veska
