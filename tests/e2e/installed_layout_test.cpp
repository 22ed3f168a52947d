// The veska binary finds its assets from where it lies: <prefix>/share/veska-it beside an
// installed bin/, the source tree's assets/ from a build tree, or VESKA_ASSETS. Without them it
// says so in one line and fails, in the app and in every verb; without a display the app says how
// to run the verbs.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/test_support.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `binary` with `args` in a clean environment: no display, no assets folder named, unless
// `env` says otherwise. The working folder is a temp one, away from the checkout.
Outcome RunIn(const QString& binary, const QStringList& args, const QStringList& env = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VESKA_ASSETS"}) e.remove(name);
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    QTemporaryDir cwd;
    QProcess p;
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(cwd.path());
    p.start(binary, args);
    Outcome r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QList<QByteArray> ErrorLines(const QByteArray& err) {
    QList<QByteArray> lines = err.trimmed().split('\n');
    lines.removeIf([](const QByteArray& l) { return l.startsWith("QStandardPaths"); });
    return lines;
}

// The built binary placed at DIR/bin/veska (a hard link, or a copy across file systems).
QString PlaceBinary(const QString& prefix) {
    QDir().mkpath(prefix + "/bin");
    const QString to = prefix + "/bin/veska";
    // A symbolic link would be followed back to the build tree: a real file is needed.
    if (::link(QFile::encodeName(testing_support::VeskaBinary()).constData(), QFile::encodeName(to).constData()) != 0)
        QFile::copy(testing_support::VeskaBinary(), to);
    return to;
}

QString SourceAssets() { return QStringLiteral(VESKA_SOURCE_ASSETS); }

// The menu's texts and icons are white on navy: a picture without them is the background alone.
int WhitePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 220 && c.green() > 220 && c.blue() > 220) ++n;
        }
    return n;
}

}  // namespace

TEST(InstalledLayout, AnInstalledBinaryUsesTheAssetsOfItsPrefixAndNothingElse) {
    QTemporaryDir prefix;
    const QString veska = PlaceBinary(prefix.path());
    testing_support::TempHome home;

    // Alone, with no share/veska-it and no build tree around it: one line, non-zero, nothing drawn.
    const QString png = home.path() + "/menu.png";
    const QStringList shot = {"--home", home.path(), "screenshot", "--scene", "MenuScene", "--size", "320x180", "--out", png};
    const QList<QStringList> calls = {shot,
                                      {"--home", home.path(), "strings", "dump", "--lang", "English"},
                                      {"--home", home.path(), "autoplay", "--seed", "1"},
                                      {"--home", home.path()}};
    for (const QStringList& args : calls) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = RunIn(veska, args, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const auto lines = ErrorLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains("assets are missing or unreadable")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains((prefix.path() + "/share/veska-it").toUtf8())) << lines[0].toStdString();
    }
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_FALSE(QFile::exists(home.path() + "/data/0"));

    // With the assets where an installation keeps them, the same binary draws the menu with its
    // text (by default after it has faded in).
    QDir().mkpath(prefix.path() + "/share");
    ASSERT_TRUE(QFile::link(SourceAssets(), prefix.path() + "/share/veska-it"));
    const Outcome r = RunIn(veska, shot);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(WhitePixels(img), 40);  // the background alone has none
    EXPECT_TRUE(RunIn(veska, {"strings", "dump", "--lang", "English"}).out.contains("Begin test"));
}

TEST(InstalledLayout, AnAssetsFolderNamedByHandIsTheOnlyOneLookedIn) {
    QTemporaryDir empty;
    testing_support::TempHome home;
    struct Case {
        QString dir;
        const char* why;
    } cases[] = {{empty.path(), "an empty folder"}, {empty.path() + "/none", "a folder that is not there"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString png = home.path() + "/x.png";
        const Outcome r = RunIn(testing_support::VeskaBinary(),
                            {"--home", home.path(), "screenshot", "--scene", "MenuScene", "--out", png},
                            {"VESKA_ASSETS=" + c.dir});
        EXPECT_EQ(r.exitCode, 1);
        const auto lines = ErrorLines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith("veska: VESKA_ASSETS=" + c.dir.toUtf8() + " holds no readable app assets"))
            << lines[0].toStdString();
        EXPECT_FALSE(QFile::exists(png));
    }
    // A good one works from anywhere.
    const Outcome ok = RunIn(testing_support::VeskaBinary(), {"strings", "dump", "--lang", "German"}, {"VESKA_ASSETS=" + SourceAssets()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
}

TEST(InstalledLayout, WithoutADisplayTheAppSaysHowToRunTheVerbs) {
    testing_support::TempHome home;
    const Outcome app = RunIn(testing_support::VeskaBinary(), {"--home", home.path()});
    EXPECT_EQ(app.exitCode, 2);
    const auto lines = ErrorLines(app.err);
    ASSERT_EQ(lines.size(), 1) << app.err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("veska: the app needs a display")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("veska --help"));
    // A window that would really open (autoplay --realtime) is refused the same way.
    EXPECT_EQ(RunIn(testing_support::VeskaBinary(), {"--home", home.path(), "autoplay", "--realtime"}).exitCode, 2);
    // The verbs need none.
    const Outcome verb = RunIn(testing_support::VeskaBinary(), {"--home", home.path(), "sequence", "prng", "1", "2"});
    EXPECT_EQ(verb.exitCode, 0) << verb.err.toStdString();

    const Outcome version = RunIn(testing_support::VeskaBinary(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("veska " VESKA_VERSION "\n"));
}
