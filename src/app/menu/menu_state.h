#pragma once
// What the menus remember from one menu scene to the next: owned by the app manager, so it lasts
// while the app runs and starts afresh with it (after "clear all data").
#include <QString>
#include <functional>

namespace veska {

class MenuManager;

struct MenuState {
    // The language screen comes first once per run (and again after "clear all data").
    bool isFirstLoad = true;
    QString currentScreen;
    QString prevScreen;
    // The tab the history screen opens on next time (then back to the first): the single-session
    // tab when a finished session's results are asked for.
    int historyFirstTab = 0;
    // The seven-session window of the history: 0 for the newest seven sessions, −7, −14, … for
    // older ones; kept while the app runs.
    int historySessionsIndex = 0;
    // The settings screen holds a new user's form (nothing written until it is saved) under the
    // id that user gets.
    bool isNewUser = false;
    int newUserId = -1;
    // The settings screen opens on its report tab next time.
    bool goToReportTab = false;
    // Leaving the app from the back action; by default the Qt application is asked to quit.
    std::function<void()> quitApplication;
    // The manager of the menu scene shown, while there is one.
    MenuManager* activeMenu = nullptr;
};

}  // namespace veska
