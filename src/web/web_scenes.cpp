#include "web/web_scenes.h"

#include "app/app_manager.h"
#include "app/delivery_cause.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_scenes.h"
#include "app/ui/menu_screen.h"
#include "app/ui/ui_kit.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "task_framework/pieces.h"
#include "web/inter_game_scene.h"
#include "web/web_flow.h"
#include "web/web_submission.h"

namespace veska {

namespace {

using engine::GameObject;
using S = Strings::S;
using ui::Style;
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;

// `name` becomes the name of the scene object, while `title` is a string key that is looked up
// when a badge or tile is built.
struct Part {
    const char* name;
    S title;
    const char* icon;
    QColor accent;
};
// The order is fixed by BuildWebInterGameScene, which hands tile 0 to `q`, 1 to `c`, 2 to `n`, 3
// to `d` and 4 to `t`. Moving a row here without changing those assignments would put a result
// under another part's title.
const Part kParts[5] = {{"Questionnaire", S::Questionnaire, "art/icon_questionnaire.svg", Palette::questionnaire},
                        {"Spotter", S::Spotter, "art/icon_spotter.svg", Palette::spotter},
                        {"SymbolCheck", S::SymbolCheck_MultiLine, "art/icon_symbol_check.svg", Palette::symbolCheck},
                        {"CodeBreaker", S::CodeBreaker_MultiLine, "art/icon_code_breaker.svg", Palette::codeBreaker},
                        {"Trails", S::Trails, "art/icon_trails.svg", Palette::trails}};

bool rightToLeft() { return CurrentLanguageRunsRightToLeft(); }

engine::Text* Line(GameObject* parent, const QString& name, const QString& text, QVector2D pos, QVector2D size, float font,
                   QColor color = Style::text, bool bold = false) {
    // Anchored at the middle of the parent, so `pos` is an offset from there: {0, 245} lies 245
    // units above the centre.
    engine::Text* t = ui::Label(parent, name, text, {0.5f, 0.5f}, pos, size, font, kCentre, color, bold);
    t->setWrap(true);
    t->setRightToLeft(rightToLeft());
    return t;
}

void Scenery(engine::World& w) {
    engine::CreateMainCamera(w, Style::background);
}

GameObject* Canvas(engine::World& w) {
    GameObject* canvas = w.Create(AppManager::UsePhoneVisuals ? "CanvasPhone" : "CanvasSTD");
    canvas->SetActive(false);  // wired before anything wakes
    canvas->AddComponent<engine::Canvas>();
    return canvas;
}

struct Screen {
    GameObject* object = nullptr;
    MenuScreenAnimController* anim = nullptr;
};

Screen MakeScreen(GameObject* canvas, const QString& name) {
    Screen s;
    s.object = ui::Stretch(canvas, name);
    s.object->AddComponent<engine::Animator>(MenuScreenAnimController::Controller());
    auto* group = s.object->AddComponent<engine::CanvasGroup>();
    // Transparent from the start, so the finished layout does not flash up before the entry
    // animation runs.
    group->setAlpha(0);
    s.anim = s.object->AddComponent<MenuScreenAnimController>();
    // The controller gets the group whose alpha was just set, which lets it fade the screen and
    // its children as one.
    s.anim->canvasGroup = group;
    return s;
}

// Turns its screen on in its first frame (the screen fades and slides in).
class ScreenOn : public engine::Behaviour {
public:
    MenuScreenAnimController* screen = nullptr;
    void Start() override {
        if (screen) screen->On();
    }
};

void Logo(GameObject* parent, QVector2D pos, QVector2D size) {
    GameObject* logo = ui::Rect(parent, "Logo", {0.5f, 0.5f}, pos, size);
    auto* img = logo->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/logo.svg"));
    img->preserveAspect = true;
    // Decoration only: as a raycast target it could catch clicks meant for a control behind it.
    img->raycastTarget = false;
}

// Where part i of five sits in a row: in the reading order, so from the right in Arabic.
float RowX(int i, float step) {
    const float x = (i - 2) * step;
    return CurrentLanguageRunsRightToLeft() ? -x : x;
}

// The five parts as a row of small badges: icon and name.
void PartsRow(GameObject* parent, float y) {
    GameObject* row = ui::Rect(parent, "Parts", {0.5f, 0.5f}, {0, y}, {1500, 230});
    for (int i = 0; i < 5; ++i) {
        // Cells 280 wide at a step of 300 leave gaps of 20. The outer edges reach 740 to either
        // side, inside the row's half width of 750.
        GameObject* cell = ui::Rect(row, kParts[i].name, {0.5f, 0.5f}, {RowX(i, 300), 0}, {280, 230});
        GameObject* icon = ui::Rect(cell, "Icon", {0.5f, 0.5f}, {0, 40}, {130, 130});
        auto* img = icon->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load(kParts[i].icon));
        img->preserveAspect = true;
        img->raycastTarget = false;
        img->shadowColor = QColor(0, 0, 0, 70);
        Line(cell, "Name", AppManager::GetString(kParts[i].title), {0, -75}, {270, 80}, 30, Style::textDim, true);
    }
}

// How many earlier sessions still wait for the backend (and cannot be sent), in the look of the
// research edition's begin screen; empty when nothing waits.
void WaitingCounts(GameObject* parent, QVector2D pos, QVector2D size, float font) {
    const WebFlow::Counts counts = WebFlow::WaitingCounts();
    engine::Text* t = Line(parent, "Waiting", CountLines(counts.waiting, counts.cannotBeSent), pos, size, font, Style::textDim);
    t->setBestFit(true, font * 0.6f);
}

// The entry screen of both editions: logo, what is ahead, and the begin button.
void IntroScreen(GameObject* canvas, const QString& screenName, S title, S blurb) {
    Screen s = MakeScreen(canvas, screenName);
    canvas->AddComponent<ScreenOn>()->screen = s.anim;
    Logo(s.object, {0, 390}, {460, 150});
    Line(s.object, "Title", AppManager::GetString(title), {0, 245}, {1500, 110}, 64, Style::text, true);
    Line(s.object, "Blurb", AppManager::GetString(blurb), {0, 140}, {1400, 100}, 38, Style::textDim);
    PartsRow(s.object, -60);
    ui::ButtonParts b = ui::MakeButton(s.object, "BeginTestButton", AppManager::GetString(S::BeginTest), {0.5f, 0.5f}, {0, -300},
                                       {640, 150}, [] { WebFlow::Begin(); }, Style::primary, 56);
    b.label->setRightToLeft(rightToLeft());
    WaitingCounts(s.object, {0, -412}, {1500, 70}, 32);
    Line(s.object, "Contact", AppManager::GetString(S::NIMBOContact), {0, -482}, {1400, 56}, 30, Style::textDim);
}

// One tile of the inter-task scene.
struct Tile {
    GameObject* object = nullptr;
    engine::Text* result = nullptr;
    engine::Text* outcome = nullptr;
};

Tile MakeTile(GameObject* panel, int i) {
    Tile t;
    // Tiles 300 wide at a step of 340 leave gaps of 40 and reach 830 to either side, so the panel
    // of 1720 keeps a margin of 30 at each end.
    engine::Image* bg = ui::Panel(panel, kParts[i].name, {0.5f, 0.5f}, {RowX(i, 340), 0}, {300, 380}, Style::panelLight, 32);
    bg->shadowColor = QColor(0, 0, 0, 90);
    t.object = bg->gameObject();
    // Anchored to the tile's top edge; the offset of 9 is half the bar's height of 18.
    engine::Image* bar = ui::Panel(t.object, "Accent", {0.5f, 1}, {0, -9}, {300, 18}, kParts[i].accent, 9);
    bar->raycastTarget = false;
    GameObject* icon = ui::Rect(t.object, "Icon", {0.5f, 0.5f}, {0, 85}, {130, 130});
    auto* img = icon->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load(kParts[i].icon));
    img->preserveAspect = true;
    img->raycastTarget = false;
    Line(t.object, "Name", AppManager::GetString(kParts[i].title), {0, -30}, {280, 90}, 32, Style::text, true);
    // Both texts start empty. Their pointers go out through the Tile so that InterGameScene can
    // fill them.
    t.result = Line(t.object, "Result", "", {0, -100}, {280, 50}, 30, Style::textDim);
    t.outcome = Line(t.object, "Outcome", "", {0, -150}, {280, 70}, 24, Style::textDim);
    return t;
}

}  // namespace

