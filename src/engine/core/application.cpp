#include "engine/core/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <dirent.h>

#include "engine/core/durable_file.h"
#include "engine/core/log.h"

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
QString& tightenedHome() {
    static QString h;
    return h;
}

// The folders below `folder`, `depth` levels deep, are made private too.
void TightenBelow(const QString& folder, int depth) {
    if (depth <= 0) return;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    QStringList subfolders;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        const QString name = QFile::decodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        subfolders << folder + "/" + name;
    }
    ::closedir(dir);
    for (const QString& sub : subfolders)
        if (TightenFolder(sub)) TightenBelow(sub, depth - 1);
}

// The home and its folders are private to the user: they name patients and hold their results.
// Made 0700 when missing; folders an older version made open to others are tightened, once per
// home and run.
void MakeHomePrivate(const QString& home) {
    if (tightenedHome() == home) return;
    try {
        MakePrivateFolder(home);
    } catch (const FileError& e) {
        Debug::LogError(QString("The app's folder could not be made: ") + e.what());
        return;
    }
    tightenedHome() = home;
    if (!TightenFolder(home)) Debug::LogWarning("Could not make " + home + " private");
    // data/<id>/<task folder>: three levels below the home.
    TightenBelow(home, 3);
}
}  // namespace

void Application::SetHome(const QString& dir) { homeDir() = QDir(dir).absolutePath(); }

void Application::TidyHome() {
    const QString dir = home();
    tightenedHome().clear();
    MakeHomePrivate(dir);
    const QDir folder(dir);
    for (const QString& name : folder.entryList({"settings.json.??????"}, QDir::Files | QDir::Hidden))
        if (IsTemporaryFileOf(name, QStringLiteral("settings.json")) && QFile::remove(folder.filePath(name)))
            Debug::Log("Removed " + folder.filePath(name) + ", left by an interrupted save");
}

QString Application::home() {
    if (homeDir().isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
        homeDir() = base + "/veska-it";
    }
    return homeDir();
}

QString Application::persistentDataPath() {
    MakeHomePrivate(home());
    const QString p = home() + "/data";
    try {
        MakePrivateFolder(p);
    } catch (const FileError& e) {
        // Said again by the storage, which cannot make the user's folder in it.
        Debug::LogError(QString("The data folder could not be made: ") + e.what());
    }
    return p;
}

QString Application::preferencesFile() {
    MakeHomePrivate(home());
    return home() + "/prefs";
}

QString Application::assetsPath() {
    if (!assetsDir().isEmpty()) return assetsDir();
    // Installed layout first (assets beside the binary), then the source tree.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/assets";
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
