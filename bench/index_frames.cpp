// The score index's share of a frame over a long history, in the calling (frame) thread:
//  - the save of a free-play Spotter game with the whole index in memory (a fresh start whose
//    menu has read the history ahead), against the same save followed by waiting for the index's
//    write, as it was when the write was part of the save;
//  - a start without "score.index" (first start after an upgrade, or the file deleted): the
//    storage's start, then History's reading a frame share at a time, 60 frames a second, until
//    it is read.
// Process CPU and wall time of each step; every run counts, median (min-max).
//   taskset -c 0 build/release/bench/bench_index_frames HOME [RUNS]
// HOME is a generated home (`veska --home HOME dev generate --sessions 10000 --user 0`, as
// bench/frame_budget.py leaves in /tmp/veska_bench_homes/home_10000). Each run works on a copy
// made of hard links (stored files are only ever replaced by a rename, never written in place).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "results/history_screens.h"
#include "results/score_history.h"
#include "storage/master_storage.h"

namespace {

double CpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
double WallMs() { return double(veska::MasterStorage::NowNs()) / 1e6; }

// The frame thread's own CPU, the process's (workers included) and the wall time.
struct Timed {
    double cpu = 0, process = 0, wall = 0;
};
template <class F>
Timed Time(F&& f) {
    const double c = CpuMs(CLOCK_THREAD_CPUTIME_ID), p = CpuMs(CLOCK_PROCESS_CPUTIME_ID), w = WallMs();
    f();
    return {CpuMs(CLOCK_THREAD_CPUTIME_ID) - c, CpuMs(CLOCK_PROCESS_CPUTIME_ID) - p, WallMs() - w};
}

void Print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return;
    std::printf("%-58s %8.2f (%.2f-%.2f) ms\n", what, v[v.size() / 2], v.front(), v.back());
}

std::shared_ptr<veska::CRTStorage> Game() {
    auto r = std::make_shared<veska::CRTStorage>();
    for (int i = 0; i < 40; ++i) {
        veska::CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.LatencyInMilisecs = 320 + i * 3;
        r->Trials.push_back(t);
    }
    return r;
}

QString LinkedCopy(const QString& from, const QString& to) {
    QProcess cp;
    cp.start("cp", {"-al", from + "/.", to});
    cp.waitForFinished(-1);
    return to;
}

void Folders(const veska::MasterStorage& m, const std::function<void(const QString&)>& f) {
    for (const QString& folder : {m.baseSessions, m.baseCRT, m.baseNBack, m.baseDSST, m.baseTMT, m.baseQuestionaire}) f(folder);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_index_frames HOME [RUNS]\n");
        return 2;
    }
    const QString source = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    engine::Debug::SetEcho(false);
    std::vector<double> saveCpu, saveWall, oldCpu, oldWall, worker, startCpu, longest, longestWall, over, frames, total;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home(QDir::tempPath() + "/veska_index_frames_XXXXXX");
        LinkedCopy(source, home.path());
        engine::Application::SetHome(home.path());
        engine::PlayerPrefs::Reload();
        engine::PlayerPrefs::SetInt("SelectedUser", 0);
        {
            // The copy's folders are new: brought in step once (listed; no record is read again).
            veska::MasterStorage& m = veska::MasterStorage::NewInstance();
            Folders(m, [&](const QString& f) { m.IndexResults(f); });
            m.SaveScoreIndex();
        }
        {
            // A start whose menu read the history ahead, then a game saved.
            veska::MasterStorage& m = veska::MasterStorage::NewInstance();
            m.PrepareScoreIndex(-1);
            Folders(m, [&](const QString& f) { m.IndexResults(f); });
            auto game = Game();
            Timed t = Time([&] { m.SaveAdHocGame(*game); });
            saveCpu.push_back(t.cpu);
            saveWall.push_back(t.wall);
            worker.push_back(Time([&] { m.FinishScoreIndexWrite(); }).wall + t.wall);
            // The same with the index's write waited for in the frame.
            t = Time([&] {
                m.SaveAdHocGame(*game);
                m.FinishScoreIndexWrite();
            });
            oldCpu.push_back(t.process);
            oldWall.push_back(t.wall);
        }
        {
            // No index: the start, then History reading a frame share a frame.
            QFile::remove(home.path() + "/data/0/score.index");
            veska::MasterStorage* m = nullptr;
            startCpu.push_back(Time([&] { m = &veska::MasterStorage::NewInstance(); }).cpu);
            veska::ScoreHistory h;
            double worst = 0, worstWall = 0;
            int n = 0, late = 0;
            const double began = WallMs();
            for (bool ready = false; !ready; ++n) {
                const double frameStart = WallMs();
                const Timed t = Time([&] { ready = h.Refresh(*m, veska::kHistoryFrameShareNs); });
                worst = std::max(worst, t.cpu);
                worstWall = std::max(worstWall, t.wall);
                late += t.cpu > 16.7 ? 1 : 0;
                // Frames at 60 a second, as the app draws them: the rest of each is idle.
                const double rest = frameStart + 1000.0 / 60 - WallMs();
                if (rest > 0) std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(rest * 1000)));
            }
            m->FinishScoreIndexWrite();
            total.push_back(WallMs() - began);
            longest.push_back(worst);
            longestWall.push_back(worstWall);
            over.push_back(late);
            frames.push_back(n);
        }
    }
    std::printf("%d runs, median (min-max); CPU is the frame thread's unless said\n", runs);
    Print("save of a game, frame thread: CPU", saveCpu);
    Print("save of a game, frame thread: wall", saveWall);
    Print("save until the index is on disk (worker done): wall", worker);
    Print("save with the index's write waited for: process CPU", oldCpu);
    Print("save with the index's write waited for: wall", oldWall);
    Print("no index: storage start, CPU", startCpu);
    Print("no index: History reading, longest frame share, CPU", longest);
    Print("no index: History reading, longest frame share, wall", longestWall);
    std::sort(over.begin(), over.end());
    std::sort(frames.begin(), frames.end());
    std::printf("%-58s %8.0f (%.0f-%.0f)\n", "no index: frame shares over 16.7 ms", over[over.size() / 2], over.front(), over.back());
    std::printf("%-58s %8.0f (%.0f-%.0f)\n", "no index: frames until read", frames[frames.size() / 2], frames.front(),
                frames.back());
    Print("no index: until read and kept, wall", total);
    return 0;
}
