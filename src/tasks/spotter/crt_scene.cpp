// The scene "CRT": two answer buttons at the screen edges, a divider down the middle, and the two
// arrow pictures the trials show.
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/pieces.h"
#include "tasks/task_scene.h"
#include "tasks/spotter/crt_game.h"

namespace veska {

namespace {

// Common base of the answer buttons and the divider. It adds the animator and UsherLook but no
// image, so the callers add their own visuals.
engine::GameObject* usherPiece(engine::GameObject* parent, const QString& name) {
    engine::GameObject* g = parent->CreateChild(name);
    g->AddComponent<engine::Animator>(PieceControllers::Usher());
    g->AddComponent<UsherLook>();
    return g;
}

// Builds one button as a parent with two picture children. The collider sits on the parent, which
// is also the object the game receives; its radius is half the disc's diameter, so the hit circle
// matches the disc: 1.0 for a diameter of 2.0.
engine::GameObject* answerButton(engine::GameObject* parent, const QString& name, bool left, float diameter) {
    engine::GameObject* b = usherPiece(parent, name);
    b->setLocalPosition(left ? -7 : 7, -2.4f, 0);
    b->AddComponent<engine::CircleCollider2D>()->radius = diameter / 2;
    engine::GameObject* disc = b->CreateChild("Disc");
    disc->setSizeDelta(diameter, diameter);
    auto* img = disc->AddComponent<engine::Image>();
    img->circle = true;
    img->color = Palette::slot;
    img->outlineColor = Palette::spotter;
    img->outlineWidth = 0.09f;
    img->shadowColor = QColor(0, 0, 0, 90);
    engine::GameObject* icon = b->CreateChild("Arrow");
    // The arrow scales with the button: 1.1 units on a 2.0 button, 1.43 on a 2.6 one.
    icon->setSizeDelta(diameter * 0.55f, diameter * 0.55f);
    auto* arrow = icon->AddComponent<engine::Image>();
    arrow->setSprite(engine::Sprite::Load(left ? "art/arrow_left.svg" : "art/arrow_right.svg"));
    arrow->preserveAspect = true;
    return b;
}

// Sets no position, so both arrow pictures keep the same default spot under the task object.
engine::GameObject* stimulus(engine::GameObject* parent, const QString& name, const QString& art) {
    engine::GameObject* g = parent->CreateChild(name);
    g->setSizeDelta(2.6f, 2.6f);
    auto* img = g->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load(art));
    img->preserveAspect = true;
    return g;
}

void BuildSpotter(engine::World& w, bool phoneLayout) {
    TaskSceneParts parts = BuildTaskScene(w, Palette::spotter);
    engine::GameObject* task = parts.board->CreateChild("CRTGame");

    engine::GameObject* divider = usherPiece(task, "DividerLine");
    divider->setSizeDelta(0.05f, 8.0f);
    auto* line = divider->AddComponent<engine::Image>();
    line->color = QColor(255, 255, 255, 60);
    line->cornerRadius = 0.025f;

    auto* game = task->AddComponent<CRTGame>();
    game->phoneLayout = phoneLayout;
    game->refCamera = parts.camera;
    game->buttonLeft = answerButton(task, "ButtonLeft", true, 2.0f);
    game->buttonRight = answerButton(task, "ButtonRight", false, 2.0f);
    game->buttonLeftAlt = answerButton(task, "ButtonLeftAlt", true, 2.6f);
    game->buttonRightAlt = answerButton(task, "ButtonRightAlt", false, 2.6f);
    game->pointingLeft = stimulus(task, "PointingLeft", "art/arrow_left.svg");
    game->pointingRight = stimulus(task, "PointingRight", "art/arrow_right.svg");
    game->dividerLine = divider;
    AssignTaskSounds(game);
}

}  // namespace

void RegisterSpotterScene(bool phoneLayout) {
    engine::SceneManager::Register("CRT", [phoneLayout](engine::World& w) { BuildSpotter(w, phoneLayout); });
}

}  // namespace veska