void BuildWebIntro(engine::World& w) {
    // Comes first because the canvas name and the texts below are read through AppManager.
    AppManager::Ensure();
    WebFlow::Install(WebFlow::Edition::Web);
    // The returned pointer is not needed: the call makes sure the one submission object exists
    // before the session begins.
    WebSubmission::Instance();
    Scenery(w);
    GameObject* canvas = Canvas(w);
    IntroScreen(canvas, "IntroScreen", S::ReadyToPlay, S::GameSplashBottomBlurb);
    // Last step on purpose: an earlier activation could wake components whose pointers are not set
    // yet.
    canvas->SetActive(true);
}

void BuildWebInterGameScene(engine::World& w) {
    AppManager::Ensure();
    Scenery(w);
    GameObject* canvas = Canvas(w);
    Screen s = MakeScreen(canvas, "InterGameScreen");
    auto* scene = canvas->AddComponent<InterGameScene>();
    scene->screen = s.anim;

    GameObject* panel = ui::Rect(s.object, "GameInfoPanel", {0.5f, 0.5f}, {0, 0}, {1720, 500});
    scene->gameInfoPanel = panel;
    engine::Image* border = panel->AddComponent<engine::Image>();
    border->color = QColor(255, 255, 255, 10);
    border->cornerRadius = 40;
    border->outlineColor = QColor(0xb8, 0xc7, 0xe0, 150);
    border->outlineWidth = 4;
    border->raycastTarget = false;
    scene->border = border;

    Tile tiles[5];
    for (int i = 0; i < 5; ++i) tiles[i] = MakeTile(panel, i);
    scene->q = tiles[0].object, scene->c = tiles[1].object, scene->n = tiles[2].object, scene->d = tiles[3].object,
    scene->t = tiles[4].object;
    scene->qText = tiles[0].result, scene->cText = tiles[1].result, scene->nText = tiles[2].result, scene->dText = tiles[3].result,
    scene->tText = tiles[4].result;
    scene->qOutcome = tiles[0].outcome, scene->cOutcome = tiles[1].outcome, scene->nOutcome = tiles[2].outcome,
    scene->dOutcome = tiles[3].outcome, scene->tOutcome = tiles[4].outcome;
    // The tile that comes next is drawn above its neighbours as it grows.
    if (GameObject* next = InterGameScene::Stage() <= 4 ? tiles[InterGameScene::Stage()].object : nullptr) next->SetAsLastSibling();

    scene->submissionEnd = Line(s.object, "SubmissionEnd", "", {0, -270}, {1500, 130}, 40, Style::text, true);
    ui::ButtonParts end = ui::MakeButton(s.object, "EndButton", "", {0.5f, 0.5f}, {0, -420}, {560, 130},
                                         [scene] { scene->End(); }, Style::primary, 48);
    scene->endButton = end.object;
    scene->endButtonText = end.label;

    GameObject* spinner = ui::Rect(s.object, "ResendingIndicator", {0.5f, 0.5f}, {0, -420}, {110, 110});
    auto* ring = spinner->AddComponent<engine::Image>();
    ring->type = engine::Image::Type::Filled;
    ring->fillAmount = 0.75f;
    ring->circle = true;
    ring->color = Style::primary;
    ring->raycastTarget = false;
    GameObject* hole = ui::Rect(spinner, "Hole", {0.5f, 0.5f}, {0, 0}, {80, 80});
    auto* holeImg = hole->AddComponent<engine::Image>();
    holeImg->circle = true;
    holeImg->color = Style::background;
    holeImg->raycastTarget = false;
    scene->resendingIndicator = spinner;
    canvas->SetActive(true);
}

