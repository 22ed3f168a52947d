// The frames from the end of a game to the results screen, with a long history: a fresh storage
// instance (as at a start of the app), free play of Spotter just played, then the frame that
// stores it and loads the screen, and every frame after it until the screen has been shown for
// half a second. The task before the screen has let the screen's pictures go (they are drawn
// anew each time), so each run starts without them. Figures are the process's CPU time per frame
// (update and render at the size given); 30, 3,000 and 10,000 stored games at 1920x1080 and
// 2048x1536; 5 runs each, none thrown away: median (min-max).
//   taskset -c 0 build/release/bench/bench_results_first_frame
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/app_manager.h"
#include "engine/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "results/results_scene.h"
#include "storage/master_storage.h"
#include "spotter_history.h"

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::shared_ptr<veska::CRTStorage> played() {
    auto r = std::make_shared<veska::CRTStorage>();
    for (int i = 0; i < 40; ++i) {
        veska::CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.LatencyInMilisecs = 350;
        r->Trials.push_back(t);
    }
    return r;
}

struct Run {
    double storing = 0;  // the frame that stores the game and loads the screen
    double longest = 0;  // the longest frame after it
    int hidden = 0;      // frames after it before the screen shows
};

Run runOnce(QSize size) {
    engine::Runtime rt;
    engine::Runtime::SetScreenSize(size.width(), size.height());
    veska::AppManager* a = veska::AppManager::Ensure();
    veska::MasterStorage::NewInstance();
    engine::PictureCache::Shared().Clear();
    a->freePlay = true;
    a->lastFreeplayGame = veska::Games::CRT;
    auto game = played();
    a->lastFreePlayRecord = game;
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    const auto step = [&] {
        rt.loop().tick(1.0 / 60.0);
        QPainter painter(&frame);
        rt.renderTo(painter, frame.size());
    };
    Run out;
    // As a task's last frame: the game is stored and the screen loaded at the end of the frame.
    double t = cpuMs();
    a->FreePlayOver(*game);
    step();
    out.storing = cpuMs() - t;
    int shownFor = 0;
    for (int i = 0; i < 600 && shownFor < 30; ++i) {
        t = cpuMs();
        step();
        out.longest = std::max(out.longest, cpuMs() - t);
        // Shown: its canvas is drawn (however the screen holds it back, so both builds can be timed).
        const engine::GameObject* canvas = rt.world().Find("CanvasSTD");
        if (canvas && engine::CanvasGroup::AlphaAt(canvas) > 0) ++shownFor;
        else ++out.hidden;
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char* what, const std::vector<double>& v) {
    std::printf("  %s %.1f (%.1f-%.1f)", what, median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::Debug::SetEcho(false);
    engine::Audio::SetBackend(engine::AudioBackend::Silent);
    veska::RegisterResultsScene();
    for (const char* name : {"InstructionsScene", "MenuScene"}) engine::SceneManager::Register(name, [](engine::World&) {});
    std::printf("ms of process CPU per frame, median (min-max) of 5 runs\n");
    for (int games : {30, 3000, 10000}) {
        QTemporaryDir home;
        engine::Application::SetHome(home.path());
        engine::PlayerPrefs::Reload();
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        bench_support::StoreSpotterHistory(veska::MasterStorage::NewInstance(), games - 1);
        // The score index is made once, as the first reading of a long history does (not timed).
        (void)runOnce(QSize(1920, 1080));
        for (QSize size : {QSize(1920, 1080), QSize(2048, 1536)}) {
            std::vector<double> storing, longest, hidden;
            for (int run = 0; run < 5; ++run) {
                const Run r = runOnce(size);
                storing.push_back(r.storing);
                longest.push_back(r.longest);
                hidden.push_back(r.hidden);
            }
            std::printf("%6d games %dx%d:", games, size.width(), size.height());
            print("storing frame", storing);
            print("longest frame after", longest);
            print("frames hidden", hidden);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
