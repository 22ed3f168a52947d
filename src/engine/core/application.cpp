/*
 * Works out the folders the engine reads and writes, and holds the quitting flag. Paths are
 * resolved on first request and then kept; the setters replace the kept value, but strings already
 * handed out stay as they were.
 */
#include "engine/core/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace engine {
namespace {
QString& homeDir() {
    static QString h;
    return h;
}
QString& assetsDir() {
    static QString a;
    return a;
}
bool& quitting() {
    static bool q = false;
    return q;
}
}  // namespace

// Made absolute now, so a later change of the working directory does not move it.
void Application::SetHome(const QString& dir) { homeDir() = QDir(dir).absolutePath(); }

QString Application::home() {
    if (homeDir().isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
        homeDir() = base + "/veska-it";
    }
    return homeDir();
}

QString Application::persistentDataPath() {
    const QString p = home() + "/data";
    QDir().mkpath(p);
    return p;
}

QString Application::preferencesFile() {
    // Creates the folder only; the file itself may not exist yet.
    QDir().mkpath(home());
    return home() + "/prefs";
}

QString Application::assetsPath() {
    if (!assetsDir().isEmpty()) return assetsDir();
    // Installed layout first (assets beside the binary), then the source tree.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/assets";
        // The "strings" subfolder must exist too, so an unrelated "assets" folder beside the
        // binary is not taken.
        if (QFileInfo(beside + "/strings").isDir()) return assetsDir() = beside;
    }
#ifdef VESKA_SOURCE_DIR
    return assetsDir() = QString::fromUtf8(VESKA_SOURCE_DIR) + "/assets";
#else
    return assetsDir() = QStringLiteral("assets");
#endif
}

void Application::SetAssetsPath(const QString& dir) { assetsDir() = dir; }

bool Application::isQuitting() { return quitting(); }
void Application::SetQuitting(bool q) { quitting() = q; }

}  // namespace engine
