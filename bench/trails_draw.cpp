// Cost of drawing one more frame of a Trails path (a 24-pixel stroke step and the frame, with and
// without rendering at 1920x1080 off screen) after paths of growing length have been drawn. The
// brush sprites are dumped into the surface image and pooled, so the figures should not grow
// with the length already on screen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "engine/world.h"
#include "tasks/trails/draw_line2.h"
#include "offscreen_main.h"

using namespace engine;
using veska::DrawLine2;

namespace {

// A pointer that sweeps back and forth across the screen in rows, so a path of any length fits.
struct Sweep {
    double x = 100, y = 100, dir = 1, down = 1;
    QPointF next(double step) {
        x += dir * step;
        if (x > 1820 || x < 100) {
            x = std::clamp(x, 100.0, 1820.0);
            dir = -dir;
            if (y + 18 * down > 980 || y + 18 * down < 100) down = -down;
            y += 18 * down;
        }
        return {x, y};
    }
};

struct Board {
    Runtime rt;
    Camera* cam = nullptr;
    DrawLine2* line = nullptr;
    Sweep sweep;
    Board() {
        Runtime::SetScreenSize(1920, 1080);
        GameObject* c = rt.world().Create("Main Camera");
        c->setLocalPosition(0, 0, -10);
        cam = c->AddComponent<Camera>();
        cam->isMain = true;
        GameObject* g = rt.world().Create("DrawLine2");
        line = g->AddComponent<DrawLine2>();
        line->refCamera = cam;
        g->AddComponent<veska::DrawingSurfaceView>()->line = line;
        rt.loop().tick(0);
        line->StartDrawing(cam->ScreenToWorldPoint(QPointF(sweep.x, sweep.y)));
    }
    void step(double px) { line->UpdateDrawing(cam->ScreenToWorldPoint(sweep.next(px))); }
    // Draws `pixels` of path, one 24-pixel step a frame, with a snapshot every 300 pixels as the
    // task takes one per segment.
    void drawAhead(long pixels) {
        for (long done = 0; done < pixels; done += 24) {
            step(24);
            if (done % 300 < 24) line->SaveUndo();
            rt.loop().tick(1.0 / 60);
        }
    }
};

void BM_TrailsDrawFrame(benchmark::State& state) {
    Board b;
    b.drawAhead(state.range(0));
    for (auto _ : state) {
        b.step(24);
        b.rt.loop().tick(1.0 / 60);
    }
    state.counters["live"] = b.line->liveSprites();
    state.counters["pooled"] = b.line->pooledSprites();
    state.SetLabel("stroke step + frame");
}
BENCHMARK(BM_TrailsDrawFrame)->Arg(0)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Arg(1'600'000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_TrailsDrawFrameAndRender(benchmark::State& state) {
    Board b;
    b.drawAhead(state.range(0));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        b.step(24);
        b.rt.loop().tick(1.0 / 60);
        QPainter p(&frame);
        b.rt.renderTo(p, frame.size());
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["live"] = b.line->liveSprites();
    state.SetLabel("stroke step + frame + render 1920x1080");
}
BENCHMARK(BM_TrailsDrawFrameAndRender)->Arg(0)->Arg(10'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The snapshot and undo of a segment, the work an interruption costs.
void BM_TrailsSnapshotAndUndo(benchmark::State& state) {
    Board b;
    b.drawAhead(state.range(0));
    for (auto _ : state) {
        b.step(24);
        b.line->SaveUndo();
        b.rt.loop().tick(1.0 / 60);
        b.step(24);
        b.line->Undo();
        b.rt.loop().tick(1.0 / 60);
    }
    state.SetLabel("two frames: snapshot, then undo");
}
BENCHMARK(BM_TrailsSnapshotAndUndo)->Arg(0)->Arg(100'000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
