// The menu scenes, laid out in code: cameras, the menu canvas with every screen, popups, and the
// wiring of each screen's controller.
#include "app/menu/menu_scenes.h"

#include <optional>
#include <tuple>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/about.h"
#include "app/menu/language_select.h"
#include "app/menu/main_menu.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/menu/settings.h"
#include "app/menu/tab_panels.h"
#include "app/menu/terms.h"
#include "app/menu/user_select.h"
#include "app/ui/menu_screen.h"
#include "app/ui/reading_order.h"
#include "app/ui/ui_kit.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/static_layer.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "storage/task_identity.h"

namespace veska {

namespace {

using engine::GameObject;
using S = Strings::S;
using ui::Style;
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;
constexpr int kLeft = engine::Text::Left | engine::Text::VCenter;
using namespace menu_layout;

// ---- shared pieces --------------------------------------------------------------------------

void Scenery(engine::World& w) {
    GameObject* camObj = engine::CreateMainCamera(w, Style::background)->gameObject();
    camObj->AddComponent<engine::AudioListener>();
    // The screen-change sound (the app manager plays it a frame after a switch).
    camObj->AddComponent<engine::AudioSource>()->clip = engine::AudioClip::Load("sounds/transition");

    // A soft light in the middle of the view: a circle a little larger than the screen, so the
    // corners stay darker.
    GameObject* glow = w.Create("Backdrop");
    glow->setSizeDelta(1, 1);
    auto* img = glow->AddComponent<engine::Image>();
    img->circle = true;
    img->color = QColor(0x0f, 0x21, 0x3e);
    img->raycastTarget = false;
    glow->AddComponent<FitQuadToCameraLargest>();
    glow->AddComponent<engine::StaticLayer>();  // drawn once, not blended every frame
}

// The canvas comes back inactive. Each scene builder must activate it itself, after its last
// screen and the manager object are in place.
GameObject* Canvas(engine::World& w, const QString& name) {
    GameObject* canvas = w.Create(name);
    // Everything is wired before the first component wakes up.
    canvas->SetActive(false);
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<CanvasScaleModeFixer>();
    canvas->AddComponent<BtnActions>();
    return canvas;
}


// ---- main menu ------------------------------------------------------------------------------

void MainMenu(GameObject* canvas, engine::World& w) {
    Screen s = MakeScreen(canvas, "MainMenuScreen");
    auto* c = s.object->AddComponent<MainMenuController>();
    c->canvasGroup = s.group;

    GameObject* logo = ui::Rect(s.object, "Logo", {0, 1}, {250, -92}, {330, 108});
    auto* logoImg = logo->AddComponent<engine::Image>();
    logoImg->setSprite(engine::Sprite::Load("art/logo.svg"));
    logoImg->preserveAspect = true;
    logoImg->raycastTarget = false;

    // The user: tapping the code opens the history; the icon beside it changes the user.
    ui::ButtonParts userChip = ui::MakeButton(s.object, "UserButton", "", {1, 1}, {-670, -92}, {520, 96},
                                              [] { BtnActions::UserButtonOnClick(); }, Style::panelLight, 40);
    GameObject* userIcon = ui::Rect(userChip.object, "Icon", {0, 0.5f}, {52, 0}, {48, 48});
    auto* userIconImg = userIcon->AddComponent<engine::Image>();
    userIconImg->setSprite(engine::Sprite::Load("art/user.svg"));
    userIconImg->preserveAspect = true;
    userIconImg->raycastTarget = false;
    userChip.label->gameObject()->setRect({0.5f, 0.5f}, {30, 0}, {410, 80});
    c->user = userChip.label;
    ui::ReadingOrderRow::Attach(userChip.object, {userIcon, userChip.label->gameObject()});
    ui::ButtonParts selectUser = ui::IconButton(s.object, "SelectUserButton", "user.svg", {1, 1}, {-340, -92}, 96,
                                                [] { BtnActions::ShowScreen("UserSelectScreen"); });
    ui::ButtonParts language = ui::IconButton(s.object, "LanguageButton", "globe.svg", {1, 1}, {-220, -92}, 96,
                                              [] { BtnActions::ShowScreen("LanguageSelectScreen"); });
    ui::ButtonParts settings = ui::IconButton(s.object, "SettingsButton", "gear.svg", {1, 1}, {-100, -92}, 96,
                                              [] { BtnActions::ShowScreen("SettingsScreen"); });
    // The bar stays in its corner; in Arabic it reads from the right, the user first.
    ui::ReadingOrderRow::AttachInPlace(s.object, {userChip.object, selectUser.object, language.object, settings.object});

    // The free-play tasks (and the questionnaire on its own): they drop in from above and pop open.
    GameObject* container = ui::Rect(s.object, "GameButtons", {0.5f, 0.5f}, {0, MainMenuController::kStartY}, {1570, 330});
    c->buttonsContainer = container;
    std::vector<GameObject*> buttons;
    for (int i = 0; i < int(kTaskIdentities.size()); ++i) {
        const TaskIdentity& task = kTaskIdentities[i];
        const float x = -660 + 330 * i;
        GameObject* cell = ui::Rect(container, ToString(task.game), {0.5f, 0.5f}, {x, 0}, {320, 330});
        GameObject* b = ui::Rect(cell, "Button", {0.5f, 0.5f}, {0, 10}, {0, 0});
        auto* img = b->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load(task.icon));
        img->preserveAspect = true;
        img->shadowColor = QColor(0, 0, 0, 80);
        auto* btn = b->AddComponent<engine::Button>();
        btn->targetGraphic = img;
        const QString game = ToString(task.game);
        btn->AddListener([game] { BtnActions::FreeplayGameOnClick(game); });
        engine::Text* label = ui::Label(cell, "Label", "", {0.5f, 0.5f}, {0, -150}, {320, 70}, 40, kCentre, Style::text, true);
        label->setWrap(false);
        c->gameButtons.push_back(b);
        c->gameLabels.push_back(label);
        buttons.push_back(b);
    }
    // The tasks in reading order (session order), right to left in Arabic.
    ui::ReadingOrderRow::Attach(container, container->children());

