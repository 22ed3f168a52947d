#include "app/instructions/instructions_manager.h"
#include "app/localisation/language_fonts.h"

#include <functional>

#include "app/ui/menu_screen.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "storage/session_storage.h"

namespace veska {

using S = Strings::S;

namespace {

template <class T> bool goneOrNull(T* c) { return !c || c->gameObject()->destroyed(); }

bool anyStoredResults(const QString& game) {
    const MasterStorage& ms = MasterStorage::Instance();
    if (game == "CRT") return ms.HasGameData<CRTStorage>(RetrievalId::Both);
    if (game == "NBack") return ms.HasGameData<NBackStorage>(RetrievalId::Both);
    if (game == "DSST") return ms.HasGameData<DSSTStorage>(RetrievalId::Both);
    if (game == "TMT") return ms.HasGameData<TMTStorage>(RetrievalId::Both);
    return false;
}

}  // namespace

// ---- the manager --------------------------------------------------------------------------

std::vector<InstructionsManager::SlideText> InstructionsManager::slideTexts() {
    // Holds the addresses of the fields, not the texts, so that Awake can fill the texts and
    // forgetDestroyed can null the fields from the same table.
    return {{&CRT1, S::CRT1},           {&CRT2Touch, S::CRT2Touch},   {&CRT2KBM, S::CRT2KBM},     {&CRT3ATouch, S::CRT3ATouch},
            {&CRT3AKBM, S::CRT3AKBM},   {&CRT3BTouch, S::CRT3BTouch}, {&CRT3BKBM, S::CRT3BKBM},   {&TBT1, S::TBT1},
            {&TBT2, S::TBT2},           {&TBT3Touch, S::TBT3},        {&TBT3KBM, S::TBT3},        {&TBT4A, S::TBT4A},
            {&TBT4B, S::TBT4B},         {&TBT5A, S::TBT5A},           {&TBT5B, S::TBT5B},         {&DSS1, S::DSS1},
            {&DSS2Touch, S::DSS2Touch}, {&DSS2KBM, S::DSS2KBM},       {&DSS3A, S::DSS3A},         {&DSS3BKBM, S::DSS3BKBM},
            {&TMT1Touch, S::TMT1Touch}, {&TMT1KBM, S::TMT1KBM},       {&TMT2Touch, S::TMT2Touch}, {&TMT2KBM, S::TMT2KBM},
            {&TMT3, S::TMT3},           {&TMT4Touch, S::TMT4},        {&TMT4KBM, S::TMT4},        {&TMT5Touch, S::TMT5Touch},
            {&TMT5KBM, S::TMT5KBM}};
}

void InstructionsManager::Awake() {
    const QString n = gameObject()->name();
    // Only the canvas that fits the visuals in use may stay. The early return keeps the rest of
    // Awake off a canvas that is about to go.
    if ((n == "CanvasSTD" && AppManager::UsePhoneVisuals) || (n == "CanvasPhone" && !AppManager::UsePhoneVisuals)) {
        engine::Destroy(gameObject());
        return;
    }
    for (const SlideText& t : slideTexts())
        if (*t.field) (*t.field)->setText(AppManager::GetString(t.key));
}

QString InstructionsManager::CurrentTask() const {
    AppManager* app = AppManager::Instance();
    // Free play is asked first, so a session that is still active cannot replace the chosen task.
    if (app && app->freePlay) return ToString(app->lastFreeplayGame);
    if (SessionStorage* s = AppManager::ActiveSession()) return ToString(s->stage);
    // Neither free play nor a session (a screenshot, say): the last task chosen.
    return ToString(app ? app->lastFreeplayGame : Games::CRT);
}

void InstructionsManager::Start() {
    gameName = CurrentTask();
    AppManager* app = AppManager::Instance();
    if (!app || !app->freePlay) {
        // A session cannot be left from here.
        for (engine::Button** quit : {&quitCRT, &quitNBack, &quitDSST, &quitTMT}) {
            if (*quit) engine::Destroy((*quit)->gameObject());
            *quit = nullptr;
        }
    }
    if ((gameName == "CRT" || gameName == "NBack" || gameName == "DSST" || gameName == "TMT") && anyStoredResults(gameName))
        firstTime = false;
    ShowScreen("Splash" + gameName);
    if (firstTime) FirstTimeChanges();
}

// Every screen but the named one is switched off, so a name that matches nothing leaves no screen
// on.
void InstructionsManager::ShowScreen(const QString& screenToShow) {
    for (MenuScreenAnimController* screen : screens) {
        if (!screen) continue;
        if (screen->gameObject()->name() == screenToShow) {
            // The unused variant goes first, so the screen's own on-show step sees only what stays.
            DoPlatformSpecificCheck(screen->gameObject());
            screen->On();
        } else {
            screen->Off();
        }
    }
}

QString InstructionsManager::UnusedVariant(PlatformTypes platform) {
    // Desktop and browser builds are played with keyboard and mouse and lose "Touch"; any other
    // platform, Android included, loses "KBM".
    switch (platform) {
        case PlatformTypes::Windows:
        case PlatformTypes::OSX:
        case PlatformTypes::WebGL: return "Touch";
        default: return "KBM";
    }
}

void InstructionsManager::DoPlatformSpecificCheck(engine::GameObject* screen) {
    if (!screen) return;
    const QString unused = UnusedVariant(platform);
    std::function<void(engine::GameObject*)> walk = [&](engine::GameObject* g) {
        for (engine::GameObject* c : g->children()) {
            if (c->destroyed()) continue;
            if (c->name().contains(unused)) engine::Destroy(c);
            else walk(c);
        }
    };
    walk(screen);
    forgetDestroyed();
    for (auto* s : screen->GetComponentsInChildren<InstructionsScreen>(true)) s->ForgetDestroyed();
    for (auto* s : screen->GetComponentsInChildren<DSSTutorialScript>(true)) s->ForgetDestroyed();
}

void InstructionsManager::forgetDestroyed() {
    // Removed objects are freed at the end of the frame: no field may point at one after that.
    for (const SlideText& t : slideTexts())
        if (*t.field && (*t.field)->gameObject()->destroyed()) *t.field = nullptr;
    for (engine::Button** b : {&quitCRT, &quitNBack, &quitDSST, &quitTMT, &playCRT, &playNBack, &playDSST, &playTMT,
                               &instructionsCRT, &instructionsNBack, &instructionsDSST, &instructionsTMT})
        if (*b && (*b)->gameObject()->destroyed()) *b = nullptr;
}

// Asks for the task again instead of using gameName, so the click follows the app's state at that
// moment.
void InstructionsManager::InstructionsClick() { ShowScreen("Tutorial" + CurrentTask()); }

// The task scenes must be registered under the text form of their Games value.
void InstructionsManager::PlayClick() { engine::SceneManager::LoadScene(CurrentTask()); }

// Without earlier results the tutorial is the only way on: its button moves to the place of the
// play button, which is removed. This covers all four splashes, not just the visible one. A second
// call finds the play fields null and changes nothing.
void InstructionsManager::FirstTimeChanges() {
    const std::pair<engine::Button**, engine::Button**> pairs[] = {
        {&instructionsCRT, &playCRT}, {&instructionsNBack, &playNBack}, {&instructionsDSST, &playDSST}, {&instructionsTMT, &playTMT}};
    for (auto [tutorial, play] : pairs) {
        if (!*play) continue;
        if (*tutorial) (*tutorial)->gameObject()->setAnchoredPosition((*play)->gameObject()->anchoredPosition());
        engine::Destroy((*play)->gameObject());
        *play = nullptr;
    }
}

// ---- tutorial slides ----------------------------------------------------------------------

void InstructionsScreen::prepare() {
    if (auto* anim = gameObject()->GetComponent<MenuScreenAnimController>()) anim->onAction = [this] { UpdateStage(); };
    if (!prevButton) prevButton = gameObject()->Find("PrevButton");
    if (prev) prev->setText(AppManager::GetString(S::Back_Navigation));
}

void InstructionsScreen::Awake() { prepare(); }
void InstructionsScreen::Start() { prepare(); }

void InstructionsScreen::ForgetDestroyed() {
    std::erase_if(stageElements, [](engine::GameObject* g) { return !g || g->destroyed(); });
    std::erase_if(dots, [](engine::Image* d) { return goneOrNull(d); });
    if (prevButton && prevButton->destroyed()) prevButton = nullptr;
}

void InstructionsScreen::UpdateStage() {
    ForgetDestroyed();
    const int count = int(stageElements.size());
    if (stage >= count) {
        InstructionsFinished();
        return;
    }
    if (next) next->setText(AppManager::GetString(stage == count - 1 ? S::Start : S::Next));
    for (int i = 0; i < count; ++i) stageElements[size_t(i)]->SetActive(i == stage);
    if (prevButton) prevButton->SetActive(stage > 0);
    for (int i = 0; i < int(dots.size()); ++i) {
        QColor c = dots[size_t(i)]->color;
        c.setAlpha(i == stage ? 255 : 70);
        dots[size_t(i)]->color = c;
    }
}

void InstructionsScreen::NextButtonPress() {
    stage += 1;
    UpdateStage();
}

void InstructionsScreen::PrevButtonPress() {
    if (stage <= 0) return;
    stage -= 1;
    UpdateStage();
}

void InstructionsScreen::InstructionsFinished() {
    InstructionsManager* m = manager ? manager : gameObject()->world()->FindObjectOfType<InstructionsManager>();
    if (m) m->PlayClick();
}

// ---- splash texts -------------------------------------------------------------------------

void GameSplash::Start() {
    // Texts that were not set or have been removed are skipped, so a splash may lack some of them.
    const auto set = [](engine::Text* t, const QString& s) {
        if (!goneOrNull(t)) t->setText(s);
    };
    set(gameName, AppManager::GetString(nameKey()));
    set(trialsInfo, trialsText());
    set(mainMenu, AppManager::GetString(S::MainMenu_Navigation));
    set(bottomBlurb, AppManager::GetString(S::GameSplashBottomBlurb));
    set(tutorial, AppManager::GetString(S::Tutorial));
    set(readyToPlay, AppManager::GetString(S::ReadyToPlay));
}

QString CRTSplash::trialsText() const {
    return AppManager::GetString(S::CRTSplashTrialsInfo) + "\n" + AppManager::GetString(S::CRT3BTouch);
}
QString TBTSplash::trialsText() const { return AppManager::GetString(S::TBTSplashTrialsInfo); }
QString DSSSplash::trialsText() const { return AppManager::GetString(S::DSSSplashTrialsInfo); }
QString TMTSplash::trialsText() const { return AppManager::GetString(S::TMTSplashTrialsInfo); }

// ---- per-language and per-platform adjustments --------------------------------------------

void CRTTutorialScript::Awake() {
    if (Strings::CurrentLanguage() == "Arabic" && slideOneTextRect)
        slideOneTextRect->setSizeDelta(1400, slideOneTextRect->sizeDelta().y());
}

void NBackTutorialScript::Start() {
    const PlatformTypes platform = manager ? manager->platform : AppManager::PlatformType;
    if (hungarianExtraRectTransform) {
        if (Strings::CurrentLanguage() != "Hungarian") {
            engine::Destroy(hungarianExtraRectTransform);
            hungarianExtraRectTransform = nullptr;
        } else if (platform == PlatformTypes::Windows) {
            const QVector2D p = hungarianExtraRectTransform->anchoredPosition();
            hungarianExtraRectTransform->setAnchoredPosition(p.x() + 4, p.y());
        }
    }
    if (CurrentLanguageRunsRightToLeft()) {
        RegisterMethod("PlaceQuestionMark", [this] { PlaceQuestionMark(); });
        Invoke("PlaceQuestionMark", 0.5f);
    }
}

void NBackTutorialScript::PlaceQuestionMark() {
    if (!stageFiveQMark || stageFiveQMark->destroyed()) return;
    const PlatformTypes platform = manager ? manager->platform : AppManager::PlatformType;
    // Phone visuals are tested first: an Android phone gets -100, an Android device with the
    // standard visuals -20, everything else 0.
    const float x = AppManager::UsePhoneVisuals ? -100.0f : platform == PlatformTypes::Android ? -20.0f : 0.0f;
    stageFiveQMark->setAnchoredPosition(x, stageFiveQMark->anchoredPosition().y());
    QVector3D p = stageFiveQMark->localPosition();
    if (p.z() != 0) stageFiveQMark->setLocalPosition(p.x(), p.y(), 0);
}

void DSSTutorialScript::Awake() {
    // All overlays start hidden, as NextStep reveals one at a time.
    for (engine::GameObject* o : StepOverlays)
        if (o) o->SetActive(false);
}

void DSSTutorialScript::ForgetDestroyed() {
    std::erase_if(StepOverlays, [](engine::GameObject* g) { return !g || g->destroyed(); });
    if (goneOrNull(NextButtonLabel)) NextButtonLabel = nullptr;
}

// CurrentStep is the number of steps shown so far, not an index. With 3 overlays the first call
// shows index 0 and sets it to 1, the third shows index 2 and sets it to 3, and the fourth loads
// the task.
void DSSTutorialScript::NextStep() {
    ForgetDestroyed();
    const int count = int(StepOverlays.size());
    if (CurrentStep >= count) {
        engine::SceneManager::LoadScene("DSST");
        return;
    }
    // The overlay on display has index CurrentStep - 1; before the first step there is none to
    // hide.
    if (CurrentStep > 0) StepOverlays[size_t(CurrentStep - 1)]->SetActive(false);
    // The captions of the other tutorials' buttons, in the interface language: on to the next
    // step, and on the last one, start the task.
    if (NextButtonLabel) NextButtonLabel->setText(AppManager::GetString(Strings::S::Next));
    StepOverlays[size_t(CurrentStep)]->SetActive(true);
    CurrentStep += 1;
    if (CurrentStep == count && NextButtonLabel) NextButtonLabel->setText(AppManager::GetString(Strings::S::Start));
}

}  // namespace veska
