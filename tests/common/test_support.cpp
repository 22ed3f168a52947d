#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
