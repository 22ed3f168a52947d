#pragma once
// The menu scenes hold all their screens at once and show exactly one. MenuManager registers the
// screens of the loaded menu scene, picks the first one, switches by name, remembers the previous
// screen for the back action, shows the graph views only where graphs are drawn and answers the
// device back key (Escape).
#include <QString>
#include <functional>
#include <vector>

#include "engine/object.h"

namespace veska {

class MenuScreenAnimController;

class MenuManager : public engine::Behaviour {
public:
    // -- shared by the manager of every menu scene --
    static inline bool isFirstLoad = true;
    static inline std::vector<MenuScreenAnimController*> screens;
    // The scene's report exporter object ("ReportGeneratorSTD" or "ReportGeneratorPhone").
    static inline engine::GameObject* reportGenerator = nullptr;
    static inline std::vector<engine::GameObject*> graphs;
    static inline QString currentScreen;
    static inline QString prevScreen;
    // The tab the history screen opens on next time (then back to the first): the single-session
    // tab when a finished session's results are asked for.
    static inline int historyFirstTab = 0;
    // Leaving the app from the back action. The app window sets it; by default the Qt
    // application is asked to quit.
    static inline std::function<void()> quitApplication;

    // The scene this manager belongs to ("MenuScene", "NimboMenu", "KivraIntro"); set by the
    // scene builder.
    QString sceneName;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void ShowScreen(const QString& screenToShow);
    static void BackButtonOnClick();
    static void QuitApp();

    // The screen a menu scene opens on; clears isFirstLoad when that is the language screen.
    static QString FirstScreen(const QString& scene);
    static bool HasScreen(const QString& name);
    static MenuScreenAnimController* FindScreen(const QString& name);
    // Where the loaded menu scene lives once language and terms are settled: the clinic's user
    // selection, or the scene's own start screen when it has none.
    static QString AfterTermsScreen();
    // Shows a screen with its animation already finished (screenshots, the screen selector).
    static bool ShowScreenAtOnce(const QString& name);

private:
    static inline MenuManager* active_ = nullptr;
};

// The actions the menu buttons are wired to.
class BtnActions : public engine::Behaviour {
public:
    static void StartTestOnClick();
    static void FreeplayGameOnClick(const QString& game);
    static void ShowScreen(const QString& screen);
    static void UserButtonOnClick();
};

}  // namespace veska
