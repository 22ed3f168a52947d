#include "app/menu/menu_manager.h"

#include <QCoreApplication>
#include <exception>

#include "app/app_manager.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_snap.h"
#include "app/menu/settings.h"
#include "app/ui/choice_popup.h"
#include "app/ui/menu_screen.h"
#include "engine/animator.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/master_storage.h"

namespace veska {

namespace {
// Screens of each menu scene, in registration order.
const QStringList kClinicScreens = {"MainMenuScreen", "HistoryScreen",          "AdvancedDataScreen",
                                    "AboutVeskaScreen", "AboutThisToolScreen",  "SettingsScreen",
                                    "TandCScreen",      "FirstLaunchTandCScreen", "LanguageSelectScreen",
                                    "UserSelectScreen"};
const QStringList kKivraScreens = {"MainScreen"};
const QStringList kNimboScreens = {"TandCScreen",          "FirstLaunchTandCScreen", "LanguageSelectScreen",
                                   "NimboQRLoginScreen",   "NimboTextLoginScreen",   "NimboSubmitDataScreen",
                                   "NimboBeginTestScreen"};
}  // namespace

MenuState& MenuManager::State() {
    if (AppManager* app = AppManager::Ensure()) return app->menu;
    // No world yet, so no menu either: what is asked of it is forgotten.
    static thread_local MenuState detached;
    detached = {};
    return detached;
}

MenuManager* MenuManager::Active() {
    AppManager* app = AppManager::Instance();
    return app ? app->menu.activeMenu : nullptr;
}

void MenuManager::Start() {
    // After "clear all data" the old app manager was removed at the end of the last frame.
    State().activeMenu = this;
    startFrame_ = engine::Time::frameCount;
    engine::World* w = gameObject()->world();
    screens.clear();
    graphs.clear();
    reportGenerator = nullptr;

    engine::GameObject* canvas = nullptr;
    QStringList names;
    if (sceneName == "MenuScene") {
        const bool phone = AppManager::UsePhoneVisuals;
        const QStringList unwanted =
            phone ? QStringList{"RingSTD", "MenuCanvasSTD", "ReportGeneratorSTD", "LineGraphCameraSTD", "SnapshotGraphCameraSTD"}
                  : QStringList{"MenuCanvasPhone", "ReportGeneratorPhone", "LineGraphCameraPhone", "SnapshotGraphCameraPhone"};
        for (const QString& n : unwanted)
            if (engine::GameObject* g = w->Find(n)) engine::Destroy(g);
        canvas = w->Find(phone ? "MenuCanvasPhone" : "MenuCanvasSTD");
        reportGenerator = w->Find(phone ? "ReportGeneratorPhone" : "ReportGeneratorSTD");
        for (engine::GameObject* g : w->FindGameObjectsWithTag("Graphs"))
            if (!g->destroyed()) graphs.push_back(g);
        names = kClinicScreens;
    } else if (sceneName == "KivraIntro" || sceneName == "NimboMenu") {
        canvas = w->Find("MenuCanvas");
        names = sceneName == "KivraIntro" ? kKivraScreens : kNimboScreens;
    }
    if (canvas) {
        for (const QString& n : names) {
            engine::GameObject* s = canvas->Find(n);
            if (!s) continue;
            if (auto* anim = s->GetComponent<MenuScreenAnimController>()) screens.push_back(anim);
        }
    }
    const QString first = FirstScreen(sceneName);
    if (!first.isEmpty()) ShowScreen(first);
}

void MenuManager::Update() {
    // The first frame shows the scene as soon as it can; the reading ahead starts after it, in
    // frames where no screen is being opened.
    // The history screens read what they still need themselves, a share a frame.
    const QString& shown = State().currentScreen;
    if (prepare && engine::Time::frameCount > startFrame_ + 1 && engine::Time::frameCount != shownFrame_ &&
        shown != QLatin1String("HistoryScreen") && shown != QLatin1String("AdvancedDataScreen") && prepare(kPrepareShareNs))
        prepare = nullptr;
    if (Active() != this || !engine::Input::GetKeyDown(Qt::Key_Escape)) return;
    // The back key first closes an open popup (a dialog is cancelled, not the app quit under it):
    // a notice or a question over the screen, then the screen's own popups.
    if (ChoicePopup::CloseTopForBackKey()) return;
    engine::World* w = gameObject()->world();
    for (MenuPopup* p : w->FindObjectsOfType<MenuPopup>())
        if (p->isOpen()) {
            p->Out();
            return;
        }
    BackButtonOnClick();
}

void MenuManager::OnDestroy() {
    if (Active() == this) AppManager::Instance()->menu.activeMenu = nullptr;
    screens.clear();
    graphs.clear();
    reportGenerator = nullptr;
}

QString MenuManager::FirstScreen(const QString& scene) {
    bool& isFirstLoad = State().isFirstLoad;
    if (scene == "MenuScene") {
        if (isFirstLoad) {
            isFirstLoad = false;
            return "LanguageSelectScreen";
        }
        return "MainMenuScreen";
    }
    if (scene == "KivraIntro") return "MainScreen";
    if (scene == "NimboMenu") {
        if (isFirstLoad) {
            isFirstLoad = false;
            return "LanguageSelectScreen";
        }
        // Waiting sessions go first, once there is an enrolment to send them with.
        const bool loggedIn = engine::PlayerPrefs::GetInt("NimboLoggedIn", 0) != 0;
        if (loggedIn && AppManager::HasUnsentNimboData()) return "NimboSubmitDataScreen";
        if (loggedIn) return "NimboBeginTestScreen";
        return "NimboQRLoginScreen";
    }
    return {};
}

bool MenuManager::HasScreen(const QString& name) { return FindScreen(name) != nullptr; }

MenuScreenAnimController* MenuManager::FindScreen(const QString& name) {
    MenuManager* menu = Active();
    if (!menu) return nullptr;
    for (MenuScreenAnimController* s : menu->screens)
        if (s->gameObject()->name() == name) return s;
    return nullptr;
}

QString MenuManager::AfterTermsScreen() {
    if (HasScreen("UserSelectScreen")) return "UserSelectScreen";
    // A platform menu has no user list: it goes on to its own start screen.
    MenuState& state = State();
    const bool first = state.isFirstLoad;
    state.isFirstLoad = false;
    MenuManager* menu = Active();
    const QString home = FirstScreen(menu ? menu->sceneName : QString());
    state.isFirstLoad = first;
    return home;
}

void MenuManager::ShowScreen(const QString& name) {
    // A copy: callers pass prevScreen itself, which changes on the next line.
    const QString screenToShow = name;
    MenuState& state = State();
    state.prevScreen = state.currentScreen;
    state.currentScreen = screenToShow;
    MenuManager* menu = Active();
    if (menu) menu->shownFrame_ = engine::Time::frameCount;
    const bool showGraphs = screenToShow == "HistoryScreen" || screenToShow == "AdvancedDataScreen";
    if (menu)
        for (engine::GameObject* g : menu->graphs) g->SetActive(showGraphs);
    // A screen's show action may switch screens itself: walk a copy.
    const auto list = menu ? menu->screens : std::vector<MenuScreenAnimController*>{};
    for (MenuScreenAnimController* s : list) {
        if (s->gameObject()->name() == screenToShow) s->On();
        else s->Off();
    }
    if (AppManager* app = AppManager::Instance()) app->playTransitionSound = 2;
}

bool MenuManager::ShowScreenAtOnce(const QString& name) {
    // Looked up first, so an unknown name returns false with the current screen untouched.
    MenuScreenAnimController* target = FindScreen(name);
    if (!target) return false;
    ShowScreen(name);
    // Every screen animation, tab pages inside screens included.
    engine::World* w = target->gameObject()->world();
    for (MenuScreenAnimController* s : w->FindObjectsOfType<MenuScreenAnimController>(true)) {
        if (!s->animator || !s->canvasGroup) continue;
        s->animator->Play(s->isOn ? "Shown" : "Hidden");
        // Opacity and position are written directly as well, so the finished look does not wait
        // for the animator to run.
        s->canvasGroup->setAlpha(s->isOn ? 1 : 0);
        s->gameObject()->setAnchoredPosition(0, 0);
    }
    for (SnapsToShown* snap : target->gameObject()->GetComponentsInChildren<SnapsToShown>()) snap->SnapToShown();
    return true;
}

void MenuManager::BackButtonOnClick() {
    const MenuState& state = State();
    const QString& currentScreen = state.currentScreen;
    if (currentScreen == "HistoryScreen") {
        ShowScreen("MainMenuScreen");
    } else if (currentScreen == "MainMenuScreen") {
        QuitApp();
    } else if (currentScreen == "SettingsScreen") {
        // A new user's form: the back key cancels it (nothing was written).
        if (state.isNewUser) SettingsController::CancelNewUser();
        else ShowScreen("MainMenuScreen");
    } else if (state.prevScreen.isEmpty()) {
        QuitApp();
    } else {
        ShowScreen(state.prevScreen);
    }
}

void MenuManager::QuitApp() {
    if (const std::function<void()> quit = State().quitApplication) {
        quit();
        return;
    }
    if (QCoreApplication::instance()) QCoreApplication::quit();
}

// ---- button actions -------------------------------------------------------------------------

namespace {
// Results need a user to belong to: without one the user list comes first.
bool userSelected() {
    if (MasterStorage::Instance().HasUser()) return true;
    // In a menu without a user list nothing is shown, and the caller just stops.
    if (MenuManager::HasScreen("UserSelectScreen")) MenuManager::ShowScreen("UserSelectScreen");
    return false;
}
}  // namespace

void BtnActions::StartTestOnClick() {
    AppManager* app = AppManager::Ensure();
    if (!app || !userSelected()) return;
    try {
        app->StartOrContinueTest();
    } catch (const std::exception& e) {
        // No session without a user folder to keep it in; the menu stays where it is.
        engine::Debug::LogError(QString("Could not start a session: ") + e.what());
        AppManager::TellUser(
            AppManager::StorageFailureText(Strings::S::NothingStoredBecause, Strings::S::StorageNotWritable, e));
    }
}

void BtnActions::FreeplayGameOnClick(const QString& game) {
    if (!userSelected()) return;
    if (AppManager* app = AppManager::Ensure()) app->FreeplayGameSelected(game);
}

void BtnActions::ShowScreen(const QString& screen) { MenuManager::ShowScreen(screen); }

void BtnActions::UserButtonOnClick() { MenuManager::ShowScreen("HistoryScreen"); }

}  // namespace veska
