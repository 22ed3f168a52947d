// The history screens over a long history: 600 completed sessions (3000 stored task results) of
// one user. Prints the time from opening the history screen to the first frame that shows its
// graph (the first opening in a run reads every stored file once; later openings only list the
// folders), and the frame times (update + render at 1920×1080) while the tabs page back and
// forth. Run it pinned to one core:
//   taskset -c 0 build/release/bench/bench_history_graphs [--sessions 600]
// With VESKA_BENCH_VERBOSE set, every frame over 30 ms is listed with its update and render time.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "engine/camera.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/world.h"
#include "results/graph_area.h"
#include "results/history_screens.h"
#include "results/line_graph.h"
#include "results/score_history.h"
#include "scenes/all_scenes.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

namespace {

// Plays through the history and game-data screens in a real menu scene and prints how long their
// frames take. A generated history is written to a temporary home first, then the scene is loaded
// and driven by the tick lambda in main, which runs one update and one render and returns their
// milliseconds. Those values are gathered in Frames objects, whose print sorts a copy and gives
// median, 99th percentile and maximum. The order of the phases matters: the cold opening has to
// come before the warm one, and the parts and paging figures assume a history that is already
// loaded.
struct Frames {
    std::vector<double> ms;
    void print(const char* what) const {
        auto v = ms;
        std::sort(v.begin(), v.end());
        // Picks the nearest rank without interpolating: with 120 values, q = 0.99 gives 0.99 * 119
        // + 0.5 = 118.31, so index 118. At least one value is required, since size() - 1 wraps
        // round on an empty vector.
        const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
        std::printf("%-34s %7zu %10.3f %10.3f %10.3f\n", what, v.size(), at(0.5), at(0.99), v.back());
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int sessions = 600;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--sessions") sessions = QString(argv[i + 1]).toInt();
    engine::Debug::SetEcho(false);
    QTemporaryDir home;
    engine::Application::SetHome(home.path());
    engine::PlayerPrefs::Reload();
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    engine::PlayerPrefs::SetInt("UserIds0", 0);
    engine::PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    engine::PlayerPrefs::Save();
    engine::Random::InitState(5);
    {
        QElapsedTimer g;
        g.start();
        veska::DataStorageScript::Generate(veska::MasterStorage::NewInstance(), {sessions, 0, 10, 14});
        std::printf("generated %d sessions (%d task results) in %.1f s\n", sessions, sessions * 5, double(g.elapsed()) / 1000);
    }

    veska::RegisterAllScenes();
    veska::MenuManager::State().isFirstLoad = false;
    engine::Runtime rt;
    engine::Runtime::SetScreenSize(1920, 1080);
    engine::SceneManager::LoadSceneNow("MenuScene");
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    const bool verbose = qEnvironmentVariableIsSet("VESKA_BENCH_VERBOSE");
    int frameNo = 0;
    auto tick = [&] {
        t.start();
        rt.loop().tick(1.0 / 60.0);
        const double update = double(t.nsecsElapsed()) / 1e6;
        QPainter painter(&frame);
        rt.renderTo(painter, frame.size());
        painter.end();
        const double all = double(t.nsecsElapsed()) / 1e6;
        ++frameNo;
        if (verbose && all > 30) std::printf("  frame %d: update %.1f ms, render %.1f ms\n", frameNo, update, all - update);
        return all;
    };
    for (int i = 0; i < 30; ++i) tick();
    veska::MenuManager::ShowScreen("MainMenuScreen");
    for (int i = 0; i < 30; ++i) tick();

    auto* view = rt.world()
                     .Find("MenuCanvasSTD")
                     ->Find("HistoryScreen/Tabs/SessionTab/Area/GraphFrame/GraphImage")
                     ->GetComponent<veska::GraphImageView>();
    // Wall time from the tap on the way in to the first frame whose picture shows the graph.
    auto open = [&](const char* what) {
        const int drawn = view->framesDrawn();
        QElapsedTimer wall;
        wall.start();
        double work = 0;
        veska::MenuManager::ShowScreen("HistoryScreen");
        work += double(wall.nsecsElapsed()) / 1e6;
        int frames = 0;
        while (frames < 600) {
            work += tick();
            ++frames;
            auto* c = rt.world().Find("MenuCanvasSTD")->Find("HistoryScreen")->GetComponent<veska::HistoryController>();
            if (view->framesDrawn() > drawn && !c->sessionTab->lineGraphController->lines.empty()) break;
        }
        std::printf("%-34s %8.1f ms of work over %d frames\n", what, work, frames);
    };
    std::printf("\n");
    veska::ScoreHistory::Shared().Clear();
    open("history, first opening (cold):");
    veska::MenuManager::ShowScreen("MainMenuScreen");
    for (int i = 0; i < 30; ++i) tick();
    open("history, opened again (warm):");

    {
        // The parts of a frame: listing the folders again, and drawing the graph picture.
        Frames refresh, picture, redraw;
        for (int i = 0; i < 20; ++i) {
            t.start();
            veska::RefreshScoreHistory();
            refresh.ms.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            const QImage img = view->area->Render(*view->camera);
            picture.ms.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            view->Redraw();
            redraw.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("\n%-34s %7s %10s %10s %10s\n", "parts", "runs", "median ms", "p99 ms", "max ms");
        refresh.print("score model refresh (warm)");
        picture.print("graph camera render 1024x512");
        redraw.print("graph view redraw");
    }
    std::printf("\n%-34s %7s %10s %10s %10s\n", "frames (update + render)", "frames", "median ms", "p99 ms", "max ms");
    auto* history = rt.world().Find("MenuCanvasSTD")->Find("HistoryScreen")->GetComponent<veska::HistoryController>();
    Frames idle, paging, presses;
    for (int i = 0; i < 120; ++i) idle.ms.push_back(tick());
    idle.print("history, standing");
    // Page back to the oldest window and forward again, a press every half second.
    auto page = [&](const std::function<void()>& back, const std::function<void()>& forward, int steps) {
        for (int s = 0; s < 2 * steps; ++s) {
            t.start();
            (s < steps ? back : forward)();
            const double press = double(t.nsecsElapsed()) / 1e6;
            const double first = tick() + press;
            presses.ms.push_back(first);
            paging.ms.push_back(first);
            for (int i = 1; i < 30; ++i) paging.ms.push_back(tick());
        }
    };
    page([&] { history->sessionTab->MinusButtonPress(); }, [&] { history->sessionTab->PlusButtonPress(); }, 40);
    history->tabPanelController->Reset(1);
    for (int i = 0; i < 30; ++i) tick();
    page([&] { history->singleSessionTab->MinusButtonPress(); }, [&] { history->singleSessionTab->PlusButtonPress(); }, 40);
    paging.print("history tabs, paging");
    presses.print("  frames with a press");

    veska::MenuManager::ShowScreen("AdvancedDataScreen");
    Frames advanced;
    for (int i = 0; i < 30; ++i) advanced.ms.push_back(tick());
    auto* data = rt.world().Find("MenuCanvasSTD")->Find("AdvancedDataScreen")->GetComponent<veska::AdvancedDataController>();
    paging.ms.clear();
    presses.ms.clear();
    for (int k = 0; k < int(data->advancedDataTabs.size()); ++k) {
        veska::AdvancedDataTab* tab = data->advancedDataTabs[size_t(k)];
        data->tabPanelController->Reset(k);
        for (int i = 0; i < 10; ++i) paging.ms.push_back(tick());
        page([&] { tab->MinusButtonPress(); }, [&] { tab->PlusButtonPress(); }, 10);
    }
    advanced.print("game data, opening");
    paging.print("game-data tabs, paging");
    presses.print("  frames with a press");
    std::printf("record files read: %d\n", veska::ScoreHistory::Shared().filesRead());
    return 0;
}