    ui::ButtonParts begin = ui::MakeButton(s.object, "BeginTestButton", "", {0.5f, 0.5f}, {0, -250}, {700, 170},
                                           [] { BtnActions::StartTestOnClick(); }, Style::primary, 64);
    c->beginTest = begin.label;
    begin.label->setFontSize(64);
    begin.label->setBestFit(true, 30);
    GameObject* play = ui::Rect(begin.object, "Play", {0, 0.5f}, {90, 0}, {64, 64});
    auto* playImg = play->AddComponent<engine::Image>();
    playImg->setSprite(engine::Sprite::Load("art/play.svg"));
    playImg->preserveAspect = true;
    playImg->raycastTarget = false;
    begin.label->gameObject()->setRect({0.5f, 0.5f}, {40, 0}, {520, 150});
    // The play icon leads its caption: on the right in Arabic.
    ui::ReadingOrderRow::Attach(begin.object, {play, begin.label->gameObject()});

    // After a completed session: the news and the way to its results, in reading order.
    engine::Image* done = ui::Panel(s.object, "SessionComplete", {0.5f, 0}, {0, 92}, {980, 112}, Style::panelLight, 56);
    done->raycastTarget = false;
    c->sessionDone = done->gameObject();
    c->sessionDoneText = ui::Label(done->gameObject(), "Text", "", {0.5f, 0.5f}, {-200, 0}, {520, 90}, 40, kCentre, Style::text, true);
    ui::ButtonParts results = ui::MakeButton(done->gameObject(), "SeeResultsButton", "", {0.5f, 0.5f}, {255, 0}, {420, 88},
                                             [] { MainMenuController::SeeResults(); }, Style::primary, 36);
    c->seeResultsText = results.label;
    ui::ReadingOrderRow::Attach(done->gameObject(), {c->sessionDoneText->gameObject(), results.object});
    done->gameObject()->SetActive(false);

    ui::IconButton(s.object, "InfoButton", "info.svg", {1, 0}, {-100, 92}, 96, nullptr);
    GameObject* version = ui::Rect(s.object, "Version", {0, 0}, {140, 60}, {240, 50});
    auto* vt = version->AddComponent<engine::Text>();
    vt->setFontSize(26);
    vt->color = Style::textDim;
    vt->setAlignment(kLeft);
    version->AddComponent<VersionNumberDisplay>();

    // About this tool, about VESKA and the terms, behind the info button.
    Popup info = MakePopup(s.object, "InfoPopup", {820, 680});
    GameObject* popupLogo = ui::Rect(info.body, "Logo", {0.5f, 1}, {0, -80}, {240, 80});
    auto* popupLogoImg = popupLogo->AddComponent<engine::Image>();
    popupLogoImg->setSprite(engine::Sprite::Load("art/logo.svg"));
    popupLogoImg->preserveAspect = true;
    popupLogoImg->raycastTarget = false;
    GameObject* list = ui::Rect(info.body, "Buttons", {0.5f, 0.5f}, {0, -60}, {700, 460});
    list->AddComponent<FixPopupButtonAlpha>();
    MenuPopup* infoPopup = info.popup;
    const struct {
        const char* name;
        const char* screen;
        engine::Text** caption;
    } entries[] = {{"AboutThisTool", "AboutThisToolScreen", &c->popupAboutThisTool},
                   {"AboutVeska", "AboutVeskaScreen", &c->popupAboutVeska},
                   {"TandC", "TandCScreen", &c->popupTandC}};
    for (int i = 0; i < 3; ++i) {
        const QString screen = entries[i].screen;
        ui::ButtonParts b = ui::MakeButton(list, entries[i].name, "", {0.5f, 0.5f}, {0, 150 - 150.0f * i}, {680, 116},
                                           [infoPopup, screen] {
                                               infoPopup->Out();
                                               BtnActions::ShowScreen(screen);
                                           },
                                           Style::primary, 40);
        b.object->AddComponent<engine::CanvasGroup>();
        *entries[i].caption = b.label;
    }
    CloseIcon(info);
    if (GameObject* infoBtn = s.object->Find("InfoButton"))
        infoBtn->GetComponent<engine::Button>()->AddListener([infoPopup] { infoPopup->In(); });

    s.anim->onAction = [c] { c->SetupText(); };

    // The rings behind the task buttons live in the world, under the canvas.
    GameObject* ringRoot = w.Create("RingSTD");
    ringRoot->SetActive(false);
    auto* ring = ringRoot->AddComponent<MenuRing>();
    ring->popup = info.root->GetComponent<engine::CanvasGroup>();
    ring->buttons = container;
    ring->buttonCells = buttons;
    for (int i = 0; i < int(buttons.size()); ++i) {
        GameObject* r = ringRoot->CreateChild("Ring" + QString::number(i));
        r->setSizeDelta(1, 1);
        auto* img = r->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load("art/menu_ring.svg"));
        img->raycastTarget = false;
        ring->rings.push_back(img);
    }
}

// ---- history and game data ------------------------------------------------------------------

