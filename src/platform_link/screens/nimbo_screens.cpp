#include "platform_link/screens/nimbo_screens.h"

#include <QLineEdit>

#include "app/app_manager.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_manager.h"
#include "app/ui/menu_screen.h"
#include "app/ui/ui_kit.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/screens/nimbo_begin_test.h"
#include "platform_link/screens/nimbo_login.h"
#include "platform_link/screens/nimbo_submit_data.h"
#include "platform_link/screens/waiting_indicator.h"
#include "storage/task_identity.h"

namespace veska {

namespace {

using engine::GameObject;
using S = Strings::S;
using ui::Style;
using namespace menu_layout;
// Text alignment takes one flag per axis, so each constant pairs a horizontal edge with vertical
// centring.
constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;
constexpr int kLeft = engine::Text::Left | engine::Text::VCenter;
constexpr int kRight = engine::Text::Right | engine::Text::VCenter;

// The y offset is measured from the top edge of the screen (anchor {0.5, 1}), so it is negative.
// The picture keeps its proportions inside `size` and takes no clicks.
void Logo(GameObject* screen, float y = -110, QVector2D size = {330, 108}) {
    GameObject* logo = ui::Rect(screen, "Logo", {0.5f, 1}, {0, y}, size);
    auto* img = logo->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("art/logo.svg"));
    img->preserveAspect = true;
    img->raycastTarget = false;
}

// The text is wrapped and shrunk to fit, because its length differs by language: with font 60 the
// best-fit limit is 36, with 38 it is 22.8.
engine::Text* Paragraph(GameObject* parent, const QString& name, QVector2D pos, QVector2D size, float font,
                        QColor color = Style::textDim, bool bold = false) {
    engine::Text* t = ui::Label(parent, name, "", {0.5f, 0.5f}, pos, size, font, kCentre, color, bold);
    t->setWrap(true);
    t->setBestFit(true, font * 0.6f);
    return t;
}

engine::Text* TermsButton(GameObject* screen) {
    ui::ButtonParts b = ScaledButton(screen, "TermsButton", {1, 1}, {-60, -92}, [] { MenuManager::ShowScreen("TandCScreen"); },
                                     Style::panelLight, 280);
    // Held by its right edge: the caption's length differs by language.
    b.object->setRect({1, 1}, {-60, -92}, {280, 104}, {1, 0.5f});
    return b.label;
}

engine::InputField* Field(GameObject* parent, const QString& name, QVector2D pos, float width, bool secret) {
    engine::InputField* f = engine::Controls::CreateInputField(parent, name, "", {width, 92});
    f->gameObject()->setAnchoredPosition(pos);
    f->setFontSize(38);
    // Login codes are credentials: they are not shown on screen.
    if (secret) f->lineEdit()->setEchoMode(QLineEdit::Password);
    return f;
}

void QRLogin(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "NimboQRLoginScreen");
    auto* c = s.object->AddComponent<NimboQRLoginController>();
    Logo(s.object);
    c->tAndCsBtnText = TermsButton(s.object);
    c->titleText = Paragraph(s.object, "Title", {0, 320}, {1500, 90}, 60, Style::text, true);
    c->blurbText = Paragraph(s.object, "Blurb", {0, 240}, {1500, 80}, 38);

    // The camera on the left; a picture of the code or its text on the right.
    GameObject* cam = ui::Panel(s.object, "CameraCard", {0.5f, 0.5f}, {-420, -35}, {780, 420})->gameObject();
    GameObject* preview = ui::Rect(cam, "Preview", {0.5f, 0.5f}, {0, 40}, {420, 300});
    c->preview = preview->AddComponent<engine::Image>();
    c->preview->preserveAspect = true;
    c->preview->raycastTarget = false;
    // Hidden at first because it overlaps the camera status text: both sit in the upper part of
    // the card.
    preview->SetActive(false);
    c->cameraText = Paragraph(cam, "CameraStatus", {0, 60}, {680, 240}, 36, Style::text);
    ui::ButtonParts scan = ui::MakeButton(cam, "ScanButton", "", {0.5f, 0.5f}, {0, -150}, {540, 110},
                                          [c] { c->StartScan(); }, Style::primary, 42);
    // The limit of 24 lets a long translation shrink from 42 rather than spill out of the button.
    scan.label->setBestFit(true, 24);
    c->scanBtn = scan.object;
    c->scanBtnText = scan.label;

