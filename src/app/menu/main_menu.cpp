#include "app/menu/main_menu.h"

#include <QFontDatabase>
#include <algorithm>

#include "app/app_manager.h"
#include "app/localisation/strings.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/ui/code_fit.h"
#include "app/ui/menu_screen.h"
#include "engine/camera.h"
#include "engine/world.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "storage/master_storage.h"

namespace veska {

using S = Strings::S;

float MainMenuController::BeginTestFontSize(const QString& language) {
    static const std::pair<const char*, float> sizes[] = {
        {"English", 75},        {"German", 60},          {"French", 49},
        {"Italian", 73},        {"Spanish(Spain)", 50},  {"Spanish(Mexico)", 68},
        {"Portuguese(Brazil)", 70}, {"Polish", 75},      {"Hungarian", 70},
    };
    // The name must match exactly, region included: "Spanish(Spain)" gives 50, plain "Spanish"
    // gives 0.
    for (const auto& [name, size] : sizes)
        if (language == QLatin1String(name)) return size;
    return 0;
}

QString MainMenuController::AlternativeFont() {
    const QStringList families = QFontDatabase::families();
    // Listed in order of preference; the first installed family wins. The final fallback is
    // returned without checking that it is installed.
    for (const char* f : {"Noto Sans Condensed", "DejaVu Sans Condensed", "Noto Sans Display"})
        if (families.contains(QLatin1String(f))) return f;
    return "Noto Sans";
}

void MainMenuController::Awake() {
    if (!canvasGroup) canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>();
    // Taken before SetupText changes them; afterwards the scene's values could no longer be read
    // from the text.
    if (beginTest) {
        sceneFontSize_ = beginTest->fontSize();
        sceneFamily_ = beginTest->family();
    }
    if (robotoFont.isEmpty()) robotoFont = AlternativeFont();
}

void MainMenuController::SetupText() {
    timeToAllowInput = engine::Time::time + kInputBlock;
    if (beginTest) beginTest->setText(AppManager::GetString(S::BeginTest));
    if (popupAboutThisTool) popupAboutThisTool->setText(AppManager::GetString(S::AboutThisTool));
    if (popupAboutVeska) popupAboutVeska->setText(AppManager::GetString(S::AboutVeska));
    if (popupTandC) popupTandC->setText(AppManager::GetString(S::TandCs));
    if (user) {
        const QString code = MasterStorage::Instance().userData.patientCode.value_or(QString());
        user->setText(code.isEmpty() ? AppManager::GetString(S::User) : ui::FitCode(code, ui::MeasureFor(user), ui::WidthOf(user)));
    }
    if (sessionDone) {
        const AppManager* app = AppManager::Instance();
        const bool done = app && app->sessionCompleted && MasterStorage::Instance().GetTotalSessionsCount() > 0;
        sessionDone->SetActive(done);
        if (sessionDoneText) sessionDoneText->setText(AppManager::GetString(S::SessionComplete));
        if (seeResultsText) seeResultsText->setText(AppManager::GetString(S::SeeResults));
    }
    static const S labels[] = {S::Spotter, S::SymbolCheck, S::CodeBreaker, S::Trails, S::Questionnaire};
    for (size_t i = 0; i < gameLabels.size() && i < 5; ++i)
        if (gameLabels[i]) gameLabels[i]->setText(AppManager::GetString(labels[i]));
    if (beginTest) {
        const QString lang = Strings::CurrentLanguage();
        const float size = BeginTestFontSize(lang);
        beginTest->setFontSize(size > 0 ? size : sceneFontSize_);
        beginTest->setFamily(lang == "Hungarian" ? robotoFont : sceneFamily_);
    }
}

void MainMenuController::SeeResults() {
    if (AppManager* app = AppManager::Instance()) app->sessionCompleted = false;
    MenuManager::State().historyFirstTab = 1;
    MenuManager::ShowScreen("HistoryScreen");
}

bool MainMenuController::screenOn() const {
    auto* anim = gameObject()->GetComponent<MenuScreenAnimController>();
    // Without an animation controller the screen counts as on.
    return !anim || anim->isOn;
}

void MainMenuController::Update() {
    if (!canvasGroup) return;
    canvasGroup->interactable = screenOn() && engine::Time::time > timeToAllowInput;
    if (!buttonsContainer || gameButtons.empty()) return;
    // Near-zero alpha means the menu is hidden, so the buttons can be reset unseen. resetAnim
    // makes this happen once per hiding, not every frame.
    if (canvasGroup->alpha() <= 0.01f) {
        if (!resetAnim) {
            resetAnim = true;
            for (engine::GameObject* b : gameButtons) b->setSizeDelta(0, 0);
            buttonsContainer->setAnchoredPosition(0, kStartY);
        }
    } else {
        resetAnim = false;
        const float dt = engine::Time::deltaTime;
        const QVector2D at = buttonsContainer->anchoredPosition();
        // Stage one is the drop. From 1000 to 200 at 2000 units per second takes about 0.4
        // seconds. std::max stops exactly at kRestY, which is what lets this exact comparison end
        // the stage; a container below kRestY is put there at once.
        if (at.y() != kRestY) {
            const float y = at.y() > kRestY ? std::max(kRestY, at.y() - kDropSpeed * dt) : kRestY;
            buttonsContainer->setAnchoredPosition(at.x(), y);
        } else {
            // Stage two grows all buttons together, with the first one's size as the measure. At
            // 1000 units per second the default 220 is reached in about 0.22 seconds, and std::min
            // holds it there.
            const QVector2D s = gameButtons.front()->sizeDelta();
            const QVector2D grown(std::min(newSize.x(), s.x() + kGrowSpeed * dt), std::min(newSize.y(), s.y() + kGrowSpeed * dt));
            for (engine::GameObject* b : gameButtons) b->setSizeDelta(grown);
        }
    }
    // The captions fade in step with the growth: a button 110 wide out of 220 gives alpha 0.5. A
    // zero target width counts as fully shown and avoids dividing by zero.
    const float shown = newSize.x() > 0 ? gameButtons.front()->sizeDelta().x() / newSize.x() : 1;
    for (engine::Text* t : gameLabels)
        if (t) t->setAlpha(std::clamp(shown, 0.0f, 1.0f));
}

void MainMenuController::SnapToShown() {
    // Cleared so that the next hiding resets the buttons again. If the canvas group is still near
    // zero alpha at the next Update, that reset undoes this snap.
    resetAnim = false;
    if (buttonsContainer) buttonsContainer->setAnchoredPosition(0, kRestY);
    for (engine::GameObject* b : gameButtons) b->setSizeDelta(newSize);
    for (engine::Text* t : gameLabels)
        if (t) t->setAlpha(1);
}

// ---- MenuRing -----------------------------------------------------------------------------

void MenuRing::Awake() {
    alpha = 0;
    for (engine::Image* r : rings) r->setAlpha(0);
    // The callback writes only the ring's own alpha; LateUpdate combines it with the menu's fade.
    engine::Tween::Float(0, 1, 0.2f, [this](float a) { alpha = a; }).owner(this);
}

void MenuRing::LateUpdate() {
    drawn_ = popup && popup->gameObject()->activeInHierarchy() && popup->alpha() <= 0.5f;
    engine::Camera* cam = engine::Camera::main();
    auto* canvas = buttons ? buttons->GetComponentInParent<engine::Canvas>() : nullptr;
    if (cam && buttons) {
        if (canvas) canvas->refresh();  // the screen may have changed since the last drawing
        const float y = float(cam->ScreenToWorldPoint(ScreenCentreOf(buttons)).y());
        // Only the height follows the container; x stays at 0, which the ring positions below rely
        // on.
        gameObject()->setLocalPosition(0, y, 0);
        // Each ring behind its button, at the canvas's scale in world units.
        const float unitsPerCanvasPx =
            canvas ? canvas->scaleFactor() * 2 * cam->orthographicSize / float(std::max(1, engine::Screen::height)) : 0.01f;
        // Rings and cells are paired by index, and extra ones on either side are left where they
        // are.
        for (size_t i = 0; i < rings.size() && i < buttonCells.size(); ++i) {
            engine::GameObject* r = rings[i]->gameObject();
            const float x = float(cam->ScreenToWorldPoint(ScreenCentreOf(buttonCells[i])).x());
            const float cy = float(cam->ScreenToWorldPoint(ScreenCentreOf(buttonCells[i])).y());
            // The ring's position is relative to this object, so its height y is taken off; x
            // needs no correction because this object sits at 0.
            r->setLocalPosition(x, cy - y, 0);
            // Converts canvas units to world units. With scale factor 1, orthographic size 5 and a
            // screen 1000 high, one unit is 2 * 5 / 1000 = 0.01, so a diameter of 280 becomes 2.8.
            r->setSizeDelta(ringDiameter * unitsPerCanvasPx, ringDiameter * unitsPerCanvasPx);
        }
    }
    // The main menu's own fade carries the rings with it.
    float screenAlpha = 1;
    if (buttons) screenAlpha = engine::CanvasGroup::AlphaAt(buttons);
    for (engine::Image* r : rings) {
        r->setEnabled(drawn_);
        // The rings reach at most 0.4 alpha; with the menu half faded in they show at 0.2.
        r->setAlpha(alpha * screenAlpha * 0.4f);
    }
}

}  // namespace veska
