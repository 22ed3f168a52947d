// The results screen's first frame with a long history: a fresh start of the app (a new storage
// instance), free play of Spotter just stored, then the scene load and its first frame with the
// six comparisons. 30, 3,000 and 10,000 stored games; median of 5 of each.
//   taskset -c 0 build/release/bench/bench_results_first_frame
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_manager.h"
#include "engine/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "results/results_scene.h"
#include "storage/master_storage.h"
#include "spotter_history.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::Debug::SetEcho(false);
    engine::Audio::SetBackend(engine::AudioBackend::Silent);
    veska::RegisterResultsScene();
    for (const char* name : {"InstructionsScene", "MenuScene"}) engine::SceneManager::Register(name, [](engine::World&) {});
    std::printf("%-8s %14s %14s\n", "games", "first ms", "again ms");
    for (int games : {30, 3000, 10000}) {
        QTemporaryDir home;
        engine::Application::SetHome(home.path());
        engine::PlayerPrefs::Reload();
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        bench_support::StoreSpotterHistory(veska::MasterStorage::NewInstance(), games - 1);
        std::vector<double> first, again;
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        for (int run = 0; run < 6; ++run) {
            engine::Runtime rt;
            engine::Runtime::SetScreenSize(1920, 1080);
            veska::AppManager* a = veska::AppManager::Ensure();
            // A fresh start each time; the game just played is stored first (not timed).
            veska::MasterStorage& ms = veska::MasterStorage::NewInstance();
            a->freePlay = true;
            a->lastFreeplayGame = veska::Games::CRT;
            auto played = std::make_shared<veska::CRTStorage>();
            for (int i = 0; i < 40; ++i) {
                veska::CRTTrialStorage t;
                t.TrialNumber = i + 1;
                t.LatencyInMilisecs = 350;
                played->Trials.push_back(t);
            }
            ms.SaveAdHocGame(*played);
            QElapsedTimer t;
            t.start();
            engine::SceneManager::LoadSceneNow("GamificationScene");
            rt.loop().tick(1.0 / 60.0);
            QPainter painter(&frame);
            rt.renderTo(painter, frame.size());
            painter.end();
            const double ms1 = double(t.nsecsElapsed()) / 1e6;
            // The same screen again in the same run (the history is already known).
            t.start();
            engine::SceneManager::LoadSceneNow("GamificationScene");
            rt.loop().tick(1.0 / 60.0);
            const double ms2 = double(t.nsecsElapsed()) / 1e6;
            if (run == 0) continue;  // the first run of a size also builds what later runs reuse
            first.push_back(ms1);
            again.push_back(ms2);
        }
        std::sort(first.begin(), first.end());
        std::sort(again.begin(), again.end());
        std::printf("%-8d %14.1f %14.1f\n", games, first[first.size() / 2], again[again.size() / 2]);
    }
    return 0;
}