    // The cards are 780 wide with centres at -420 and 420, so they span -810 to -30 and 30 to 810,
    // with a gap of 60 between them.
    GameObject* other = ui::Panel(s.object, "CodeCard", {0.5f, 0.5f}, {420, -35}, {780, 420})->gameObject();
    ui::ButtonParts choose = ui::MakeButton(other, "ChoosePictureButton", "", {0.5f, 0.5f}, {0, 130}, {600, 110},
                                            [c] { c->ChoosePicture(); }, Style::panelLight, 40);
    choose.label->setBestFit(true, 24);
    c->choosePictureBtn = choose.button;
    c->choosePictureBtnText = choose.label;
    // Masked like the token field of the text login, as the text of the code logs in just the
    // same.
    c->qrTextField = Field(other, "QRTextField", {0, -5}, 660, true);
    ui::ButtonParts use = ui::MakeButton(other, "UseQRTextButton", "", {0.5f, 0.5f}, {0, -140}, {460, 110},
                                         [c] { c->UseQRText(); }, Style::primary, 40);
    use.label->setBestFit(true, 24);
    c->useQRTextBtn = use.button;
    c->useQRTextBtnText = use.label;

    c->waitingIndicator = WaitingIndicator::Create(s.object, {0, -285}, 60);
    c->statusText = Paragraph(s.object, "Status", {0, -350}, {1600, 70}, 34, Style::text);
    c->textLoginBtnText =
        ScaledButton(s.object, "TextLoginButton", {0.5f, 0}, {0, 92}, [] { MenuManager::ShowScreen("NimboTextLoginScreen"); },
                     Style::panelLight, 360)
            .label;
    s.anim->onAction = [c] { c->Setup(); };
    // Of the four screens only this one sets offAction: it is the one with a camera, and the
    // controller gets its Hide call when the screen goes.
    s.anim->offAction = [c] { c->Hide(); };
}

void TextLogin(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "NimboTextLoginScreen");
    auto* c = s.object->AddComponent<NimboTextLoginController>();
    Logo(s.object);
    c->backToQRBtnText = ScaledButton(s.object, "BackToQR", {0, 1}, {190, -92}, [] { MenuManager::ShowScreen("NimboQRLoginScreen"); },
                                      Style::panelLight, 240)
                             .label;
    c->tAndCsBtnText = TermsButton(s.object);
    c->titleText = Paragraph(s.object, "Title", {0, 320}, {1500, 90}, 60, Style::text, true);
    c->loginBlurb = Paragraph(s.object, "Blurb", {0, 240}, {1500, 80}, 38);
    // Caption and field share the width 960, so the left-aligned caption starts above the field's
    // left edge. Each field sits 75 below its caption (150 and 75, then 5 and -70).
    c->serverText = ui::Label(s.object, "ServerCaption", "", {0.5f, 0.5f}, {0, 150}, {960, 56}, 32, kLeft, Style::textDim);
    c->serverInputField = Field(s.object, "Server", {0, 75}, 960, false);
    c->tokenText = ui::Label(s.object, "TokenCaption", "", {0.5f, 0.5f}, {0, 5}, {960, 56}, 32, kLeft, Style::textDim);
    c->tokenInputField = Field(s.object, "Token", {0, -70}, 960, true);
    ui::ButtonParts login = ui::MakeButton(s.object, "StartLoginButton", "", {0.5f, 0.5f}, {0, -205}, {480, 112},
                                           [c] { c->Login(); }, Style::primary, 44);
    login.label->setBestFit(true, 24);
    c->startLoginBtn = login.button;
    c->startLoginBtnText = login.label;
    c->waitingIndicator = WaitingIndicator::Create(s.object, {0, -320}, 76);
    c->loginStatusText = Paragraph(s.object, "Status", {0, -385}, {1600, 90}, 34, Style::text);
    s.anim->onAction = [c] { c->Setup(); };
}

