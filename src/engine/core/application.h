#pragma once
// Where one installation keeps its things: `--home DIR` holds DIR/data (the persistent data
// folder) and DIR/prefs (the preferences file). Without a home, the platform's app data location.
#include <QString>

namespace engine {

struct Application {
    static void SetHome(const QString& dir);
    static QString home();
    // The persistent data folder; created on first request. The home and every folder in it
    // are private to the user (0700); looser ones are tightened on the first request.
    static QString persistentDataPath();
    // At start: makes the home's folders private and removes what an interrupted write of the
    // installation's settings left beside them.
    static void TidyHome();
    // The preferences file inside the home.
    static QString preferencesFile();
    // Read-only assets shipped with the product, found from where the executable is: VESKA_ASSETS
    // when set, else <prefix>/share/veska-it beside an installed bin/, else the source tree's
    // assets/ when run from a build tree.
    static QString assetsPath();
    static void SetAssetsPath(const QString& dir);
    // Why the assets cannot be used (one line naming where they were looked for), or "" when
    // they can.
    static QString assetsProblem();

    // Set when the application has begun to quit (single-instance accessors stop creating).
    static bool isQuitting();
    static void SetQuitting(bool quitting);
};

}  // namespace engine
