// The scene "InstructionsScene": one splash and one tutorial screen per timed task, on the
// standard canvas. The canvas is wired while inactive so its components wake with their fields
// set, as a scene loaded from a file would.
#include <QRegularExpression>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/instructions/instructions_manager.h"
#include "app/instructions/tutorial_pictures.h"
#include "app/localisation/language_fonts.h"
#include "app/ui/menu_screen.h"
#include "app/ui/ui_kit.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/task_identity.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"

namespace veska {

namespace {

using engine::GameObject;
using S = Strings::S;
using ui::Style;
namespace tut = tutorial;

const QVector2D kCentre{0.5f, 0.5f};

struct Task {
    QString name;  // the `Games` text form
    S title;
    QColor accent;
    QString icon;
    int gameId;  // GAME parameter of its pieces
};

// A name key that Strings does not know falls back to Spotter's title. The game id is the enum
// value plus one, so the order of Games matters here.
Task TaskOf(Games game) {
    const TaskIdentity& id = Identity(game);
    return {ToString(game), Strings::FromName(id.nameKey).value_or(S::Spotter), Palette::Accent(game), id.icon,
            int(game) + 1};
}

bool arabic() { return CurrentLanguageRunsRightToLeft(); }

// A new screen is fully transparent. Nothing in the building code reveals it; that is left to
// InstructionsManager::ShowScreen, which calls On for one screen and Off for the others.
MenuScreenAnimController* Screen(GameObject* canvas, const QString& name) {
    GameObject* s = ui::Stretch(canvas, name);
    s->AddComponent<engine::Animator>(MenuScreenAnimController::Controller());
    s->AddComponent<engine::CanvasGroup>()->setAlpha(0);
    return s->AddComponent<MenuScreenAnimController>();
}

// A body text of the interface: wraps, shrinks to fit, runs right to left in Arabic.
engine::Text* Body(GameObject* parent, const QString& name, QVector2D pos, QVector2D size, float font,
                   QColor color = Style::text, bool bold = false) {
    // The text is created empty. The manager's slide table or the splash component fills it in
    // once the canvas wakes.
    engine::Text* t = ui::Label(parent, name, "", kCentre, pos, size, font, engine::Text::HCenter | engine::Text::VCenter, color, bold);
    t->setRightToLeft(arabic());
    return t;
}

// ---- splash screens -----------------------------------------------------------------------

struct SplashButtons {
    engine::Button* quit;
    engine::Button* play;
    engine::Button* tutorial;
};

// The template argument picks the GameSplash subclass, and with it the task name and trial text.
// The labels made here are handed to that component, whose Start writes their captions. The three
// buttons are returned because the manager keeps them in separate fields for each task.
template <class Splash> SplashButtons BuildSplash(GameObject* canvas, InstructionsManager* m, const Task& task) {
    MenuScreenAnimController* screen = Screen(canvas, "Splash" + task.name);
    // ShowScreen only reaches screens in this list, so each builder has to add its own.
    m->screens.push_back(screen);
    GameObject* s = screen->gameObject();
    auto* splash = s->AddComponent<Splash>();

    // Back to the main menu (free play only; a session removes it).
    ui::ButtonParts quit = ui::MakeButton(s, "QuitButton", "", {0, 1}, {200, -80}, {320, 96}, nullptr, QColor(255, 255, 255, 28), 34);
    // The popup component lives on the button's own object, which exists only after MakeButton.
    // That is why the button is made with no action and gets its listener here.
    auto* popup = quit.object->AddComponent<QuitPopup>();
    quit.button->AddListener([popup] { popup->Quit(); });
    GameObject* back = ui::Rect(quit.object, "Icon", {0, 0.5f}, {48, 0}, {40, 40});
    auto* backImg = back->AddComponent<engine::Image>();
    backImg->setSprite(engine::Sprite::Load("art/back.svg"));
    backImg->preserveAspect = true;
    // Keeps the icon from catching pointer input meant for the button beneath it.
    backImg->raycastTarget = false;
    // Makes room for the icon. In the 320 wide button the icon covers 28 to 68; the label, 220
    // wide and moved 28 to the right of the centre, covers 78 to 298.
    quit.label->gameObject()->setRect(kCentre, {28, 0}, {220, 76});
    quit.label->setRightToLeft(arabic());
    splash->mainMenu = quit.label;

    // The task's mark (its icon carries its accent disc) and name.
    GameObject* mark = ui::Rect(s, "TaskIcon", kCentre, {0, 320}, {210, 210});
    auto* markImg = mark->AddComponent<engine::Image>();
    markImg->setSprite(engine::Sprite::Load(task.icon));
    markImg->preserveAspect = true;
    markImg->shadowColor = QColor(0, 0, 0, 90);
    markImg->raycastTarget = false;

    splash->gameName = Body(s, "GameName", {0, 145}, {1600, 140}, 100, Style::text, true);
    splash->trialsInfo = Body(s, "TrialsInfo", {0, 4}, {1500, 136}, 40, Style::textDim);

    ui::ButtonParts play = ui::MakeButton(s, "PlayButton", "", kCentre, {0, -150}, {640, 124}, [m] { m->PlayClick(); },
                                          task.accent, 46);
    play.label->color = Palette::ink;
    splash->readyToPlay = play.label;
    ui::ButtonParts tutorial = ui::MakeButton(s, "TutorialButton", "", kCentre, {0, -300}, {640, 112},
                                              [m] { m->InstructionsClick(); }, Style::panelLight, 42);
    tutorial.background->outlineColor = task.accent;
    tutorial.background->outlineWidth = 3;
    splash->tutorial = tutorial.label;

    splash->bottomBlurb = ui::Label(s, "BottomBlurb", "", {0.5f, 0}, {0, 72}, {1600, 72}, 32,
                                    engine::Text::HCenter | engine::Text::VCenter, Style::textDim);
    splash->bottomBlurb->setRightToLeft(arabic());
    return {quit.button, play.button, tutorial.button};
}

// ---- tutorial screens -----------------------------------------------------------------------

struct Tutorial {
    GameObject* screen;
    InstructionsScreen* slides;
};

GameObject* Header(GameObject* s, const Task& task) {
    GameObject* header = ui::Rect(s, "Header", {0.5f, 1}, {0, -72}, {1600, 90});
    // The title is composed once, in the language set at build time, and no field keeps it for a
    // later update.
    engine::Text* t = ui::Label(header, "Title", AppManager::GetString(task.title) + "  ·  " + AppManager::GetString(S::Tutorial),
                                kCentre, {0, 0}, {1400, 80}, 44, engine::Text::HCenter | engine::Text::VCenter, task.accent, true);
    t->setRightToLeft(arabic());
    return header;
}

// A tutorial of `count` slides ("Slide1".."SlideN"), with its previous and next buttons.
Tutorial BuildTutorial(GameObject* canvas, InstructionsManager* m, const Task& task, int count) {
    MenuScreenAnimController* screen = Screen(canvas, "Tutorial" + task.name);
    m->screens.push_back(screen);
    GameObject* s = screen->gameObject();
    auto* is = s->AddComponent<InstructionsScreen>();
    is->manager = m;
    Header(s, task);
    for (int i = 1; i <= count; ++i) is->stageElements.push_back(ui::Stretch(s, "Slide" + QString::number(i)));

    ui::ButtonParts prev = ui::MakeButton(s, "PrevButton", "", {0.5f, 0}, {-560, 90}, {360, 110}, [is] { is->PrevButtonPress(); },
                                          Style::panelLight, 40);
    is->prev = prev.label;
    ui::ButtonParts next = ui::MakeButton(s, "NextButton", "", {0.5f, 0}, {560, 90}, {360, 110}, [is] { is->NextButtonPress(); },
                                          task.accent, 40);
    next.label->color = Palette::ink;
    is->next = next.label;

    GameObject* dots = ui::Rect(s, "Dots", {0.5f, 0}, {0, 90}, {float(count) * 40, 24});
    for (int i = 0; i < count; ++i) {
        GameObject* d = ui::Rect(dots, "Dot" + QString::number(i + 1), {0, 0.5f}, {20.0f + 40.0f * float(i), 0}, {18, 18});
        auto* img = d->AddComponent<engine::Image>();
        img->circle = true;
        img->color = task.accent;
        img->raycastTarget = false;
        is->dots.push_back(img);
    }
    return {s, is};
}

// n counts from 1. This holds while building, when no slide has been removed and the indices still
// match the names.
GameObject* Slide(const Tutorial& t, int n) { return t.slides->stageElements[size_t(n - 1)]; }

// One slide text, or the first of two, under the picture.
engine::Text* SlideText(GameObject* slide, const QString& name, bool first = true, bool single = true) {
    // A single text is 190 high and runs from -197 to -387, just below the picture, whose lower
    // edge is at -180. Of two texts, the first runs from -195 to -305 and the second from there to
    // -391, so they touch without overlapping. `first` has no effect when `single` is true.
    if (single) return Body(slide, name, {0, -292}, {1200, 190}, 46);
    return first ? Body(slide, name, {0, -250}, {1200, 110}, 44) : Body(slide, name, {0, -348}, {1200, 86}, 38, Style::textDim);
}

// `unit` is the number of pixels per board unit. Pieces put into the picture's world are placed in
// units around the picture's centre, with y pointing up.
tut::Picture SlidePicture(GameObject* slide, float unit) { return tut::Frame(slide, "Picture", {0, 110}, {1500, 580}, unit); }

// ---- Spotter ------------------------------------------------------------------------------

// The Spotter board: both buttons, the divider and the arrow of one trial.
void SpotterBoard(GameObject* w, bool arrowLeftSide, bool pointsLeft) {
    // The side the arrow is on and the direction it points are separate parameters, because the
    // tutorial has to show that only the direction decides the answer.
    tut::SpotterDivider(w, 4.8f);
    tut::SpotterButton(w, "ButtonLeft", true, {-7, -2.2});
    tut::SpotterButton(w, "ButtonRight", false, {7, -2.2});
    tut::SpotterArrow(w, "Stimulus", pointsLeft, {arrowLeftSide ? -3.6 : 3.6, 0.9});
}

// Where to answer: a fingertip on the button, or the arrow key lit.
void SpotterAnswer(GameObject* w, bool left) {
    // Both input variants are always built. The names carry "Touch" and "KBM", by which
    // DoPlatformSpecificCheck later removes one of them; naming the parent "KeysKBM" takes both
    // keycaps along.
    tut::TapHint(w, "TapTouch", {left ? -7.0 : 7.0, -2.2}, 2.6f);
    GameObject* keys = w->CreateChild("KeysKBM");
    tut::Keycap(keys, "KeyLeft", "art/arrow_left.svg", {-1.1, -3.1}, 1.3f, Palette::spotter, left);
    tut::Keycap(keys, "KeyRight", "art/arrow_right.svg", {1.1, -3.1}, 1.3f, Palette::spotter, !left);
}

void SpotterTutorial(GameObject* canvas, InstructionsManager* m) {
    Tutorial t = BuildTutorial(canvas, m, TaskOf(Games::CRT), 4);
    auto* script = t.screen->AddComponent<CRTTutorialScript>();

    // 1: where the arrow can appear.
    GameObject* w = SlidePicture(Slide(t, 1), 70).world;
    tut::SpotterDivider(w, 4.8f);
    tut::SpotterButton(w, "ButtonLeft", true, {-7, -2.2});
    tut::SpotterButton(w, "ButtonRight", false, {7, -2.2});
    // The arrow on the left points right, and its faint counterpart on the right points left, so
    // both examples have side and direction disagree.
    tut::SpotterArrow(w, "StimulusLeft", false, {-3.6, 0.9});
    GameObject* ghost = w->CreateChild("Elsewhere");
    ghost->setOpacity(0.3f);
    tut::SpotterArrow(ghost, "StimulusRight", true, {3.6, 0.9});
    m->CRT1 = SlideText(Slide(t, 1), "CRT1");
    // The script widens this text's box for Arabic when it wakes.
    script->slideOneTextRect = m->CRT1->gameObject();

    // 2: the side it points to, not the side it is on.
    w = SlidePicture(Slide(t, 2), 70).world;
    // The arrow is on the left and points right, so the answer hint goes to the right button.
    SpotterBoard(w, true, false);
    SpotterAnswer(w, false);
    // The two texts share one place on the slide. That works because one of them is removed before
    // the screen is shown.
    m->CRT2Touch = SlideText(Slide(t, 2), "CRT2Touch");
    m->CRT2KBM = SlideText(Slide(t, 2), "CRT2KBM");

    // 3: an arrow pointing left, shown on the right.
    w = SlidePicture(Slide(t, 3), 70).world;
    SpotterBoard(w, false, true);
    SpotterAnswer(w, true);
    m->CRT3ATouch = SlideText(Slide(t, 3), "CRT3ATouch");
    m->CRT3AKBM = SlideText(Slide(t, 3), "CRT3AKBM");

    // 4: quickly and accurately.
    w = SlidePicture(Slide(t, 4), 70).world;
    // The only board of this tutorial where side and direction agree: on the right, pointing
    // right.
    SpotterBoard(w, false, false);
    SpotterAnswer(w, false);
    m->CRT3BTouch = SlideText(Slide(t, 4), "CRT3BTouch");
    m->CRT3BKBM = SlideText(Slide(t, 4), "CRT3BKBM");
}

// ---- Symbol Check ---------------------------------------------------------------------------

constexpr float kNBackUnit = 90;
// Measured in board units. The answer area lies one disc spacing (2.22) left of the centre, so a
// strip of seven discs with index 2 in the area runs from -6.66 to 6.66 and is centred.
constexpr double kNBackStripY = 1.3, kNBackButtonsY = -1.8, kNBackArea = -2.22;
// Glyph 4 has no button, so a glyph is not its button's index plus one. Glyph 5 is on the fourth
// button, with key F. Any glyph passed to NBackAnswer must be in this list, or no hint appears.
const int kNBackButtonGlyphs[5] = {1, 2, 3, 5, 6};
const char* const kNBackKeys[5] = {"A", "S", "D", "F", "G"};

// The strip (glyph kAtArea in the answer area), the answer area and the five buttons.
constexpr int kAtArea = 2;
std::vector<GameObject*> NBackBoard(GameObject* w, const std::vector<int>& glyphs) {
    engine::Image* area = tut::Box(w, "AnswerArea", {kNBackArea, kNBackStripY}, {1.75f, 1.75f}, Qt::transparent, 0.32f);
    area->outlineColor = Palette::symbolCheck;
    area->outlineWidth = 0.06f;
    std::vector<GameObject*> strip;
    // Discs are placed by their distance from the one in the area: index 2 lands on it, index 3 at
    // x = 0. The returned list has the same order, so callers can restyle a disc by index.
    for (int k = 0; k < int(glyphs.size()); ++k)
        strip.push_back(tut::SymbolDisc(w, "Disc", 2, glyphs[size_t(k)], {kNBackArea + 2.22 * (k - kAtArea), kNBackStripY}, 1));
    for (int i = 0; i < 5; ++i) {
        // The five buttons are centred, from -3.625 to 3.625. NBackAnswer repeats this formula for
        // its hints, so the two must change together.
        GameObject* b = tut::SymbolDisc(w, "Button", 2, kNBackButtonGlyphs[i], {(i - 2) * 1.8125, kNBackButtonsY}, 3);
        if (auto* node = b->GetComponent<DiscNodeController>()) node->SetupAsButton(QString::number(kNBackButtonGlyphs[i]));
    }
    return strip;
}

// Answering the glyph: a fingertip on its button, or its key lit among the five.
void NBackAnswer(GameObject* w, int glyph) {
    // The fingertip is drawn only at the matching button, whereas all five keycaps are drawn and
    // the matching one is lit.
    for (int i = 0; i < 5; ++i)
        if (kNBackButtonGlyphs[i] == glyph) tut::TapHint(w, "TapTouch", {(i - 2) * 1.8125, kNBackButtonsY}, 1.3f);
    GameObject* keys = w->CreateChild("KeysKBM");
    for (int i = 0; i < 5; ++i)
        tut::Keycap(keys, QString("Key") + kNBackKeys[i], kNBackKeys[i], {(i - 2) * 1.8125, kNBackButtonsY - 0.95}, 0.62f,
                    Palette::symbolCheck, kNBackButtonGlyphs[i] == glyph);
}

void SymbolCheckTutorial(GameObject* canvas, InstructionsManager* m) {
    Tutorial t = BuildTutorial(canvas, m, TaskOf(Games::NBack), 5);
    auto* script = t.screen->AddComponent<NBackTutorialScript>();
    script->manager = m;
    // Converts the answer area from board units to slide pixels: -2.22 * 90 = -199.8 across and
    // 110 + 1.3 * 90 = 227 up. The 110 is the picture's own height on the slide in SlidePicture,
    // so moving the picture means changing it here too.
    const QVector2D areaPx(float(kNBackArea) * kNBackUnit, 110 + float(kNBackStripY) * kNBackUnit);

    // 1: discs slide from right to left through the answer area.
    GameObject* w = SlidePicture(Slide(t, 1), kNBackUnit).world;
    NBackBoard(w, {3, 1, 6, 2, 5, 3, 1});
    GameObject* motion = w->CreateChild("Motion");
    for (int i = 0; i < 3; ++i) {
        // Three arrows above the strip fade from opacity 200 to 140 and 80 towards the right, the
        // side the discs come from.
        engine::Image* a = tut::Box(motion, "Arrow", {1.6 + 0.75 * i, 2.55}, {0.55f, 0.55f}, QColor(255, 255, 255, 200 - 60 * i));
        a->setSprite(engine::Sprite::Load("art/back.svg"));
        a->preserveAspect = true;
    }
    m->TBT1 = SlideText(Slide(t, 1), "TBT1");
    // Hungarian keeps a pointer to the answer area.
    GameObject* extra = ui::Rect(Slide(t, 1), "HungarianExtra", kCentre, {areaPx.x(), areaPx.y() + 128}, {56, 56});
    auto* extraImg = extra->AddComponent<engine::Image>();
    extraImg->setSprite(engine::Sprite::Load("art/back.svg"));
    extraImg->preserveAspect = true;
    extraImg->color = Palette::symbolCheck;
    extraImg->raycastTarget = false;
    extra->setLocalRotation(90);  // pointing down into the area
    script->hungarianExtraRectTransform = extra;

    // 2: press the button with the symbol in the answer area.
    w = SlidePicture(Slide(t, 2), kNBackUnit).world;
    auto strip = NBackBoard(w, {6, 5, 2, 1, 3, 6, 2});
    // Index 2 of this strip holds glyph 2, the one answered below. The strip and the answer are
    // written separately and have to be kept in step.
    tut::SetHighlight(strip[kAtArea], true);
    NBackAnswer(w, 2);
    m->TBT2 = SlideText(Slide(t, 2), "TBT2");

    // 3: the first discs are for practice, their symbols stay in view.
    w = SlidePicture(Slide(t, 3), kNBackUnit).world;
    strip = NBackBoard(w, {1, 6, 5, 3, 2, 6, 1});
    tut::SetHighlight(strip[kAtArea], true);
    NBackAnswer(w, 5);
    m->TBT3Touch = SlideText(Slide(t, 3), "TBT3Touch");
    m->TBT3KBM = SlideText(Slide(t, 3), "TBT3KBM");

    // 4: after that the disc is covered on arrival; watch the one approaching.
    w = SlidePicture(Slide(t, 4), kNBackUnit).world;
    strip = NBackBoard(w, {2, 3, 1, 6, 5, 2, 3});
    // The area's disc is covered, while the next one in the strip, glyph 6, stays readable and is
    // highlighted. It is the glyph that slide 5 asks for.
    tut::SetPlaceholder(strip[kAtArea], 4);
    strip[kAtArea]->GetComponent<engine::Animator>()->SetInteger(AnimatorHashes::SIZE, 2);
    tut::SetHighlight(strip[kAtArea + 1], true, true);
    // One spacing to the right of the area, which is x = 0, where the highlighted disc at index 3
    // stands.
    tut::PulseRing(w, "Watch", {kNBackArea + 2.22, kNBackStripY}, {1.35f, 1.35f}, Qt::white, 0.05f, true);
    m->TBT4A = SlideText(Slide(t, 4), "TBT4A", true, false);
    m->TBT4B = SlideText(Slide(t, 4), "TBT4B", false, false);

    // 5: the covered disc is asked about; answer from memory within 2 seconds.
    w = SlidePicture(Slide(t, 5), kNBackUnit).world;
    // One step on from slide 4: the disc that approached there is the one asked about.
    strip = NBackBoard(w, {3, 1, 6, 5, 2, 3, 1});
    tut::SetPlaceholder(strip[kAtArea], 5);
    strip[kAtArea]->GetComponent<engine::Animator>()->SetInteger(AnimatorHashes::SIZE, 2);
    engine::Image* ring = tut::Box(w, "Countdown", {kNBackArea, kNBackStripY}, {1.38f, 1.38f}, Qt::transparent);
    ring->circle = true;
    ring->outlineColor = Palette::symbolCheck;
    ring->outlineWidth = 0.07f;
    // Only 65 percent of the ring is drawn, as a still image of time running out; nothing here
    // animates it.
    ring->type = engine::Image::Type::Filled;
    ring->fillAmount = 0.65f;
    NBackAnswer(w, 6);
    // The mark sits in an anchor centred on the answer area. PlaceQuestionMark sets a position
    // relative to this anchor, so its 0 means centred on the area and -20 or -100 means to the
    // left of it.
    GameObject* anchor = ui::Rect(Slide(t, 5), "QuestionMarkAnchor", kCentre, {areaPx.x(), areaPx.y()}, {100, 100});
    engine::Text* q = ui::Label(anchor, "QuestionMark", "?", kCentre, {0, 0}, {100, 100}, 64,
                                engine::Text::HCenter | engine::Text::VCenter, Style::text, true);
    script->stageFiveQMark = q->gameObject();
    m->TBT5A = SlideText(Slide(t, 5), "TBT5A", true, false);
    m->TBT5B = SlideText(Slide(t, 5), "TBT5B", false, false);
}

// ---- Code Breaker ---------------------------------------------------------------------------

constexpr float kDSSUnit = 85;
constexpr double kBoardY = 40;  // the board's centre on the screen
constexpr double kKeyY = 3.25, kKeyDigitsY = 2.38, kDigitsY = 0.55, kSlotsY = -1.25, kDSSButtonsY = -2.85;
// Digit d has symbol kKeySymbols[d - 1]. The key row, the first slot's answer and the example of
// step 2 are all derived from this table, so changing it here keeps them consistent.
const int kKeySymbols[6] = {4, 1, 6, 2, 5, 3};  // the symbol of digit 1..6
const int kDigits[7] = {3, 5, 1, 6, 2, 4, 1};
const char* const kDSSKeys[6] = {"A", "S", "D", "F", "G", "H"};

// All three rows are centred on x = 0: the key spans -3.2 to 3.2 for i from 0 to 5, the buttons
// -3.625 to 3.625, and the seven places of the strip -6.66 to 6.66.
double keyX(int i) { return (i - 2.5) * 1.28; }
double buttonX(int i) { return (i - 2.5) * 1.45; }
double stripX(int k) { return -6.66 + 2.22 * k; }

// A dim veil over the board with a clear window at `hole` (centre, size in units).
void Spotlight(GameObject* overlay, QRectF board, QRectF hole) {
    const QColor veil(3, 8, 18, 170);
    // Edges on whole pixels, so neighbouring pieces of the veil meet without a seam.
    const auto snap = [](QRectF r) {
        // Rounds in pixels and converts back to units. The lower edge of step 1's window, 1.88, is
        // 159.8 pixels; it becomes 160, or about 1.882 units.
        const auto px = [](double u) { return std::round(u * kDSSUnit) / kDSSUnit; };
        return QRectF(QPointF(px(r.left()), px(r.top())), QPointF(px(r.right()), px(r.bottom())));
    };
    board = snap(board);
    hole = snap(hole);
    const auto box = [&](const char* name, QRectF r) {
        // A window that reaches the edge of the board leaves nothing to cover on that side. In
        // step 1 it ends slightly above the board, so the height of "VeilTop" is negative and the
        // piece is left out.
        if (r.width() > 0 && r.height() > 0)
            tut::Box(overlay, name, r.center(), QVector2D(float(r.width()), float(r.height())), veil);
    };
    // The upper and lower pieces take the full width and the side pieces only the window's height.
    // They do not overlap, which would darken the translucent veil twice. With y pointing up,
    // bottom() is the higher edge.
    box("VeilTop", QRectF(board.left(), hole.bottom(), board.width(), board.bottom() - hole.bottom()));
    box("VeilBottom", QRectF(board.left(), board.top(), board.width(), hole.top() - board.top()));
    box("VeilLeft", QRectF(board.left(), hole.top(), hole.left() - board.left(), hole.height()));
    box("VeilRight", QRectF(hole.right(), hole.top(), board.right() - hole.right(), hole.height()));
}

// Uses one board for the whole tutorial and lays a step's overlay over it, so it has no slides,
// dots or previous button and is driven by DSSTutorialScript instead of IntructionsScreen.
void CodeBreakerTutorial(GameObject* canvas, InstructionsManager* m) {
    MenuScreenAnimController* screen = Screen(canvas, "TutorialDSST");
    m->screens.push_back(screen);
    GameObject* s = screen->gameObject();
    Header(s, TaskOf(Games::DSST));
    auto* script = s->AddComponent<DSSTutorialScript>();

    // The board, drawn with the task's pieces: key, digit strip, answer slots, buttons.
    tut::Picture pic = tut::Frame(s, "Board", {0, float(kBoardY)}, {1700, 700}, kDSSUnit);
    GameObject* w = pic.world;
    // The veil stops short of the frame's rounded corners (units; y up, so top() is the low edge).
    const QRectF board(-1700 / 2.0 / kDSSUnit + 0.3, -700 / 2.0 / kDSSUnit + 0.3, 1700 / kDSSUnit - 0.6, 700 / kDSSUnit - 0.6);
    tut::Box(w, "KeyBackground", {0, (kKeyY + kKeyDigitsY) / 2}, {8.4f, 1.75f}, Palette::slot, 0.3f);
    for (int i = 0; i < 6; ++i) {
        tut::SymbolDisc(w, "Key", 3, kKeySymbols[i], {keyX(i), kKeyY}, 1);
        tut::UnitText(w, "KeyDigit", QString::number(i + 1), {keyX(i), kKeyDigitsY}, {1, 0.6f}, 34, Style::text);
    }
    for (int k = 0; k < 7; ++k) {
        tut::Stroke(w, "Link", {stripX(k), kDigitsY}, {stripX(k), kSlotsY}, 0.04f, QColor(255, 255, 255, 45));
        tut::LabelDisc(w, "Digit", 3, QString::number(kDigits[k]), {stripX(k), kDigitsY}, 1);
        GameObject* slot = tut::SymbolDisc(w, "Slot", 3, 0, {stripX(k), kSlotsY}, 1);
        // The board shows a test in progress. The first digit, 3, is already answered with
        // kKeySymbols[2], which is symbol 6; the second place looks different from the later ones
        // because it is the one being asked.
        if (k == 0) {
            slot->GetComponent<engine::Animator>()->SetInteger(AnimatorHashes::SYMBOL, kKeySymbols[kDigits[0] - 1]);
        } else {
            tut::SetPlaceholder(slot, k == 1 ? 2 : 1);
        }
    }
    for (int i = 0; i < 6; ++i) {
        GameObject* b = tut::SymbolDisc(w, "Button", 3, i + 1, {buttonX(i), kDSSButtonsY}, 3);
        if (auto* node = b->GetComponent<DiscNodeController>()) node->SetupAsButton(QString::number(i + 1));
    }
    // The example is the second place of the strip: digit 5, whose symbol in the key is also 5. As
    // the two are equal, swapping them below would not show until the tables change.
    const int digit = kDigits[1];
    const int symbol = kKeySymbols[digit - 1];

    // The step texts sit under the board, left of the next button (y on the screen).
    const auto stepText = [&](GameObject* overlay, const QString& name, float y, float h, float font, QColor c) {
        // The texts belong to overlays inside the board's frame, whose centre is 40 above the
        // screen's, so a screen height of -425 becomes -465 here. The box ends at x = 360, 20
        // short of the next button's left edge.
        return Body(overlay, name, {-190, y - float(kBoardY)}, {1100, h}, font, c);
    };
    GameObject* overlays = pic.frame->CreateChild("Overlays");
    overlays->stretchToParent();

    // Step 1: the key.
    GameObject* step1 = overlays->CreateChild("Step1");
    step1->stretchToParent();
    GameObject* w1 = step1->CreateChild("World");
    // Scaled like the board's own world, so pieces placed in the overlay with the same unit
    // coordinates cover those on the board.
    w1->setLocalScale(kDSSUnit);
    // The window covers the symbol row and the digit row beneath it: x from -4.3 to 4.3 and y from
    // 1.88 to 3.85.
    Spotlight(w1, board, QRectF(-4.3, kKeyDigitsY - 0.5, 8.6, kKeyY - kKeyDigitsY + 1.1));
    tut::PulseRing(w1, "Look", {0, (kKeyY + kKeyDigitsY) / 2}, {8.7f, 2.05f}, Palette::codeBreaker, 0.07f, false);
    m->DSS1 = stepText(step1, "DSS1", -425, 170, 44, Style::text);

    // Step 2: the digit at the marked place, its symbol in the key, and its button.
    GameObject* step2 = overlays->CreateChild("Step2");
    step2->stretchToParent();
    GameObject* w2 = step2->CreateChild("World");
    w2->setLocalScale(kDSSUnit);
    // The window is 2 units wide around the second place, from -5.44 to -3.44, and tall enough for
    // its digit and its slot, from -2.0 to 1.3.
    Spotlight(w2, board, QRectF(stripX(1) - 1.0, kSlotsY - 0.75, 2.0, kDigitsY - kSlotsY + 1.5));
    tut::PulseRing(w2, "Digit", {stripX(1), (kDigitsY + kSlotsY) / 2}, {1.9f, 3.2f}, Palette::codeBreaker, 0.07f, false);
    // keyX is indexed by the digit and buttonX by the symbol, both from 0, because the key is
    // ordered by digit and the buttons by symbol.
    tut::PulseRing(w2, "InKey", {keyX(digit - 1), (kKeyY + kKeyDigitsY) / 2}, {1.15f, 1.75f}, Qt::white, 0.05f, false);
    tut::PulseRing(w2, "Answer", {buttonX(symbol - 1), kDSSButtonsY}, {1.25f, 1.25f}, Qt::white, 0.05f, true);
    // The pieces to look at stand clear of the veil.
    tut::SymbolDisc(w2, "Key", 3, symbol, {keyX(digit - 1), kKeyY}, 1);
    tut::UnitText(w2, "KeyDigit", QString::number(digit), {keyX(digit - 1), kKeyDigitsY}, {1, 0.6f}, 34, Style::text);
    GameObject* answer = tut::SymbolDisc(w2, "Button", 3, symbol, {buttonX(symbol - 1), kDSSButtonsY}, 3);
    if (auto* node = answer->GetComponent<DiscNodeController>()) node->SetupAsButton(QString::number(symbol));
    tut::TapHint(w2, "TapTouch", {buttonX(symbol - 1), kDSSButtonsY}, 1.3f);
    tut::MousePointer(w2, "PointerKBM", {buttonX(symbol - 1) + 0.15, kDSSButtonsY - 0.1}, 0.9f);
    m->DSS2Touch = stepText(step2, "DSS2Touch", -425, 170, 44, Style::text);
    m->DSS2KBM = stepText(step2, "DSS2KBM", -425, 170, 44, Style::text);

    // Step 3: as many as possible; on a keyboard, the six keys.
    GameObject* step3 = overlays->CreateChild("Step3");
    step3->stretchToParent();
    GameObject* w3 = step3->CreateChild("World");
    w3->setLocalScale(kDSSUnit);
    // This step has no veil, so the whole board stays clear, with the ring around the digits and
    // slots.
    tut::PulseRing(w3, "Strip", {0, (kDigitsY + kSlotsY) / 2}, {16.4f, 3.3f}, Palette::codeBreaker, 0.07f, false);
    GameObject* keys = w3->CreateChild("KeysKBM");
    for (int i = 0; i < 6; ++i)
        tut::Keycap(keys, QString("Key") + kDSSKeys[i], kDSSKeys[i], {buttonX(i), kDSSButtonsY - 0.85}, 0.55f, Palette::codeBreaker,
                    false);
    // This text has neither "Touch" nor "KBM" in its name and stays on every platform. The line
    // about the keys below it is removed on touch devices, together with the keycaps.
    m->DSS3A = stepText(step3, "DSS3A", -398, 110, 42, Style::text);
    m->DSS3BKBM = stepText(step3, "DSS3BKBM", -492, 72, 32, Style::textDim);

    // The list order is the order of the steps. It is filled while the canvas is inactive, so the
    // script's Awake finds the overlays and hides them.
    script->StepOverlays = {step1, step2, step3};
    ui::ButtonParts next = ui::MakeButton(s, "NextButton", "", {0.5f, 0}, {560, 90}, {360, 110}, [script] { script->NextStep(); },
                                          TaskOf(Games::DSST).accent, 40);
    next.label->color = Palette::ink;
    script->NextButtonLabel = next.label;
    // Shown for the first time: the first step.
    screen->onAction = [script] {
        // Without this check, showing the screen again would move on from the step already in
        // view.
        if (script->CurrentStep == 0) script->NextStep();
    };
}

// ---- Trails -------------------------------------------------------------------------------

struct TrailNode {
    const char* label;
    QPointF at;
};
// Letters must stay at even indices and numbers at odd ones, in path order, because TrailsBoard
// sorts the labels by index and not by their text.
const TrailNode kTrail[] = {{"A", {-6.6, 1.7}}, {"1", {-3.9, 2.6}}, {"B", {-4.7, -1.0}}, {"2", {-1.6, -2.2}}, {"C", {-0.9, 1.2}},
                            {"3", {2.1, 2.5}},  {"D", {2.3, -0.9}}, {"4", {5.0, -2.4}},  {"E", {5.6, 0.8}},  {"5", {7.9, 2.3}}};
constexpr int kTrailCount = int(sizeof(kTrail) / sizeof(kTrail[0]));

// The nodes, and the path drawn through the first `through` of them (the last visited one marked).
// Each node's label joins its letter or number group, so the pictures show the task's own labels.
std::vector<GameObject*> TrailsBoard(GameObject* w, int through, TrailsTutorialLabels::Groups (&labels)[2]) {
    // Draws one line fewer than the nodes visited: 5 nodes give A-1-B-2-C with 4 lines, and 0 or 1
    // gives none.
    for (int i = 0; i + 1 < through; ++i) tut::Stroke(w, "Path", kTrail[i].at, kTrail[i + 1].at, 0.12f, QColor(255, 255, 255, 200));
    std::vector<GameObject*> nodes;
    for (int i = 0; i < kTrailCount; ++i) {
        GameObject* n = tut::LabelDisc(w, "Node", 4, kTrail[i].label, kTrail[i].at, 3);
        // With `through` at 0 the compared index is -1, so no node is marked; slide 3 relies on
        // this to mark A itself.
        if (i == through - 1) tut::SetHighlight(n, true, true);
        if (engine::Text* text = n->GetComponentInChildren<engine::Text>(true)) {
            // The remainder picks letters or numbers and the quotient the place in the group:
            // index 5, the "3", goes to numbers at place 2. Every board adds to the same groups,
            // so they collect the texts of all five slides. Ten nodes fill only the first five of
            // the nine places.
            labels[i % 2][size_t(i / 2)].push_back(text);
        }
        nodes.push_back(n);
    }
    return nodes;
}

// The finger or the mouse pointer at the end of the line.
void TrailsTip(GameObject* w, QPointF at) {
    tut::TapHint(w, "TapTouch", at, 1.4f);
    tut::MousePointer(w, "PointerKBM", at + QPointF(0.1, -0.1), 1.0f);
}

void TrailsTutorial(GameObject* canvas, InstructionsManager* m, const TrailsTutorialLabels::Attach& attachLabels) {
    Tutorial t = BuildTutorial(canvas, m, TaskOf(Games::TMT), 5);
    TrailsTutorialLabels::Groups labels[2];  // letters, numbers

    // 1: one line through all the circles.
    GameObject* w = SlidePicture(Slide(t, 1), 78).world;
    TrailsBoard(w, 5, labels);
    TrailsTip(w, kTrail[4].at);
    m->TMT1Touch = SlideText(Slide(t, 1), "TMT1Touch");
    m->TMT1KBM = SlideText(Slide(t, 1), "TMT1KBM");

    // 2: the order, letters and numbers in turn.
    w = SlidePicture(Slide(t, 2), 78).world;
    TrailsBoard(w, 7, labels);
    TrailsTip(w, kTrail[6].at);
    m->TMT2Touch = SlideText(Slide(t, 2), "TMT2Touch");
    m->TMT2KBM = SlideText(Slide(t, 2), "TMT2KBM");

    // 3: the clock starts at A.
    w = SlidePicture(Slide(t, 3), 78).world;
    auto nodes = TrailsBoard(w, 0, labels);
    tut::SetHighlight(nodes[0], true);
    engine::Image* clock = tut::Box(w, "Clock", kTrail[0].at, {1.35f, 1.35f}, Qt::transparent);
    clock->circle = true;
    clock->outlineColor = Palette::trails;
    clock->outlineWidth = 0.08f;
    clock->type = engine::Image::Type::Filled;
    clock->fillAmount = 0.3f;
    TrailsTip(w, kTrail[0].at);
    m->TMT3 = SlideText(Slide(t, 3), "TMT3");

    // 4: a wrong circle sends the line back to the last correct one.
    w = SlidePicture(Slide(t, 4), 78).world;
    nodes = TrailsBoard(w, 3, labels);
    // After B comes 2: going on to C is wrong.
    QColor wrong = Palette::error;
    wrong.setAlpha(210);
    tut::Stroke(w, "WrongPath", kTrail[2].at, kTrail[4].at, 0.12f, wrong);
    tut::PulseRing(w, "Wrong", kTrail[4].at, {1.3f, 1.3f}, Palette::error, 0.08f, true);
    TrailsTip(w, kTrail[4].at);
    m->TMT4Touch = SlideText(Slide(t, 4), "TMT4Touch");
    m->TMT4KBM = SlideText(Slide(t, 4), "TMT4KBM");

    // 5: keep the finger down (the mouse button held).
    w = SlidePicture(Slide(t, 5), 78).world;
    TrailsBoard(w, 4, labels);
    TrailsTip(w, kTrail[3].at);
    tut::PulseRing(w, "HeldKBM", kTrail[3].at, {0.7f, 0.7f}, Qt::white, 0.06f, true);
    m->TMT5Touch = SlideText(Slide(t, 5), "TMT5Touch");
    m->TMT5KBM = SlideText(Slide(t, 5), "TMT5KBM");

    if (attachLabels) attachLabels(t.screen, labels[0], labels[1]);
}

// ---- the scene ----------------------------------------------------------------------------

void BuildInstructions(engine::World& w, const TrailsTutorialLabels::Attach& trailsLabels) {
    AppManager::Ensure();

    engine::CreateMainCamera(w, Style::background);

    GameObject* canvas = w.Create("CanvasSTD");
    canvas->SetActive(false);
    canvas->AddComponent<engine::Canvas>()->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
    auto* m = canvas->AddComponent<InstructionsManager>();

    SplashButtons b = BuildSplash<CRTSplash>(canvas, m, TaskOf(Games::CRT));
    m->quitCRT = b.quit, m->playCRT = b.play, m->instructionsCRT = b.tutorial;
    b = BuildSplash<TBTSplash>(canvas, m, TaskOf(Games::NBack));
    m->quitNBack = b.quit, m->playNBack = b.play, m->instructionsNBack = b.tutorial;
    b = BuildSplash<DSSSplash>(canvas, m, TaskOf(Games::DSST));
    m->quitDSST = b.quit, m->playDSST = b.play, m->instructionsDSST = b.tutorial;
    b = BuildSplash<TMTSplash>(canvas, m, TaskOf(Games::TMT));
    m->quitTMT = b.quit, m->playTMT = b.play, m->instructionsTMT = b.tutorial;

    SpotterTutorial(canvas, m);
    SymbolCheckTutorial(canvas, m);
    CodeBreakerTutorial(canvas, m);
    TrailsTutorial(canvas, m, trailsLabels);

    if (arabic())
        for (engine::Text* t : canvas->GetComponentsInChildren<engine::Text>(true)) t->setRightToLeft(true);

    canvas->SetActive(true);

    SetScreenSelector([](const QString& request) {
        engine::World* world = engine::World::current();
        InstructionsManager* mgr = world ? world->FindObjectOfType<InstructionsManager>() : nullptr;
        if (!mgr) return false;
        const auto match = QRegularExpression("^(\\w+)(?::(\\d+))?$").match(request);
        if (!match.hasMatch()) return false;
        const QString name = match.captured(1);
        GameObject* screen = nullptr;
        for (MenuScreenAnimController* s : mgr->screens)
            if (s && s->gameObject()->name() == name) screen = s->gameObject();
        if (!screen) return false;
        mgr->ShowScreen(name);
        if (match.captured(2).isEmpty()) return true;
        const int n = match.captured(2).toInt();
        if (auto* slides = screen->GetComponent<InstructionsScreen>()) {
            if (n < 1 || n > int(slides->stageElements.size())) return false;
            slides->stage = n - 1;
            slides->UpdateStage();
            return true;
        }
        if (auto* steps = screen->GetComponent<DSSTutorialScript>()) {
            if (n < 1 || n > int(steps->StepOverlays.size())) return false;
            while (steps->CurrentStep < n) steps->NextStep();
            return true;
        }
        return false;
    });
}

}  // namespace

void RegisterInstructionsScene(TrailsTutorialLabels::Attach trailsLabels) {
    engine::SceneManager::Register("InstructionsScene",
                                   [trailsLabels = std::move(trailsLabels)](engine::World& w) { BuildInstructions(w, trailsLabels); });
}

}  // namespace veska
