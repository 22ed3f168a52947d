#include "engine/core/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <dirent.h>
#include <sys/stat.h>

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
QStringList& assetsLookedIn() {
    static QStringList l;
    return l;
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
    // Only what is ours: the home when it holds our files (never a shared folder such as /tmp
    // given as the home), the data folder and everything in it down to the task folders.
    struct stat st {};
    const bool ours = QFileInfo::exists(home + "/prefs") || QFileInfo(home + "/data").isDir();
    if (ours && ::stat(QFile::encodeName(home).constData(), &st) == 0 && !(st.st_mode & S_ISVTX) &&
        !TightenFolder(home))
        Debug::LogWarning("Could not make " + home + " private");
    if (TightenFolder(home + "/data")) TightenBelow(home + "/data", 2);  // <id>/<task folder>
}

// A folder holds the assets when their string table can be read from it.
bool HoldsAssets(const QString& dir) {
    QFile f(dir + "/strings/strings.tsv");
    return f.open(QIODevice::ReadOnly);
}

QString ExecutableDir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Before the application object exists (tests, early start-up): the running file itself.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return self.isEmpty() ? QString() : QFileInfo(self).absolutePath();
}

// The build tree the executable sits in (the folder above it holding CMakeCache.txt), if any.
QString BuildTreeOf(const QString& exeDir) {
    QDir d(exeDir);
    for (int up = 0; up < 6 && !exeDir.isEmpty(); ++up) {
        if (d.exists(QStringLiteral("CMakeCache.txt"))) return d.absolutePath();
        if (!d.cdUp()) break;
    }
    return {};
}

QStringList Candidates() {
    const QString exeDir = ExecutableDir();
    QStringList c;
    if (!exeDir.isEmpty()) {
        c << QDir::cleanPath(exeDir + "/../share/veska-it");
#ifdef VESKA_SOURCE_FROM_BUILD
        if (const QString build = BuildTreeOf(exeDir); !build.isEmpty())
            c << QDir::cleanPath(build + "/" + QString::fromUtf8(VESKA_SOURCE_FROM_BUILD) + "/assets");
#endif
    }
#ifdef Q_OS_ANDROID
    c << QStringLiteral("assets:/veska-it");
#endif
    return c;
}
}  // namespace

// Made absolute now, so a later change of the working directory does not move it.
void Application::SetHome(const QString& dir) { homeDir() = QDir(dir).absolutePath(); }

void Application::TidyHome() {
    const QString dir = home();
    if (!QFileInfo(dir).isDir()) return;  // made when first needed, private from the start
    tightenedHome().clear();
    MakeHomePrivate(dir);
    const QDir folder(dir);
    for (const QString& name : folder.entryList({"settings.json.??????"}, QDir::Files | QDir::Hidden))
        if (IsTemporaryFileOf(name, QStringLiteral("settings.json")) && RemoveFileDurably(folder.filePath(name)))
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
    // An explicit folder is the only place looked in: a wrong one is an error, not a fallback.
    const QString env = qEnvironmentVariable("VESKA_ASSETS");
    const QStringList candidates = env.isEmpty() ? Candidates() : QStringList{QDir(env).absolutePath()};
    assetsLookedIn() = candidates;
    for (const QString& dir : candidates) {
        if (HoldsAssets(dir)) return assetsDir() = dir;
    }
    // Nothing usable: the first place stands, and assetsProblem() says what is wrong.
    return assetsDir() = candidates.isEmpty() ? QStringLiteral("assets") : candidates.first();
}

void Application::SetAssetsPath(const QString& dir) {
    assetsDir() = dir;
    assetsLookedIn() = {dir};
}

QString Application::assetsProblem() {
    const QString dir = assetsPath();
    if (HoldsAssets(dir)) return {};
    const bool fromEnv = !qEnvironmentVariable("VESKA_ASSETS").isEmpty();
    if (fromEnv) return "VESKA_ASSETS=" + qEnvironmentVariable("VESKA_ASSETS") + " holds no readable app assets (strings/strings.tsv)";
    QStringList looked = assetsLookedIn();
    if (looked.isEmpty()) looked << dir;
    return "the app's assets are missing or unreadable (looked in " + looked.join(", ") +
           "); reinstall veska-it or set VESKA_ASSETS=DIR";
}

bool Application::isQuitting() { return quitting(); }
void Application::SetQuitting(bool q) { quitting() = q; }

}  // namespace engine