// The history and game-data screens: the results display fills them in (it registers its
// builders with the menu scene); without them they keep just their way back.
void History(GameObject* canvas, const MenuScreenBuilders& builders) {
    Screen s = MakeScreen(canvas, "HistoryScreen");
    BackIcon(s.object);
    if (builders.history) builders.history(s.object, s.anim);
}

void AdvancedData(GameObject* canvas, const MenuScreenBuilders& builders) {
    Screen s = MakeScreen(canvas, "AdvancedDataScreen");
    BackIcon(s.object);
    if (builders.advancedData) builders.advancedData(s.object, s.anim);
}


// The cameras that draw the graphs (shown only with the history screens), and the exporter.
void GraphCameras(engine::World& w) {
    // Both display kinds are created here, whichever is in use. MenuManager::Start then removes
    // the two cameras and the exporter of the other kind by these names.
    for (const char* name : {"LineGraphCameraSTD", "SnapshotGraphCameraSTD", "LineGraphCameraPhone", "SnapshotGraphCameraPhone"}) {
        GameObject* g = w.Create(name);
        // The manager collects the cameras by this tag and switches them on just for the history
        // and game-data screens. A graph camera without the tag would keep drawing on the other
        // screens.
        g->setTag("Graphs");
        g->setLocalPosition(0, -40, -10);  // far from the menu's own view
        auto* cam = g->AddComponent<engine::Camera>();
        // Must not count as the main camera, which the backdrop is fitted to.
        cam->isMain = false;
        // Draws layer 8 and nothing else, so an object that should appear in a graph has to be on
        // that layer.
        cam->cullingMask = 1u << 8;
    }
    w.Create("ReportGeneratorSTD");
    w.Create("ReportGeneratorPhone");
}

// ---- about screens --------------------------------------------------------------------------

void AboutVeska(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "AboutVeskaScreen");
    auto* c = s.object->AddComponent<AboutVeskaController>();
    BackIcon(s.object);
    c->titleText = Title(s.object);
    GameObject* logo = ui::Rect(s.object, "Logo", {0.5f, 0.5f}, {0, 190}, {520, 170});
    auto* img = logo->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/logo.svg"));
    img->preserveAspect = true;
    img->raycastTarget = false;
    GameObject* version = ui::Rect(s.object, "Version", {0.5f, 0.5f}, {0, 60}, {400, 60});
    auto* vt = version->AddComponent<engine::Text>();
    vt->setFontSize(34);
    vt->color = Style::textDim;
    version->AddComponent<VersionNumberDisplay>();
    // Just the label is kept, for SetupText to fill. The handler can hold the controller's pointer
    // because the button lives on the controller's own screen.
    c->sponsorText = ui::MakeButton(s.object, "SponsorLink", "", {0.5f, 0.5f}, {0, -90}, {760, 104}, [c] { c->MorvantiOnClick(); },
                                    Style::panelLight, 36).label;
    c->productText = ui::MakeButton(s.object, "ProductLink", "", {0.5f, 0.5f}, {0, -220}, {760, 104}, [c] { c->VeskaOnClick(); },
                                    Style::panelLight, 36).label;
    c->developerText = ui::MakeButton(s.object, "DeveloperLink", "", {0.5f, 0.5f}, {0, -350}, {760, 104},
                                      [c] { c->DeveloperOnClick(); }, Style::panelLight, 36).label;
    s.anim->onAction = [c] { c->SetupText(); };
}

void AboutThisTool(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "AboutThisToolScreen");
    auto* c = s.object->AddComponent<AboutThisToolController>();
    BackIcon(s.object);
    c->titleText = Title(s.object);
    const Games parts[] = {Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT};
    // The cards stand side by side: their names share one size, and so do their lines.
    auto cardNames = engine::TextSizeGroup::Create(), cardInfos = engine::TextSizeGroup::Create();
    for (int i = 0; i < 5; ++i) {
        const float x = -640 + 320 * i;
        GameObject* part = ui::Rect(s.object, "Part" + QString::number(i), {0.5f, 0.5f}, {x, 150}, {300, 380});
        engine::Image* card = part->AddComponent<engine::Image>();
        card->color = Style::panel;
        card->cornerRadius = 28;
        card->raycastTarget = false;
        GameObject* icon = ui::Rect(part, "Icon", {0.5f, 1}, {0, -100}, {140, 140});
        auto* img = icon->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load(Identity(parts[i]).icon));
        img->preserveAspect = true;
        img->raycastTarget = false;
        c->partNames.push_back(ui::Label(part, "Name", "", {0.5f, 0.5f}, {0, -30}, {270, 64}, 38, kCentre, Style::text, true));
        c->partInfos.push_back(i == 0 ? nullptr
                                      : ui::Label(part, "Info", "", {0.5f, 0.5f}, {0, -120}, {260, 110}, 28, kCentre, Style::textDim));
        cardNames->Add(c->partNames.back());
        if (c->partInfos.back()) cardInfos->Add(c->partInfos.back());
    }
    c->blurbText = ui::Label(s.object, "Blurb", "", {0.5f, 0.5f}, {0, -230}, {1500, 200}, 40, kCentre, Style::textDim);
    s.anim->onAction = [c] { c->SetupText(); };
}

// ---- terms ----------------------------------------------------------------------------------

