#pragma once
// The menu scenes hold all their screens at once and show exactly one. MenuManager registers the
// screens of the loaded menu scene, picks the first one, switches by name, remembers the previous
// screen for the back action, shows the graph views only where graphs are drawn and answers the
// device back key (Escape).
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/menu/menu_state.h"
#include "engine/object.h"

namespace veska {

class MenuScreenAnimController;

class MenuManager : public engine::Behaviour {
public:
    // -- this menu scene's --
    std::vector<MenuScreenAnimController*> screens;
    // The scene's report exporter object ("ReportGeneratorSTD" or "ReportGeneratorPhone").
    engine::GameObject* reportGenerator = nullptr;
    std::vector<engine::GameObject*> graphs;

    // The scene this manager belongs to ("MenuScene", "NimboMenu", "KivraIntro"); set by the
    // scene builder.
    QString sceneName;
    // Work for the scene's idle frames (the builders' `prepare`), done a share at a time.
    std::function<bool(std::int64_t budgetNs)> prepare;
    // What an idle frame may spend on it.
    static constexpr std::int64_t kPrepareShareNs = 3'000'000;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What the menus remember between scenes (the app manager's).
    static MenuState& State();
    // The manager of the menu scene shown; null outside the menus.
    static MenuManager* Active();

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
    std::int64_t startFrame_ = 0, shownFrame_ = -1;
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
