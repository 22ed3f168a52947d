#include "tasks/code_breaker/code_breaker_scene.h"

#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tasks/code_breaker/dss_game.h"
#include "tasks/code_breaker/legacy_animation.h"
#include "tasks/code_breaker/line_renderer.h"
#include "task_framework/pieces.h"
#include "task_framework/sequences/game_layout_select.h"
#include "tasks/task_scene.h"

namespace veska {

namespace {

constexpr float kKeyY = 3.35f;
constexpr float kDigitsY = 0.85f;  // the answer strip runs HEIGHT below
constexpr float kStartX = -4.44f;  // two solved digits stay in view on the left
constexpr float kButtonsY = -3.85f;
constexpr float kButtonsYPhone = -3.45f;  // the taller phone buttons keep clear of the edge

engine::Image* AddImage(engine::GameObject* g, float w, float h) {
    g->setSizeDelta(w, h);
    auto* img = g->AddComponent<engine::Image>();
    img->raycastTarget = false;
    return img;
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

}  // namespace

void BuildCodeBreakerScene(engine::World& w, bool phoneLayout) {
    const TaskSceneParts parts = BuildTaskScene(w, Palette::codeBreaker);
    engine::GameObject* board = parts.board;
    const CodeBreakerLayout layout = CodeBreakerLayout::For(phoneLayout);

    // The key: symbols come from the game, the digits under them belong to the board. The key is
    // scaled on the game's first frame, so the labels are placed for the scaled key.
    engine::GameObject* caption = board->CreateChild("Caption");
    caption->setLocalPosition(0, kKeyY, 0);
    const float labelSpacing = layout.keySpacing / layout.keyScale.x();
    for (int i = 0; i < 6; ++i) {
        engine::GameObject* label = caption->CreateChild("KeyDigit" + QString::number(i + 1));
        label->setLocalPosition(labelSpacing * (float(i) - 2.5f), -0.95f, 0);
        label->setLocalScale(0.01f);  // text is laid out in pixels: 100 per unit
        label->setSizeDelta(90, 70);
        auto* text = label->AddComponent<engine::Text>();
        text->setText(QString::number(i + 1));
        text->setFontSize(44);
        text->setBold(true);
        text->setWrap(false);
        text->color = QColor(255, 255, 255, 215);
    }
    // Its background: placed in board coordinates, as it stands on its own once the key is scaled.
    engine::GameObject* captionBg = caption->CreateChild("CaptionBg");
    captionBg->setLocalPosition(0, kKeyY - 0.38f, 0);
    captionBg->setSortingOrder(-1);
    engine::Image* bg = AddImage(captionBg, layout.keySpacing * 6 + 0.5f, 2.05f);
    bg->cornerRadius = 0.45f;
    bg->color = WithAlpha(Palette::slot, 235);
    bg->outlineColor = WithAlpha(Palette::codeBreaker, 120);
    bg->outlineWidth = 0.035f;

    // The answer position: the game reads it and hides the marker.
    engine::GameObject* start = board->CreateChild("Start");
    start->setLocalPosition(kStartX, kDigitsY, 0);
    engine::Image* marker = AddImage(start, 1.2f, 1.2f);
    marker->circle = true;
    marker->color = Qt::transparent;
    marker->outlineColor = Palette::codeBreaker;
    marker->outlineWidth = 0.05f;

    // The instruction overlay: a lit column through the answer position, digit over slot. It
    // fades out with its clip when the game ends.
    engine::GameObject* ui = board->CreateChild("DSSInstructions");
    ui->setLocalPosition(kStartX, kDigitsY - DSSGame::HEIGHT / 2, 0);
    ui->setSortingOrder(-1);
    engine::Image* column = AddImage(ui, 1.55f, DSSGame::HEIGHT + 1.55f);
    column->cornerRadius = 0.62f;
    column->color = WithAlpha(Palette::codeBreaker, 30);
    column->outlineColor = WithAlpha(Palette::codeBreaker, 110);
    column->outlineWidth = 0.035f;
    auto* fade = ui->AddComponent<LegacyAnimation>();
    fade->AddClip(DSSGame::INSTRUCTIONS_FADE_OUT, 0.5f, [ui](float t) { ui->setOpacity(1.0f - t / 0.5f); });

    engine::GameObject* buttons = board->CreateChild("Buttons");
    buttons->setLocalPosition(0, GameLayoutSelect::Choose(phoneLayout, kButtonsY, kButtonsYPhone), 0);

    engine::GameObject* task = board->CreateChild("DSSGame");
    task->AddComponent<LineRenderer>()->color = QColor(0x5b, 0x4d, 0x9e);
    auto* game = task->AddComponent<DSSGame>();
    game->phoneLayout = phoneLayout;
    game->refCamera = parts.camera;
    game->refStart = start;
    game->refButtons = buttons;
    game->refCaption = caption;
    game->refCaptionBg = captionBg;
    game->refUI = ui;
    game->discTemplate = [](engine::GameObject* parent) { return CreateDiscPiece(parent); };
    AssignTaskSounds(game);
}

void RegisterCodeBreakerScene(bool phoneLayout) {
    engine::SceneManager::Register("DSST", [phoneLayout](engine::World& w) { BuildCodeBreakerScene(w, phoneLayout); });
}

}  // namespace veska