void Terms(GameObject* canvas, const QString& name) {
    Screen s = MakeScreen(canvas, name);
    auto* c = s.object->AddComponent<TandCController>();
    const bool first = name.contains("FirstLaunch");
    c->titleText = Title(s.object);
    engine::ScrollRect* sr = engine::Controls::CreateScrollView(s.object, "TermsScroll", {1500, 690});
    sr->gameObject()->setAnchoredPosition(0, 10);
    sr->movementType = engine::ScrollRect::MovementType::Clamped;
    sr->verticalScrollbarVisibility = engine::ScrollRect::ScrollbarVisibility::AutoHide;
    GameObject* content = sr->content;
    auto* layout = content->AddComponent<engine::VerticalLayoutGroup>();
    // The picture of the Arabic terms fits exactly between the paddings, at its own size.
    layout->padding = {38, 38, 36, 36};
    layout->spacing = 0;
    layout->childControlWidth = false;
    layout->childAlignment = engine::TextAnchor::UpperCenter;
    auto* fit = content->AddComponent<engine::ContentSizeFitter>();
    fit->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    GameObject* text = content->CreateChild("TermsText");
    text->setRect({0.5f, 1}, {0, 0}, {float(veska::TandCController::kPictureWidth), 100});
    c->termsText = text->AddComponent<engine::Text>();
    c->termsText->setFontSize(34);
    c->termsText->setAlignment(engine::Text::Left | engine::Text::Top);
    c->termsText->color = QColor(0xe6, 0xec, 0xf6);
    text->AddComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    GameObject* picture = content->CreateChild("TermsPicture");
    picture->setRect({0.5f, 1}, {0, 0}, {1360, 100});
    c->termsPicture = picture->AddComponent<engine::Image>();
    c->termsPicture->preserveAspect = true;
    c->termsPicture->raycastTarget = false;
    picture->SetActive(false);
    c->scrollRect = sr;
    c->scrollBar = sr->verticalScrollbar();
    // Accept at the foot on the first launch; otherwise the screen's way back is the one back
    // control every screen has.
    ui::ButtonParts b = first ? ScaledButton(s.object, "NavigationButton", {0.5f, 0}, {0, 92}, [c] { c->OnFirstLaunchAcceptBtn(); },
                                             QColor(0x2f, 0xa8, 0x6a), 360)
                              : BackIcon(s.object, [c] { c->OnNavigationBtn(); }, "NavigationButton");
    c->buttonText = b.label;
    s.anim->onAction = [c] { c->SetupText(); };
}

// ---- language -------------------------------------------------------------------------------

void Language(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "LanguageSelectScreen");
    auto* c = s.object->AddComponent<LanguageSelectController>();
    GameObject* globe = ui::Rect(s.object, "Globe", {0.5f, 1}, {0, -110}, {110, 110});
    auto* gi = globe->AddComponent<engine::Image>();
    gi->setSprite(engine::Sprite::Load("art/globe.svg"));
    gi->preserveAspect = true;
    gi->raycastTarget = false;
    GameObject* grid = ui::Rect(s.object, "Languages", {0.5f, 0.5f}, {0, -40}, {1640, 420});
    // Side by side, the names share one size (a long one does not stand out smaller).
    auto names = engine::TextSizeGroup::Create();
    for (const QString& language : Strings::Languages()) {
        ui::ButtonParts b = ui::MakeButton(grid, language, NativeLanguageName(language), {0.5f, 0.5f}, {0, 0}, {300, 116},
                                           [language] { LanguageSelectController::SelectLanguage(language); }, Style::panelLight, 40);
        // Each button names its language in that language, in that language's own face.
        b.label->setFamily(FontFamiliesFor(language).value(0));
        b.label->setBold(false);
        names->Add(b.label);
        c->buttons.push_back({language, b.object, b.label});
    }
}

// ---- users ----------------------------------------------------------------------------------

GameObject* UserButton(GameObject* parent) {
    GameObject* cell = parent->CreateChild("User");
    cell->setRect({0.5f, 0.5f}, {0, 0}, {660, 150});
    ui::ButtonParts select = ui::MakeButton(cell, "Select", "", {0, 0.5f}, {266, 0}, {516, 124}, nullptr, Style::panelLight, 44);
    GameObject* icon = ui::Rect(select.object, "Icon", {0, 0.5f}, {60, 0}, {54, 54});
    auto* img = icon->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/user.svg"));
    img->preserveAspect = true;
    img->raycastTarget = false;
    select.label->gameObject()->setRect({0.5f, 0.5f}, {36, 0}, {400, 100});
    ui::ButtonParts del = ui::IconButton(cell, "Delete", "close.svg", {1, 0.5f}, {-70, 0}, 104, nullptr, QColor(0xe5, 0x48, 0x4d, 200));
    // Icon, code, then its delete button, in reading order (mirrored in Arabic).
    ui::ReadingOrderRow::Attach(select.object, {icon, select.label->gameObject()});
    ui::ReadingOrderRow::Attach(cell, {select.object, del.object});
    return cell;
}

GameObject* NewUserButton(GameObject* parent) {
    GameObject* cell = parent->CreateChild("NewUser");
    // The same size as a user cell, so that both kinds line up in the grid.
    cell->setRect({0.5f, 0.5f}, {0, 0}, {660, 150});
    ui::ButtonParts b = ui::MakeButton(cell, "NewUserBtn", "+", {0.5f, 0.5f}, {0, 0}, {636, 124}, nullptr, Style::primary, 72);
    b.background->outlineColor = QColor(255, 255, 255, 60);
    b.background->outlineWidth = 3;
    return cell;
}

