// Cost of a frame of full-screen panels at 2048x1536 (update + render off screen): a backdrop, a
// rounded panel over it and a half-faded sheet, the layers a menu or results screen puts behind
// its content. Each is a tall picture; pinned to one core (taskset -c 2) the figure shows what
// handing their blends to Qt's thread pool would cost (read the wall time: the pool thread's share
// is not in the CPU column).
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/ui.h"
#include "offscreen_main.h"

using namespace engine;

namespace {

void BM_FrameOfFullScreenPanels(benchmark::State& state) {
    Runtime rt;
    Runtime::SetScreenSize(2048, 1536);
    GameObject* cam = rt.world().Create("Main Camera");
    cam->AddComponent<Camera>()->isMain = true;
    GameObject* canvas = rt.world().Create("Canvas");
    canvas->AddComponent<Canvas>();
    struct Layer {
        QColor colour;
        float inset, radius;
    };
    for (const Layer& l : {Layer{QColor(0x0b, 0x1a, 0x33), 0, 0}, Layer{QColor(0x1c, 0x2b, 0x4f), 60, 40},
                           Layer{QColor(255, 255, 255, 120), 200, 24}}) {
        GameObject* g = canvas->CreateChild("Panel");
        g->setRect({0.5f, 0.5f}, {0, 0}, {1920 - 2 * l.inset, 1080 - 2 * l.inset});
        auto* img = g->AddComponent<Image>();
        img->color = l.colour;
        img->cornerRadius = l.radius;
    }
    rt.loop().tick(0);
    for (auto _ : state) {
        rt.loop().tick(1.0 / 60);
        benchmark::DoNotOptimize(rt.renderFrame(QSize(2048, 1536)).constBits());
    }
    state.SetLabel("update + render, 2048x1536 off screen");
}
BENCHMARK(BM_FrameOfFullScreenPanels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