void BeginTestScreen(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "NimboBeginTestScreen");
    auto* c = s.object->AddComponent<NimboBeginTestController>();
    Logo(s.object, -150, {420, 138});
    c->tandCBtnText = TermsButton(s.object);
    ui::ButtonParts begin = ui::MakeButton(s.object, "BeginTestButton", "", {0.5f, 0.5f}, {0, 30}, {600, 250},
                                           [c] { c->BeginTest(); }, Style::primary, 72);
    begin.label->gameObject()->setSizeDelta(540, 220);
    begin.label->setBestFit(true, 34);
    begin.label->setWrap(true);
    c->beginTestBtnText = begin.label;
    c->lastSubmissionText = Paragraph(s.object, "LastSubmission", {0, -200}, {1500, 100}, 36);
    engine::Text* contact = Paragraph(s.object, "Contact", {0, -380}, {1500, 80}, 32);
    c->contactText = contact;
    s.anim->onAction = [c] { c->OnAction(); };
}

void SubmitData(GameObject* canvas) {
    Screen s = MakeScreen(canvas, "NimboSubmitDataScreen");
    auto* c = s.object->AddComponent<NimboSubmitDataController>();
    Logo(s.object);
    c->titleText = Paragraph(s.object, "Title", {0, 320}, {1500, 80}, 48, Style::text, true);
    // One line per part: its icon and name, and what the session held.
    const Games parts[] = {Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT};
    engine::Text** values[] = {&c->qText, &c->cText, &c->nText, &c->dText, &c->tText};
    for (int i = 0; i < 5; ++i) {
        const TaskIdentity& task = Identity(parts[i]);
        GameObject* row = ui::Rect(s.object, "Part" + QString::number(i), {0.5f, 0.5f}, {0, 205 - 88.0f * i}, {1200, 80});
        GameObject* icon = ui::Rect(row, "Icon", {0.5f, 0.5f}, {-470, 0}, {64, 64});
        auto* img = icon->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load(task.icon));
        img->preserveAspect = true;
        img->raycastTarget = false;
        c->partRows.push_back(row);
        engine::Text* name = ui::Label(row, "Name", "", {0.5f, 0.5f}, {-210, 0}, {420, 70}, 38, kRight, Style::text, true);
        c->partNames.push_back(name);
        *values[i] = ui::Label(row, "Value", "", {0.5f, 0.5f}, {250, 0}, {460, 70}, 38, kLeft, Style::textDim);
    }
    c->statusText = Paragraph(s.object, "Status", {0, -253}, {1600, 124}, 38, Style::text, true);
    c->waitingIndicator = WaitingIndicator::Create(s.object, {0, -375}, 80);
    ui::ButtonParts retry = ui::MakeButton(s.object, "RetryButton", "", {0.5f, 0.5f}, {0, -375}, {440, 112},
                                           [c] { c->Retry(); }, Style::primary, 44);
    retry.label->setBestFit(true, 24);
    c->retryBtn = retry.object;
    c->retryBtnText = retry.label;
    ui::ButtonParts finish = ui::MakeButton(s.object, "FinishButton", "", {0.5f, 0.5f}, {0, -375}, {360, 112},
                                            [] { MenuManager::ShowScreen("NimboBeginTestScreen"); }, QColor(0x2f, 0xa8, 0x6a), 44);
    c->finishBtn = finish.object;
    c->finishBtnText = finish.label;
    c->contactText = Paragraph(s.object, "Contact", {0, -478}, {1500, 60}, 30);
    s.anim->onAction = [c] { c->Setup(); };
}

}  // namespace

void BuildNimboScreens(GameObject* canvas) {
    // This edition is entered here: every way out of a session comes back to its menu.
    if (AppManager* app = AppManager::Ensure()) app->editionFlow.homeScene = QStringLiteral("NimboMenu");
    NimboQueue::InstallWaitingCheck();
    QRLogin(canvas);
    TextLogin(canvas);
    SubmitData(canvas);
    BeginTestScreen(canvas);
}

void RegisterNimboScreens(MenuScreenBuilders& menu) {
    menu.nimbo = BuildNimboScreens;
}

}  // namespace veska
