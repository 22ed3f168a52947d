#include "tasks/task_scene.h"

#include "app/app_manager.h"
#include "engine/audio.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/performance.h"
#include "task_framework/pieces.h"
#include "task_framework/veska_game.h"

namespace veska {

TaskSceneParts BuildTaskScene(engine::World& w, const QColor& accent) {
    TaskSceneParts parts;
    AppManager* app = AppManager::Ensure();

    parts.camera = engine::CreateMainCamera(w, Palette::background);
    parts.camera->gameObject()->AddComponent<engine::AudioListener>();

    parts.board = w.Create("Board");

    parts.canvas = w.Create("CanvasSTD");
    parts.canvas->AddComponent<engine::Canvas>()->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;

    engine::GameObject* perf = parts.canvas->CreateChild("PerfTracker");
    perf->setTag("PerfTracker");
    perf->setRect({1, 0}, {-150, 30}, {260, 40});
    auto* perfText = perf->AddComponent<engine::Text>();
    perfText->setFontSize(20);
    perfText->color = QColor(255, 255, 255, 70);
    perfText->setAlignment(engine::Text::Right | engine::Text::VCenter);
    perf->AddComponent<PerformanceTracker>()->label = perfText;

    // A thin accent bar along the top marks the task.
    engine::GameObject* bar = parts.canvas->CreateChild("AccentBar");
    bar->setRect({0.5f, 1}, {0, -4}, {1920, 8});
    // The anchors now span the canvas from left to right, replacing the single anchor from
    // setRect. With stretched anchors the size is added to the anchored span, so width 0 means
    // full width at any aspect ratio.
    bar->rect().anchorMin = {0, 1};
    bar->rect().anchorMax = {1, 1};
    bar->setSizeDelta(0, 8);
    auto* barImg = bar->AddComponent<engine::Image>();
    barImg->color = accent;
    barImg->raycastTarget = false;

    if (app && app->freePlay) {
        engine::GameObject* quit = parts.canvas->CreateChild("QuitButton");
        quit->setRect({0, 1}, {80, -80}, {96, 96});
        auto* img = quit->AddComponent<engine::Image>();
        img->circle = true;
        img->color = QColor(255, 255, 255, 28);
        engine::GameObject* icon = quit->CreateChild("Icon");
        icon->setRect({0.5f, 0.5f}, {0, 0}, {44, 44});
        auto* iconImg = icon->AddComponent<engine::Image>();
        iconImg->setSprite(engine::Sprite::Load("art/close.svg"));
        // Lets a press on the icon reach the round image behind it, which is the button's target.
        iconImg->raycastTarget = false;
        auto* popup = quit->AddComponent<QuitPopup>();
        auto* button = quit->AddComponent<engine::Button>();
        button->targetGraphic = img;
        // The captured popup sits on the same object as the button, so the pointer stays valid as
        // long as the button does.
        button->AddListener([popup] { popup->Quit(); });
    }
    return parts;
}

void AssignTaskSounds(VESKAGame* game) {
    // Cleared first, so assigning twice does not double the three clips.
    game->audioCorrect.clear();
    for (int i = 1; i <= 3; ++i) game->audioCorrect.push_back(engine::AudioClip::Load("sounds/correct_" + QString::number(i)));
    game->audioIncorrect = engine::AudioClip::Load("sounds/incorrect");
    game->audioIntro = engine::AudioClip::Load("sounds/intro");
    game->audioOutro = engine::AudioClip::Load("sounds/outro");
    game->audioStart = engine::AudioClip::Load("sounds/start");
    // Needs audioStart loaded above. A game without this source keeps the clip alone.
    if (game->audioSourceStart) game->audioSourceStart->clip = game->audioStart;
}

}  // namespace veska
