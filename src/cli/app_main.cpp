#include "cli/app_main.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#ifdef Q_OS_ANDROID
#include <QJniObject>
#include <QCoreApplication>
#endif

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "scenes/all_scenes.h"
#include "cli/verbs.h"
#include "engine/core/application.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/window.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_prefs.h"
#include "reports/earlier_exports.h"

void SetupApplicationServices(const AppOptions& options) {
    engine::Application::TidyHome();
    // Exports an older version left in the data folder go to the patient they belong to (a
    // home without one is not made here).
    if (const QString data = engine::Application::home() + "/data"; QFileInfo(data).isDir())
        veska::AdoptEarlierExports(data);
    veska::RegisterAllScenes();
    if (!options.language.isEmpty()) veska::SetLanguageOverride(options.language);
    // Platform settings and stored credentials, once, before any platform screen or submission.
    veska::NimboConfig::Load();
    veska::NimboPrefs::Init();
    veska::SetEdition(options.edition);
}

int RunApp(int argc, char** argv, const AppOptions& options) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("VESKA-it");
    // The desktop entry and icon an installation carries (the window manager matches them).
    QGuiApplication::setDesktopFileName(QStringLiteral("veska-it"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("veska-it")));
    SetupApplicationServices(options);
    const QString entry = veska::EntrySceneFor(options.edition);
    if (entry.isEmpty()) return cli::Fail("unknown edition '" + options.edition + "' (clinic, nimbo, kivra or web)");
    // Before the first frame, so the language screen's first picture does not wait on fonts.
    veska::WarmLanguageFonts();
    engine::Runtime rt;
    // The app manager reads its strings before the first frame too (that frame builds the menu).
    veska::AppManager::Ensure();
    engine::GameWindow window(rt);
    window.setWindowTitle("VESKA-it");
    engine::Runtime::SetWindowSize(window.size());
    if (options.edition == "clinic") {
        // The clinic build starts on its entry object, which announces the mode and opens the menu.
        rt.world().Create("AppEntry")->AddComponent<veska::AppEntry>();
    } else {
        engine::SceneManager::LoadSceneNow(entry);
    }
#ifdef Q_OS_ANDROID
    // A tablet or phone stays in landscape (either way round): the layouts are made for it.
    constexpr jint kSensorLandscape = 6;  // ActivityInfo.SCREEN_ORIENTATION_SENSOR_LANDSCAPE
    QJniObject(QNativeInterface::QAndroidApplication::context())
        .callMethod<void>("setRequestedOrientation", "(I)V", kSensorLandscape);
#endif
    window.show();
    window.start();
    return app.exec();
}
