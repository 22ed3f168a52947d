#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/application.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "storage/test_data.h"

namespace testing_support {

TempHome::TempHome() {
    engine::Application::SetHome(dir_.path());
    engine::PlayerPrefs::Reload();
}
TempHome::~TempHome() {
    engine::PlayerPrefs::Reload();
}
QString TempHome::dataPath() const { return engine::Application::persistentDataPath(); }

void MoveToNewInode(const QString& folder) {
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &before), 0);
    static int moves = 0;
    const QString old = folder + ".old" + QString::number(++moves);
    ASSERT_TRUE(QDir().rename(folder, old));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& name : QDir(old).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::rename(old + "/" + name, folder + "/" + name));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &after), 0);
    ASSERT_NE(after.st_ino, before.st_ino);
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

void KeepPicture(const QImage& picture, const QString& name) {
    const QString dir = qEnvironmentVariable("VESKA_TEST_PICTURES");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    picture.save(dir + "/" + name + ".png");
}

QString VeskaBinary() { return QStringLiteral(VESKA_BIN); }

ProcessResult RunVeska(const QStringList& args, const QByteArray& input, int timeoutMs) {
    QProcess p;
    p.setProgram(QStringLiteral(VESKA_BIN));
    p.setArguments(args);
    p.start();
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    // The child's own exit code stands only after a normal exit: -2 means the time limit passed
    // and it was killed, -3 that it crashed. Output is read in all these cases.
    ProcessResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.exitCode = -2;
    } else {
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

void GenerateSessions(veska::MasterStorage& storage, int seed, int sessions) {
    engine::Random::InitState(seed);
    veska::DataStorageScript::Options o;
    o.sessions = sessions;
    o.freePlayPerSession = 0;
    o.minTrials = o.maxTrials = 17;
    veska::DataStorageScript::Generate(storage, o);
}

}  // namespace testing_support