void Users(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "UserSelectScreen");
    auto* c = s.object->AddComponent<UserSelectController>();
    BackIcon(s.object);
    c->titleText = Title(s.object);
    ui::IconButton(s.object, "LanguageButton", "globe.svg", {1, 1}, {-100, -92}, 96,
                   [] { BtnActions::ShowScreen("LanguageSelectScreen"); });
    engine::ScrollRect* sr = engine::Controls::CreateScrollView(s.object, "UserScroll", {1420, UserSelectController::kScrollAbove});
    sr->gameObject()->setAnchoredPosition(0, -40);
    sr->movementType = engine::ScrollRect::MovementType::Elastic;
    sr->gameObject()->GetComponent<engine::Image>()->color = QColor(0, 0, 0, 0);
    c->scrollRect = sr;
    c->scrollBar = sr->verticalScrollbar();
    // With no user yet, under the "+": how to add a patient.
    c->emptyHint = ui::Label(s.object, "EmptyHint", "", {0.5f, 0.5f}, {0, 100}, {1100, 110}, 40, kCentre, Style::textDim);
    c->buttonsParent = sr->content;
    auto* grid = sr->content->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {660, c->cellHeight};
    grid->constraint = engine::GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    grid->childAlignment = engine::TextAnchor::UpperCenter;
    c->userButtonTemplate = UserButton;
    c->newUserButtonTemplate = NewUserButton;

    ui::ButtonParts clear = ui::MakeButton(s.object, "ClearAllDataButton", "", {0.5f, 0}, {0, 80}, {520, 96}, nullptr, Style::danger, 36);
    c->clearBtn = clear.object;
    c->clearBtnText.push_back(clear.label);

    // Each popup asks before anything is removed; Cancel, beside the action, closes it and
    // removes nothing. The two captions share one size.
    constexpr float kChoiceOffset = 225;
    const QVector2D kChoiceSize{420, 112};
    // The question stays clear of the close icon in the top corner.
    const QVector2D kChoicePopupSize{980, 560}, kChoiceTextPos{0, 100}, kChoiceTextSize{740, 260};
    auto choices = [&](const Popup& p, const QString& confirmName, std::function<void()> onConfirm) {
        MenuPopup* popup = p.popup;
        ui::ButtonParts cancel = ui::MakeButton(p.body, "CancelButton", "", {0.5f, 0}, {-kChoiceOffset, 110}, kChoiceSize,
                                                [popup] { popup->Out(); }, Style::primary, 40);
        ui::ButtonParts confirm = ui::MakeButton(p.body, confirmName, "", {0.5f, 0}, {kChoiceOffset, 110}, kChoiceSize,
                                                 std::move(onConfirm), Style::danger, 40);
        auto captions = engine::TextSizeGroup::Create();
        captions->Add(cancel.label);
        captions->Add(confirm.label);
        c->popupChoices.push_back({cancel.object, cancel.label, confirm.object, kChoiceOffset});
        return confirm;
    };

    Popup del = MakePopup(s.object, "DeleteUserPopup", kChoicePopupSize);
    c->deleteUserPopup = del.popup;
    c->deleteUserPopupText = ui::Label(del.body, "Text", "", {0.5f, 0.5f}, kChoiceTextPos, kChoiceTextSize, 44, kCentre);
    ui::ButtonParts confirm = choices(del, "DeleteButton", nullptr);
    c->deleteUserPopupBtn = confirm.button;
    c->deleteUserPopupBtnText = confirm.label;
    CloseIcon(del);

    Popup clr = MakePopup(s.object, "ClearAllDataPopup", kChoicePopupSize);
    c->clearPopup = clr.popup;
    c->clearPopupText = ui::Label(clr.body, "Text", "", {0.5f, 0.5f}, kChoiceTextPos, kChoiceTextSize, 44, kCentre);
    ui::ButtonParts clearConfirm = choices(clr, "ClearButton", [c] { c->ClearSettingsOnClick(); });
    c->clearPopupBtnText = clearConfirm.label;
    c->clearBtnText.push_back(clearConfirm.label);
    CloseIcon(clr);
    MenuPopup* clearPopup = clr.popup;
    clear.button->AddListener([clearPopup] { clearPopup->In(); });

    s.anim->onAction = [c] { c->Setup(); };
}

// ---- settings -------------------------------------------------------------------------------

struct Field {
    engine::InputField* field = nullptr;
    engine::Text* caption = nullptr;
    engine::Text* overlay = nullptr;
};

Field MakeField(GameObject* page, const QString& name, QVector2D pos, float width = 720) {
    Field f;
    f.caption = ui::Label(page, name + "Caption", "", {0.5f, 0.5f}, {pos.x(), pos.y() + 70}, {width, 60}, 32, kLeft, Style::textDim);
    f.field = engine::Controls::CreateInputField(page, name, "", {width, 88});
    f.field->gameObject()->setAnchoredPosition(pos);
    f.field->setFontSize(38);
    // Arabic is drawn here, shaped, over the field's own (then invisible) text.
    GameObject* o = ui::Stretch(f.field->gameObject(), "Overlay");
    // The overlay is stretched over the field and made 44 narrower, 22 on each side. On a field
    // 720 wide that leaves 676 for the text.
    o->setSizeDelta(-44, 0);
    f.overlay = o->AddComponent<engine::Text>();
    f.overlay->setFontSize(38);
    f.overlay->setWrap(false);
    f.overlay->setAlignment(engine::Text::Right | engine::Text::VCenter);
    f.overlay->setRightToLeft(true);
    // Off at first, so that the field's own text is seen until the controller switches to the
    // overlay.
    o->SetActive(false);
    return f;
}