void BuildWebOutro(engine::World& w) {
    AppManager::Ensure();
    Scenery(w);
    GameObject* canvas = Canvas(w);
    Screen s = MakeScreen(canvas, "OutroScreen");
    canvas->AddComponent<ScreenOn>()->screen = s.anim;
    Logo(s.object, {0, 360}, {460, 150});
    Line(s.object, "Title", AppManager::GetString(S::WellDone), {0, 190}, {1500, 120}, 76, Style::text, true);
    GameObject* sent = ui::Rect(s.object, "Sent", {0.5f, 0.5f}, {0, 20}, {1200, 200});
    GameObject* tick = ui::Rect(sent, "Check", {0.5f, 0.5f}, {0, 45}, {84, 84});
    auto* tickImg = tick->AddComponent<engine::Image>();
    tickImg->setSprite(engine::Sprite::Load("art/check.svg"));
    tickImg->preserveAspect = true;
    tickImg->raycastTarget = false;
    Line(sent, "Text", AppManager::GetString(S::NIMBODataSubmitted), {0, -45}, {1100, 80}, 44, QColor(0x3c, 0xc4, 0x7c), true);
    Line(s.object, "Contact", AppManager::GetString(S::NIMBOContact), {0, -140}, {1400, 100}, 36, Style::textDim);
    PartsRow(s.object, -330);
    WaitingCounts(s.object, {0, -485}, {1500, 70}, 32);
    canvas->SetActive(true);
}

namespace {
void BuildKivraEntry(engine::World& w) {
    BuildKivraIntro(w);
    WebFlow::Install(WebFlow::Edition::Kivra);
    WebSubmission::Instance();
    GameObject* screen = w.Find("MainScreen");
    if (!screen) return;
    // The partner study's way into the session, below the menu's title and blurb.
    PartsRow(screen, -165);
    WaitingCounts(screen, {0, -311}, {1500, 58}, 30);
    ui::ButtonParts b = ui::MakeButton(screen, "BeginTestButton", AppManager::GetString(S::BeginTest), {0.5f, 0.5f}, {0, -410},
                                       {640, 140}, [] { WebFlow::Begin(); }, Style::primary, 56);
    b.label->setRightToLeft(rightToLeft());
}
}  // namespace

void RegisterWebScenes() {
    engine::SceneManager::Register("WebIntro", BuildWebIntro);
    engine::SceneManager::Register("WebInterGameScene", BuildWebInterGameScene);
    engine::SceneManager::Register("WebOutro", BuildWebOutro);
    // Registers the wrapper and not BuildKivraIntro itself, which would give the menu without its
    // way into the session.
    engine::SceneManager::Register("KivraIntro", BuildKivraEntry);
}

}  // namespace veska
