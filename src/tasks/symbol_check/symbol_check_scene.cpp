#include "tasks/symbol_check/symbol_check_scene.h"

#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/pieces.h"
#include "tasks/task_scene.h"
#include "tasks/symbol_check/tbt_game.h"

namespace veska {

namespace {

constexpr float kStripY = 1.2f;     // the strip runs through the answer area
constexpr float kButtonsY = -2.5f;

// The countdown ring's faint track shows only while the ring runs.
class RingTrack : public engine::Behaviour {
public:
    engine::Image* ring = nullptr;
    engine::Image* track = nullptr;
    void LateUpdate() override {
        // Alpha 30 repeats the value the track is built with below; change both together.
        if (ring && track) track->outlineColor.setAlpha(ring->fillAmount > 0 ? 30 : 0);
    }
};

// With raycastTarget off, the guide, the area and the ring do not catch pointer input meant for
// the buttons.
engine::Image* AddImage(engine::GameObject* g, float w, float h) {
    g->setSizeDelta(w, h);
    auto* img = g->AddComponent<engine::Image>();
    img->raycastTarget = false;
    return img;
}

}  // namespace

void BuildSymbolCheckScene(engine::World& w, bool phoneLayout) {
    const TaskSceneParts parts = BuildTaskScene(w, Palette::symbolCheck);
    engine::GameObject* board = parts.board;

    // A faint guide along the strip's path, behind everything.
    engine::GameObject* guide = board->CreateChild("StripGuide");
    guide->setLocalPosition(0, kStripY, 0);
    guide->setSortingOrder(-2);
    engine::Image* guideImg = AddImage(guide, 40, 0.04f);
    guideImg->color = QColor(255, 255, 255, 28);

    // The answer area: the covered disc comes to rest here.
    engine::GameObject* area = board->CreateChild("InputArea");
    area->setLocalPosition(0, kStripY, 0);
    area->setSortingOrder(-1);
    engine::Image* areaImg = AddImage(area, 1.9f, 1.9f);
    areaImg->cornerRadius = 0.42f;
    QColor areaFill = Palette::symbolCheck;
    areaFill.setAlpha(34);
    areaImg->color = areaFill;
    areaImg->outlineColor = Palette::symbolCheck;
    areaImg->outlineWidth = 0.045f;

    engine::GameObject* buttons = board->CreateChild("Buttons");
    buttons->setLocalPosition(0, kButtonsY, 0);

    // The countdown ring over the disc being asked about, with a faint track.
    engine::GameObject* timer = board->CreateChild("DisplayTimer");
    timer->setSortingOrder(5);
    engine::GameObject* ringObj = timer->CreateChild("Ring");
    ringObj->setLocalPosition(0, kStripY, 0);
    engine::Image* ring = AddImage(ringObj, 1.52f, 1.52f);
    ring->circle = true;
    ring->color = Qt::transparent;
    ring->outlineColor = Qt::white;
    ring->outlineWidth = 0.07f;
    ring->type = engine::Image::Type::Filled;
    ring->fillOrigin = engine::Image::FillOrigin::Top;
    ring->fillClockwise = true;
    ring->fillAmount = 0;
    engine::GameObject* trackObj = ringObj->CreateChild("Track");
    engine::Image* track = AddImage(trackObj, 1.52f, 1.52f);
    track->circle = true;
    track->color = Qt::transparent;
    track->outlineColor = QColor(255, 255, 255, 30);
    track->outlineWidth = 0.07f;
    auto* trackLook = trackObj->AddComponent<RingTrack>();
    trackLook->ring = ring;
    trackLook->track = track;

    engine::GameObject* task = board->CreateChild("TBTGame");
    auto* game = task->AddComponent<TBTGame>();
    game->phoneLayout = phoneLayout;
    game->refCamera = parts.camera;
    game->refInputArea = area;
    game->refButtons = buttons;
    game->refDisplayTimer = timer;
    game->discTemplate = [](engine::GameObject* parent) { return CreateDiscPiece(parent); };
    AssignTaskSounds(game);
}

void RegisterSymbolCheckScene(bool phoneLayout) {
    engine::SceneManager::Register("NBack", [phoneLayout](engine::World& w) { BuildSymbolCheckScene(w, phoneLayout); });
}

}  // namespace veska