engine::Toggle* MakeChoice(GameObject* page, engine::ToggleGroup* group, const QString& name, QVector2D pos, engine::Text** label) {
    engine::Toggle* t = engine::Controls::CreateToggle(page, name, "", {340, 76});
    t->gameObject()->setAnchoredPosition(pos);
    // Joining the group ties the choices of one question together, so that picking one clears the
    // other.
    t->setGroup(group);
    *label = t->gameObject()->Find("Label")->GetComponent<engine::Text>();
    return t;
}

void SettingsContent(const Screen& s) {
    auto* c = s.object->AddComponent<SettingsController>();
    using Caps = std::vector<std::pair<engine::Text*, S>>;
    Caps& caps = c->captions;

    ui::ButtonParts back = BackIcon(s.object);
    c->backButton = back.object;
    caps.push_back({back.label, S::Back_Navigation});
    // A new user's form can be left without saving: Cancel in the back button's place.
    ui::ButtonParts cancel = ui::MakeButton(s.object, "CancelButton", "", {0, 1}, {160, -92}, {250, 96},
                                            [] { SettingsController::CancelNewUser(); }, Style::panelLight, 36);
    c->cancelButton = cancel.object;
    caps.push_back({cancel.label, S::Cancel});

    Tabs tabs = MakeTabs(s.object, {"UserDetails", "Audio", "Report"}, {0, -92}, {390, 96}, {0, -20}, {1720, 760});
    c->tabPanelController = tabs.panel;
    const S tabKeys[] = {S::UserDetails_Tab, S::Audio_Tab, S::Report};
    for (int i = 0; i < 3; ++i) {
        caps.push_back({tabs.tabs[size_t(i)].off, tabKeys[i]});
        caps.push_back({tabs.tabs[size_t(i)].on, tabKeys[i]});
    }

    // User details: identity on the left, background on the right.
    GameObject* details = tabs.pages[0];
    GameObject* leftCol = ui::Rect(details, "Left", {0.5f, 0.5f}, {-430, 0}, {760, 760});
    GameObject* rightCol = ui::Rect(details, "Right", {0.5f, 0.5f}, {430, 0}, {760, 760});
    Field code = MakeField(leftCol, "PatientCode", {0, 250});
    Field age = MakeField(leftCol, "Age", {0, 80}, 300);
    age.field->gameObject()->setAnchoredPosition(-210, 80);
    age.caption->gameObject()->setAnchoredPosition(-210, 150);
    age.field->setContentType(engine::InputField::ContentType::IntegerNumber);
    age.field->setCharacterLimit(3);
    auto* sex = ui::Rect(leftCol, "Sex", {0.5f, 0.5f}, {0, -90}, {760, 80})->AddComponent<engine::ToggleGroup>();
    auto* hand = ui::Rect(leftCol, "Handedness", {0.5f, 0.5f}, {0, -220}, {760, 80})->AddComponent<engine::ToggleGroup>();
    engine::Text *maleL, *femaleL, *leftL, *rightL;
    c->maleToggle = MakeChoice(sex->gameObject(), sex, "Male", {-190, 0}, &maleL);
    c->femaleToggle = MakeChoice(sex->gameObject(), sex, "Female", {190, 0}, &femaleL);
    c->leftToggle = MakeChoice(hand->gameObject(), hand, "LeftHanded", {-190, 0}, &leftL);
    c->rightToggle = MakeChoice(hand->gameObject(), hand, "RightHanded", {190, 0}, &rightL);
    Field edu = MakeField(rightCol, "Education", {0, 250});
    Field loc = MakeField(rightCol, "Location", {0, 80});
    Field notes = MakeField(rightCol, "Notes", {0, -90});
    c->patientCode = code.field;
    c->age = age.field;
    c->educationLevel = edu.field;
    c->location = loc.field;
    c->notes = notes.field;
    c->patientCodeOverlay = code.overlay;
    c->ageOverlay = age.overlay;
    c->educationLevelOverlay = edu.overlay;
    c->locationOverlay = loc.overlay;
    c->notesOverlay = notes.overlay;
    c->fieldCaptions = {code.caption, age.caption, edu.caption, loc.caption, notes.caption};
    caps.insert(caps.end(), {{code.caption, S::PatientCode}, {age.caption, S::Age}, {edu.caption, S::Education},
                             {loc.caption, S::Location}, {notes.caption, S::Notes}, {maleL, S::Male}, {femaleL, S::Female},
                             {leftL, S::LeftHanded}, {rightL, S::RightHanded}});

    // Audio.
    GameObject* audio = tabs.pages[1];
    GameObject* speaker = ui::Rect(audio, "Speaker", {0.5f, 0.5f}, {0, 150}, {160, 160});
    auto* sp = speaker->AddComponent<engine::Image>();
    sp->setSprite(engine::Sprite::Load("art/speaker_on.svg"));
    sp->preserveAspect = true;
    sp->raycastTarget = false;
    c->audioToggle = engine::Controls::CreateToggle(audio, "AudioToggle", "", {420, 96});
    c->audioToggle->gameObject()->setAnchoredPosition(0, -20);
    engine::Text* audioLabel = c->audioToggle->gameObject()->Find("Label")->GetComponent<engine::Text>();
    audioLabel->setFontSize(44);
    caps.push_back({audioLabel, S::Audio_Tab});

    // Report: where e-mailed reports go.
    GameObject* report = tabs.pages[2];
    GameObject* email = ui::Rect(report, "Email", {0.5f, 0.5f}, {0, 170}, {1000, 220});
    c->emailCanvasGroup = email->AddComponent<engine::CanvasGroup>();
    Field mail = MakeField(email, "PhysicianEmail", {0, 0}, 1000);
    mail.field->setContentType(engine::InputField::ContentType::EmailAddress);
    c->physicianEmail = mail.field;
    c->physicianEmailOverlay = mail.overlay;
    caps.push_back({mail.caption, S::ReportEmail});
    c->fieldCaptions.push_back(mail.caption);
    caps.push_back({ui::Label(report, "Blurb", "", {0.5f, 0.5f}, {0, -40}, {1400, 150}, 36, kCentre, Style::textDim), S::DataBlurb});
    c->reportStatusText = ui::Label(report, "Status", "", {0.5f, 0.5f}, {0, -190}, {1200, 80}, 36, kCentre, QColor(0xf5, 0xc8, 0x23));

    ui::ButtonParts save = ui::MakeButton(s.object, "SaveButton", "", {1, 0}, {-240, 92}, {380, 112}, [c] { c->SaveBtnOnClick(); },
                                          QColor(0x2f, 0xa8, 0x6a), 44);
    c->saveBtnCanvasGroup = save.object->AddComponent<engine::CanvasGroup>();
    c->saveButtonText = save.label;
    caps.push_back({save.label, S::Save});

    GameObject* savedRoot = ui::Rect(s.object, "SavedPopup", {0.5f, 0}, {0, 92}, {420, 100});
    savedRoot->AddComponent<engine::CanvasGroup>();
    c->savedPopup = savedRoot->AddComponent<MenuPopup>();
    engine::Image* savedBody = ui::Panel(savedRoot, "Body", {0.5f, 0.5f}, {0, 0}, {420, 100}, QColor(0x2f, 0xa8, 0x6a), 50);
    c->savedPopup->body = savedBody->gameObject();
    GameObject* tick = ui::Rect(savedBody->gameObject(), "Check", {0, 0.5f}, {60, 0}, {52, 52});
    auto* ti = tick->AddComponent<engine::Image>();
    ti->setSprite(engine::Sprite::Load("art/check.svg"));
    ti->preserveAspect = true;
    ti->raycastTarget = false;
    caps.push_back({ui::Label(savedBody->gameObject(), "Text", "", {0.5f, 0.5f}, {30, 0}, {300, 80}, 40, kCentre, Style::text, true),
                    S::Saved});

    s.anim->onAction = [c] { c->Setup(); };
}

