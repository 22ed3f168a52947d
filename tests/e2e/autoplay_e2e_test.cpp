// End to end: the simulated participant uses the installed app as a person would — two sessions
// and free play of every task — and what it leaves on disk, and what the results screens said,
// agree with the stored history.
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include "app/app_manager.h"
#include "autoplay/drivers.h"
#include "common/test_support.h"
#include "engine/core/application.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/world.h"
#include "results/gamification.h"
#include "scenes/all_scenes.h"
#include "storage/master_storage.h"

using namespace veska;
using namespace veska::autoplay;

namespace {

// The verbs run from here on the core this test is on, so the process's CPU time in a frame can
// never exceed the frame's wall time (its threads take turns).
struct OnOneCore {
    cpu_set_t before{};
    bool held = false;
    OnOneCore() {
        cpu_set_t one;
        CPU_ZERO(&one);
        const int cpu = sched_getcpu();
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        held = sched_getaffinity(0, sizeof before, &before) == 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneCore() {
        if (held) sched_setaffinity(0, sizeof before, &before);
    }
};

// The CPU figures beside the wall-time ones: there, at most the wall time (one decimal each).
void ExpectCpuFigures(const QJsonObject& f, const char* scene) {
    ASSERT_TRUE(f["max_cpu_ms"].isDouble() && f["p99_cpu_ms"].isDouble()) << scene;
    const double p99 = f["p99_cpu_ms"].toDouble(), max = f["max_cpu_ms"].toDouble();
    EXPECT_GT(max, 0.0) << scene;
    EXPECT_GE(p99, 0.0) << scene;
    EXPECT_LE(p99, max) << scene;
    EXPECT_LE(max, f["max_ms"].toDouble() + 0.1) << scene;
    EXPECT_LE(p99, f["p99_ms"].toDouble() + 0.1) << scene;
}

// Plays the app inside this process through runApp, and as a child process through the autoplay
// verb, each time in a temporary home. runApp wraps the driver of the results scene to note the
// figures on display, and the first test recomputes them from the games read back from storage.
// The verb tests read the JSON report on stdout and check it against the files in the home.
struct Shown {
    QString scene;  // the task the results screen was about
    QStringList metrics;
    int crtCurrentCorrect = 0;
    // Optional, so that a figure the screen does not have stays distinct from a score of 0.
    std::optional<int> crtPreviousBest, crtAverage;
};

// One run of the app: a fresh runtime starting at the clinic entry, played to the end of `plan`.
std::vector<Shown> runApp(const QString& freePlay, quint64 seed) {
    engine::Runtime rt;
    engine::Runtime::SetScreenSize(1920, 1080);
    MasterStorage::NewInstance();
    RegisterAllScenes();
    RegisterDrivers();
    Participant p(rt, *Profile::Named("typical"), seed, InputKind::Touch, "E2E");
    if (!freePlay.isEmpty()) p.PlanFreePlay(freePlay);
    // A later start begins at the language screen and the user list again: the participant
    // picks the user of the first start.
    if (QFileInfo(engine::Application::persistentDataPath() + "/0").isDir()) p.existingUser = 0;
    std::vector<Shown> shown;
    // Note what each results screen shows before continuing from it.
    const auto cont = Participant::drivers()["GamificationScene"];
    Participant::drivers()["GamificationScene"] = [&shown, cont, &rt](Participant& q) {
        auto* g = rt.world().FindObjectOfType<Gamification>();
        if (g && !g->metricsToShow().isEmpty() && (shown.empty() || q.memo().count("noted") == 0)) {
            q.memo()["noted"] = 1;
            shown.push_back({q.scenes().size() >= 2 ? q.scenes()[q.scenes().size() - 2] : QString(), g->metricsToShow(),
                             g->comparisons[1].current, g->comparisons[1].previousBest, g->comparisons[1].average});
        }
        cont(q);
    };
    rt.world().Create("AppEntry")->AddComponent<AppEntry>();
    EXPECT_TRUE(p.Run(1800)) << p.failure().toStdString();
    Participant::drivers()["GamificationScene"] = cont;
    return shown;
}

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST(EndToEnd, TwoSessionsAndFreePlayOfEveryTaskLeaveAConsistentHistory) {
    testing_support::TempHome home;
    runApp("", 1);
    runApp("", 2);
    for (const char* task : {"CRT", "NBack", "DSST", "TMT", "Questionnaire"}) runApp(task, 3);
    // Enough free-play Spotter games for the results screen to compare.
    runApp("CRT", 4);
    std::vector<Shown> last = runApp("CRT", 5);

    const QString user = home.dataPath() + "/0";
    EXPECT_EQ(filesIn(user + "/Sessions"), (QStringList{" 0.veska", " 1.veska"}));
    const auto count = [&](const QString& folder, const QString& kind) {
        return int(QDir(user + folder).entryList({kind + "_*.veska"}, QDir::Files).size());
    };
    EXPECT_EQ(count("/CRT", "_session"), 2);
    EXPECT_EQ(count("/CRT", "_adhoc"), 3);
    for (const char* folder : {"/NBACK", "/DSST", "/TMT", "/QUESTIONAIRE"}) {
        EXPECT_EQ(count(folder, "_session"), 2) << folder;
        EXPECT_EQ(count(folder, "_adhoc"), 1) << folder;
    }
    EXPECT_TRUE(filesIn(user + "/Temp").isEmpty());
    EXPECT_FALSE(QFile::exists(user + "/currentSession.veska"));

    // The last Spotter results screen compared with the history as stored.
    MasterStorage::NewInstance();
    auto games = MasterStorage::Instance().GetAllGameData<CRTStorage>(RetrievalId::Both);
    ASSERT_EQ(games.size(), 5u);
    ASSERT_EQ(last.size(), 1u);
    const auto& newest = games.back();
    int best = 0;
    double sum = 0;
    for (size_t i = 0; i < games.size(); ++i) {
        if (i + 1 < games.size()) best = std::max(best, games[i]->StoredCorrectResponses);
        sum += games[i]->StoredCorrectResponses;
    }
    EXPECT_EQ(last[0].crtCurrentCorrect, newest->StoredCorrectResponses);
    EXPECT_EQ(last[0].crtPreviousBest, best);
    EXPECT_EQ(last[0].crtAverage, int(sum / double(games.size())));
    ASSERT_EQ(last[0].metrics.size(), 3);
    EXPECT_EQ(last[0].metrics[1],
              (veska::GaugeClass{veska::GaugeMetric::CorrectAnswers,
                                 Gamification::ClassifyCorrectAnswers(newest->StoredCorrectResponses, best,
                                                                      int(sum / double(games.size())))}
                   .Name()));
}

TEST(EndToEnd, TheAutoplayVerbReportsWhatItPlayedAndStored) {
    testing_support::TempHome home;
    const auto r = testing_support::RunVeska({"--home", home.path(), "autoplay", "--free-play", "NBack", "--seed", "2",
                                              "--input", "keyboard"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    EXPECT_TRUE(out["completed"].toBool());
    const QJsonObject nback = out["results"].toObject()["NBackStorage"].toObject();
    // The home is new, so the numbering of free-play files starts at 0.
    EXPECT_TRUE(nback["file"].toString().endsWith("/NBACK/_adhoc_0.veska"));
    EXPECT_EQ(nback["metrics"].toObject()["TrialCount"].toInt(), 40);
    EXPECT_EQ(nback["metrics"].toObject()["CalculatedDominantInputType"].toInt(), 1);  // keyboard

    const auto bad = testing_support::RunVeska({"--home", home.path(), "autoplay", "--profile", "sleepy"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.startsWith("veska: unknown profile"));
}

TEST(EndToEnd, AutoplaySaysWhatCouldNotBeSavedAndFails) {
    testing_support::TempHome home;
    testing_support::ProcessResult r;
    {
        // The disk "fills up" for the child: no file it writes may exceed 3000 bytes, so the
        // preferences and the user's details fit, the Symbol Check result does not.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the size limit raises SIGXFSZ, which ends a process by default. Ignored
        // signals and resource limits are inherited by the child, so there the write fails with an
        // error the app can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered; an unprivileged process could not raise the hard limit
        // again afterwards.
        limit.rlim_cur = 3000;
        setrlimit(RLIMIT_FSIZE, &limit);
        r = testing_support::RunVeska({"--home", home.path(), "autoplay", "--free-play", "NBack", "--seed", "2"});
        // The limit is lifted before the signal handling is restored, so this process is never
        // exposed to the signal while the limit is low.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_NE(r.exitCode, 0);
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    const QJsonObject nback = out["results"].toObject()["NBackStorage"].toObject();
    // The default of true makes a report without this member fail the check, where a plain
    // toBool() would pass it as false.
    EXPECT_FALSE(nback["saved"].toBool(true));
    EXPECT_TRUE(nback["message"].toString().startsWith("This result could not be saved")) << r.out.toStdString();
    // Not even a partly written file may remain.
    EXPECT_TRUE(QDir(home.path() + "/data/0/NBACK").entryList(QDir::Files).isEmpty());
}

TEST(EndToEnd, AutoplayPlaysAsAnExistingUserAndSummarisesItsFrames) {
    testing_support::TempHome home;
    const auto gen = testing_support::RunVeska({"--home", home.path(), "dev", "generate", "--sessions", "2", "--user", "3"});
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
    const int before = int(QDir(home.path() + "/data/3/TMT").entryList({"*.veska"}, QDir::Files).size());
    const OnOneCore pinned;
    ASSERT_TRUE(pinned.held);
    const auto r = testing_support::RunVeska({"--home", home.path(), "autoplay", "--free-play", "TMT", "--user", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    const QString file = out["results"].toObject()["TMTStorage"].toObject()["file"].toString();
    EXPECT_TRUE(file.endsWith("/data/3/TMT/_adhoc_" + QString::number(before) + ".veska")) << file.toStdString();
    const QJsonObject frames = out["frames"].toObject();
    for (const char* scene : {"MenuScene", "InstructionsScene", "TMT", "GamificationScene"}) {
        const QJsonObject f = frames[scene].toObject();
        EXPECT_GT(f["count"].toInt(), 0) << scene;
        EXPECT_GT(f["max_ms"].toDouble(), 0.0) << scene;
        EXPECT_GT(f["p99_ms"].toDouble(), 0.0) << scene;
        EXPECT_LE(f["p99_ms"].toDouble(), f["max_ms"].toDouble()) << scene;
        ExpectCpuFigures(f, scene);
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/data/0"));  // no new user was made

    // A screen's opening over the same home: every frame run is reported, the first included.
    const auto shot = testing_support::RunVeska({"--home", home.path(), "screenshot", "--scene", "MenuScene", "--screen",
                                                 "HistoryScreen", "--frames", "5", "--size", "1280x800", "--frame-report",
                                                 "--out", home.path() + "/h.png"});
    ASSERT_EQ(shot.exitCode, 0) << shot.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(shot.out).object();
    EXPECT_EQ(report["out"].toString(), home.path() + "/h.png");
    const QJsonObject menu = report["frames"].toObject()["MenuScene"].toObject();
    EXPECT_EQ(menu["count"].toInt(), 5);
    EXPECT_GT(menu["p99_ms"].toDouble(), 0.0);
    ExpectCpuFigures(menu, "MenuScene");
    EXPECT_EQ(QImage(home.path() + "/h.png").size(), QSize(1280, 800));
    const auto badSize = testing_support::RunVeska({"--home", home.path(), "autoplay", "--size", "wide", "--user", "3"});
    EXPECT_EQ(badSize.exitCode, 1);
    EXPECT_TRUE(badSize.err.startsWith("veska: --size needs WIDTHxHEIGHT")) << badSize.err.toStdString();

    const auto missing = testing_support::RunVeska({"--home", home.path(), "autoplay", "--user", "7"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("veska: no user 7"));
}
