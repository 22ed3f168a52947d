// The veska binary's verbs refuse what they do not take: asked for help, or given an option they
// do not know, they print their usage and do not run.
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "cli/verbs.h"
#include "common/test_support.h"

using testing_support::RunVeska;

namespace {

// Every file a run left in its home (the preferences and the data folder).
QStringList FilesIn(const QString& home) {
    QStringList files;
    for (QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
    return files;
}

QList<QByteArray> ErrorLines(const QByteArray& err) {
    QList<QByteArray> lines = err.trimmed().split('\n');
    lines.removeIf([](const QByteArray& l) { return l.startsWith("QStandardPaths"); });
    return lines;
}

}  // namespace

TEST(VerbOptions, HelpAfterAVerbShowsItsUsageAndRunsNothing) {
    for (const char* verb : {"autoplay", "dev", "export", "nimbo", "records", "screenshot", "sequence", "strings", "web"}) {
        SCOPED_TRACE(verb);
        testing_support::TempHome home;
        for (const char* help : {"--help", "-h"}) {
            const auto r = RunVeska({"--home", home.path(), verb, help});
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.out.startsWith("usage:\n  veska " + QByteArray(verb) + " ")) << r.out.toStdString();
        }
        // In the middle of a call too: `autoplay --seed 3 --help` plays nothing.
        const auto r = RunVeska({"--home", home.path(), verb, "dump", "--help", "x"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(FilesIn(home.path()), QStringList());
    }
}

TEST(VerbOptions, AnUnknownOptionOrAMissingValueIsRefusedWithTheUsage) {
    const struct {
        QStringList args;
        QByteArray error;
    } table[] = {
        {{"autoplay", "--profile", "fast", "--bogus"}, "veska: unknown option '--bogus' for autoplay"},
        {{"autoplay", "--seed"}, "veska: --seed needs a value"},
        {{"autoplay", "--realtime=yes"}, "veska: --realtime takes no value"},
        {{"records", "dump", "f.veska", "--typo", "CRTStorage"}, "veska: unknown option '--typo' for records"},
        {{"sequence", "prng", "1", "3", "--seed", "2"}, "veska: unknown option '--seed' for sequence"},
        {{"dev", "generate", "--sessions", "2", "--user=0", "--session", "3"}, "veska: unknown option '--session' for dev"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        testing_support::TempHome home;
        const auto r = RunVeska(QStringList{"--home", home.path()} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        const QList<QByteArray> lines = ErrorLines(r.err);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], c.error);
        EXPECT_EQ(lines[1], "usage:");
        EXPECT_EQ(FilesIn(home.path()), QStringList());
    }
    // Options it does take, in both spellings, still run the verb.
    const auto ok = RunVeska({"sequence", "prng", "7", "2"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out.trimmed().split('\n').size(), 2);
    testing_support::TempHome home;
    const auto gen = RunVeska({"--home", home.path(), "dev", "generate", "--sessions=1", "--user", "0"});
    EXPECT_EQ(gen.exitCode, 0) << gen.err.toStdString();
}

// The edition is checked before any verb runs; one the app does not have is an error.
TEST(VerbOptions, AnUnknownEditionIsAnErrorForEveryVerb) {
    testing_support::TempHome home;
    for (const QStringList& call : {QStringList{"autoplay", "--free-play", "CRT"},
                                    QStringList{"screenshot", "--scene", "MenuScene", "--out", home.path() + "/m.png"},
                                    QStringList{}}) {
        const auto r = RunVeska(QStringList{"--home", home.path(), "--edition", "hospital"} + call);
        EXPECT_EQ(r.exitCode, 1);
        const QList<QByteArray> lines = ErrorLines(r.err);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], "veska: unknown edition 'hospital' (clinic, nimbo, kivra or web)");
        EXPECT_EQ(FilesIn(home.path()), QStringList());
    }
    // A known one reaches the verb: the web edition has no free play.
    const auto web = RunVeska({"--home", home.path(), "--edition", "web", "autoplay", "--free-play", "CRT"});
    EXPECT_EQ(web.exitCode, 1);
    EXPECT_TRUE(web.err.contains("the web edition has no free play")) << web.err.toStdString();
}

// Every option a verb's usage names is one it declares, and every one it declares is in its usage:
// an option added to a verb without its declaration is refused before the verb runs, so it would
// fail every user who tries it. The global options stand in some usages and belong to no verb.
TEST(VerbOptions, EveryOptionInAVerbsUsageIsDeclaredAndEveryDeclaredOneIsInItsUsage) {
    const QStringList global = {"--home", "--edition", "--lang", "--help", "--version"};
    const std::vector<cli::Verb> verbs = cli::AllVerbs();
    QStringList names;
    for (const cli::Verb& v : verbs) names << v.name;
    EXPECT_EQ(names, (QStringList{"autoplay", "dev", "export", "nimbo", "records", "screenshot", "sequence", "strings", "web"}));
    const QRegularExpression option("--[a-z][a-z0-9-]*");
    for (const cli::Verb& v : verbs) {
        SCOPED_TRACE(v.name.toStdString());
        QStringList named;
        for (auto it = option.globalMatch(v.usage); it.hasNext();) named << it.next().captured();
        named.removeDuplicates();
        for (const QString& o : named) {
            if (global.contains(o) && !v.valueOptions.contains(o) && !v.flags.contains(o)) continue;
            EXPECT_TRUE(v.valueOptions.contains(o) || v.flags.contains(o)) << o.toStdString() << " is not declared";
            // Declared, it reaches the verb: with its value when it takes one, alone when a flag.
            QStringList call{o};
            if (v.valueOptions.contains(o)) call << "x";
            EXPECT_EQ(cli::OptionProblem(v, call), "") << o.toStdString();
        }
        for (const QString& o : v.valueOptions + v.flags) {
            EXPECT_TRUE(named.contains(o)) << o.toStdString() << " is declared but not in the usage";
            EXPECT_FALSE(v.valueOptions.contains(o) && v.flags.contains(o)) << o.toStdString() << " is both a flag and an option";
        }
    }
}

TEST(VerbOptions, ScreenshotNamesTheScenesItKnowsAndRefusesAFolderForItsPicture) {
    testing_support::TempHome home;
    auto r = RunVeska({"--home", home.path(), "screenshot", "--scene", "Menu", "--out", home.path() + "/m.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no scene named 'Menu' (one of ") && r.err.contains("MenuScene") && r.err.contains("GamificationScene"))
        << r.err.toStdString();
    r = RunVeska({"--home", home.path(), "screenshot", "--scene", "MenuScene", "--out", home.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("is a folder")) << r.err.toStdString();
}