// The settings' fields are the menu's costliest to make: built when the screen is first shown.
void Settings(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "SettingsScreen");
    s.anim->buildContent = [s] { SettingsContent(s); };
}

// ---- platform and partner screens -----------------------------------------------------------

// A screen of an edition whose own behaviour comes with that edition: its title, a line of text
// and its way on.
Screen PlatformScreen(GameObject* canvas, const QString& name, std::optional<S> title, S blurb, ScreenCaptions** captionsOut) {
    Screen s = MakeScreen(canvas, name);
    auto* caps = s.object->AddComponent<ScreenCaptions>();
    GameObject* logo = ui::Rect(s.object, "Logo", {0.5f, 1}, {0, -150}, {420, 138});
    auto* img = logo->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/logo.svg"));
    img->preserveAspect = true;
    img->raycastTarget = false;
    if (title) caps->Add(ui::Label(s.object, "Title", "", {0.5f, 0.5f}, {0, 170}, {1400, 110}, 60, kCentre, Style::text, true), *title);
    caps->Add(ui::Label(s.object, "Blurb", "", {0.5f, 0.5f}, {0, 20}, {1300, 180}, 40, kCentre, Style::textDim), blurb);
    // The action holds the component and not a copy of its list, so captions that the caller adds
    // after this function returns are filled in as well.
    s.anim->onAction = [caps] { caps->SetupText(); };
    *captionsOut = caps;
    return s;
}

void NimboScreens(GameObject* canvas) {
    // Each PlatformScreen call points this at the new screen's captions. A caption must therefore
    // be added before the next screen is made, or it would be filled in when the wrong screen is
    // shown.
    ScreenCaptions* caps = nullptr;
    Screen qr = PlatformScreen(canvas, "NimboQRLoginScreen", S::NIMBOStartScan, S::NIMBOWelcome, &caps);
    caps->Add(ScaledButton(qr.object, "TextLoginButton", {0.5f, 0.5f}, {0, -170}, [] { MenuManager::ShowScreen("NimboTextLoginScreen"); })
                  .label,
              S::NIMBOShowTextLogin);
    caps->Add(ScaledButton(qr.object, "TermsButton", {0.5f, 0}, {0, 100}, [] { MenuManager::ShowScreen("TandCScreen"); },
                           ui::Style::panelLight)
                  .label,
              S::TandCs);

    Screen text = PlatformScreen(canvas, "NimboTextLoginScreen", S::NIMBOShowTextLogin, S::NIMBOTextLoginBlurb, &caps);
    for (auto [name, key, y] : {std::tuple{"Server", S::NIMBOServer, -200.0f}, std::tuple{"Token", S::NIMBOToken, -370.0f}}) {
        Field f = MakeField(text.object, name, {0, y}, 900);
        f.field->setPlaceholder(QString());
        caps->Add(f.caption, key);
    }
    // Names its target instead of using the back action, so it leads to the QR screen however this
    // one was reached.
    caps->Add(ScaledButton(text.object, "BackToQR", {0, 1}, {190, -92}, [] { MenuManager::ShowScreen("NimboQRLoginScreen"); },
                           ui::Style::panelLight, 240)
                  .label,
              S::Back_Navigation);

    PlatformScreen(canvas, "NimboSubmitDataScreen", S::NIMBOSubmittingData, S::NIMBOContact, &caps);

    // Without a title just the blurb and the begin button are shown.
    Screen begin = PlatformScreen(canvas, "NimboBeginTestScreen", std::nullopt, S::NIMBOContact, &caps);
    caps->Add(ui::MakeButton(begin.object, "BeginTestButton", "", {0.5f, 0.5f}, {0, -200}, {640, 160},
                             [] { BtnActions::StartTestOnClick(); }, Style::primary, 60)
                  .label,
              S::BeginTest);
    caps->Add(ScaledButton(begin.object, "TermsButton", {0.5f, 0}, {0, 100}, [] { MenuManager::ShowScreen("TandCScreen"); },
                           ui::Style::panelLight)
                  .label,
              S::TandCs);
}

