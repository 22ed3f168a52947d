// Cost of one frame (update + render at 1920×1080, off screen) for a board of 200 animated
// discs, each with a label, under a canvas with a title: the shape of a busy task screen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "offscreen_main.h"

using namespace engine;

namespace {

// Builds a scene of 200 discs in a 20 by 10 grid, each with a Text child and a Bob, then times how
// long the engine takes to advance it by a sixtieth of a second and paint it into one reused
// image. Bob moves, scales and fades its disc in each Update, so successive frames differ. Start
// has to run before Update, because it stores the resting position and the Image pointer that
// Update works from.
struct Bob : Behaviour {
    float phase = 0;
    QVector3D home;
    Image* img = nullptr;
    void Start() override {
        home = gameObject()->localPosition();
        img = gameObject()->GetComponent<Image>();
    }
    void Update() override {
        const float t = float(Time::time) + phase;
        gameObject()->setLocalPosition(home.x() + 0.1f * std::sin(t * 2), home.y() + 0.1f * std::cos(t * 3), 0);
        gameObject()->setLocalScale(1.0f + 0.05f * std::sin(t * 5));
        // Alpha swings between 0.5 and 1.0 (0.75 plus or minus 0.25), which stays inside the 0 to
        // 1 range that setAlphaF accepts.
        img->color.setAlphaF(0.75f + 0.25f * std::sin(t));
    }
};

void BM_Frame200AnimatedObjects(benchmark::State& state) {
    Runtime rt;
    Runtime::SetScreenSize(1920, 1080);
    GameObject* cam = rt.world().Create("Main Camera");
    cam->AddComponent<Camera>()->isMain = true;
    for (int i = 0; i < 200; ++i) {
        GameObject* d = rt.world().Create("Disc");
        // The remainder gives the column and the integer division the row: disc 0 sits at (-8,
        // -4), disc 199 (column 19, row 9) at (8.15, 3.65).
        d->setLocalPosition(-8 + float(i % 20) * 0.85f, -4 + float(i / 20) * 0.85f, 0);
        d->setSizeDelta(0.7f, 0.7f);
        auto* img = d->AddComponent<Image>();
        img->circle = true;
        img->color = QColor(0xf5, 0xa6, 0x23);
        img->shadowColor = QColor(0, 0, 0, 90);
        GameObject* label = d->CreateChild("Label");
        label->setSizeDelta(0.7f, 0.7f);
        auto* t = label->AddComponent<Text>();
        t->setText(QString::number(i % 9 + 1));
        t->setFontSize(0.4f * 100);
        label->setLocalScale(0.01f);
        // 70 units at a scale of 0.01 come to 0.7, the size of the disc.
        label->setSizeDelta(70, 70);
        d->AddComponent<Bob>()->phase = float(i) * 0.1f;
    }
    GameObject* canvas = rt.world().Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* title = canvas->CreateChild("Title");
    title->setRect({0.5f, 1}, {0, -80}, {1200, 120});
    title->AddComponent<Text>()->setText("Symbol Check");
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // A tick of zero length before the timed loop keeps the cost of the very first tick out of the
    // measurement.
    rt.loop().tick(0);
    for (auto _ : state) {
        rt.loop().tick(1.0 / 60);
        QPainter p(&frame);
        rt.renderTo(p, frame.size());
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel("update + render, 1920x1080 off screen");
}
BENCHMARK(BM_Frame200AnimatedObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks(argc, argv); }