MenuManager* ManagerObject(engine::World& w, const QString& scene) {
    GameObject* g = w.Create("MenuManager");
    auto* m = g->AddComponent<MenuManager>();
    m->sceneName = scene;
    return m;
}

// "Screen", or "Screen:Popup" for a screen with one of its popups open (the delete popup as for
// the first user in the list).
bool SelectMenuScreen(const QString& request) {
    // "UserSelectScreen:DeleteUserPopup" splits into the screen and the popup. Without a colon the
    // second part is empty, and showing the screen is the whole job.
    const QString screen = request.section(':', 0, 0), popupName = request.section(':', 1);
    if (!MenuManager::ShowScreenAtOnce(screen)) return false;
    if (popupName.isEmpty()) return true;
    engine::World* w = engine::World::current();
    GameObject* canvas = nullptr;
    for (const char* n : {"MenuCanvasSTD", "MenuCanvasPhone", "MenuCanvas"})
        if (w && !canvas) canvas = w->Find(n);
    GameObject* popupObj = canvas ? canvas->Find(screen + "/" + popupName) : nullptr;
    MenuPopup* popup = popupObj ? popupObj->GetComponent<MenuPopup>() : nullptr;
    // The screen has already been switched by now, so false here means that the popup was not
    // found, not that nothing changed.
    if (!popup) return false;
    auto* users = popupObj->parent()->GetComponent<UserSelectController>();
    const std::vector<int> ids = UserSelectController::GetUserIDs();
    // The delete popup is opened through its controller, which is told which user it is about.
    // With no users it opens like any other popup.
    if (users && popup == users->deleteUserPopup && !ids.empty()) users->OnDeleteUserBtn(ids.front());
    else popup->In();
    // Jumps to the end of the opening animation, to match the screen, which is already shown in
    // its finished state.
    popup->SnapToShown();
    return true;
}

void InstallSelector() { SetScreenSelector(SelectMenuScreen); }

}  // namespace

// ---- the scenes -------------------------------------------------------------------------------

void BuildMenuScene(engine::World& w, const MenuScreenBuilders& builders) {
    AppManager::Ensure();
    Scenery(w);
    GraphCameras(w);
    GameObject* canvas = Canvas(w, AppManager::UsePhoneVisuals ? "MenuCanvasPhone" : "MenuCanvasSTD");
    MainMenu(canvas, w);
    History(canvas, builders);
    AdvancedData(canvas, builders);
    AboutVeska(canvas);
    AboutThisTool(canvas);
    Settings(canvas);
    Terms(canvas, "TandCScreen");
    Terms(canvas, "FirstLaunchTandCScreen");
    Language(canvas);
    Users(canvas);
    if (AppManager::UsePhoneVisuals) {
        if (GameObject* ring = w.Find("RingSTD")) ring->setName("RingPhone");
    }
    ManagerObject(w, "MenuScene")->prepare = builders.prepare;
    canvas->SetActive(true);
    for (GameObject* root : w.roots())
        if (root->name().startsWith("Ring")) root->SetActive(true);
    InstallSelector();
    if (builders.menuSceneBuilt) builders.menuSceneBuilt(w);
}

void BuildNimboMenu(engine::World& w, const MenuScreenBuilders& builders) {
    AppManager::Ensure();
    Scenery(w);
    GameObject* canvas = Canvas(w, "MenuCanvas");
    Terms(canvas, "TandCScreen");
    Terms(canvas, "FirstLaunchTandCScreen");
    Language(canvas);
    if (builders.nimbo) builders.nimbo(canvas);
    else NimboScreens(canvas);
    ManagerObject(w, "NimboMenu");
    canvas->SetActive(true);
    InstallSelector();
}

void BuildKivraIntro(engine::World& w) {
    AppManager::Ensure();
    Scenery(w);
    GameObject* canvas = Canvas(w, "MenuCanvas");
    ScreenCaptions* caps = nullptr;
    // The one screen of this scene. Its name is the one the manager lists and opens for
    // "KivraIntro"; the caption list is not needed further, as the screen gets no button here.
    PlatformScreen(canvas, "MainScreen", S::ReadyToPlay, S::GameSplashBottomBlurb, &caps);
    ManagerObject(w, "KivraIntro");
    canvas->SetActive(true);
    InstallSelector();
}

void RegisterMenuScenes(const MenuScreenBuilders& builders) {
    // Each scene keeps its own copy of the builders for as long as it is registered.
    engine::SceneManager::Register("MenuScene", [builders](engine::World& w) { BuildMenuScene(w, builders); });
    engine::SceneManager::Register("NimboMenu", [builders](engine::World& w) { BuildNimboMenu(w, builders); });
    engine::SceneManager::Register("KivraIntro", BuildKivraIntro);
}

void RegisterMenuScenes() { RegisterMenuScenes(MenuScreenBuilders{}); }

}  // namespace veska
