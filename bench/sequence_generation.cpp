// Cost of building each task's stimuli and of recycling a strip, per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "task_framework/sequences/crt_sequence.h"
#include "task_framework/sequences/dss_sequence.h"
#include "task_framework/sequences/seeded_random.h"
#include "task_framework/sequences/sequence_strip.h"
#include "task_framework/sequences/tbt_sequence.h"

namespace {

void BM_SeededRandomRaw(benchmark::State& state) {
    veska::SeededRandom r(12345);
    for (auto _ : state) benchmark::DoNotOptimize(r.NextRaw());
}
BENCHMARK(BM_SeededRandomRaw);

void BM_SeededRandomSeeding(benchmark::State& state) {
    int seed = 0;
    for (auto _ : state) {
        veska::SeededRandom r(++seed);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SeededRandomSeeding);

void BM_CRTSequence(benchmark::State& state) {
    int seed = 0;
    for (auto _ : state) {
        veska::CRTSequence s(++seed);
        benchmark::DoNotOptimize(s.sequence().data());
    }
}
BENCHMARK(BM_CRTSequence);

void BM_DSSSequence(benchmark::State& state) {
    int seed = 0;
    for (auto _ : state) {
        veska::DSSSequence s(1 + (seed++ % 39));
        benchmark::DoNotOptimize(s.caption());
    }
}
BENCHMARK(BM_DSSSequence);

// Reading a Symbol Check strip glyph by glyph, as a long game would.
void BM_GlyphReads(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        veska::TBTSequence s(7u);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(s.GetIndex(i));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GlyphReads)->Arg(80)->Arg(4000)->Arg(200000);

struct Piece {
    float x = 0;
    QString label;
};
class Strip : public veska::SequenceStrip<Piece> {
public:
    using SequenceStrip::SetupStrip;
    float objectX = 0;
    std::vector<std::unique_ptr<Piece>> made;

protected:
    Piece* MakePiece() override {
        made.push_back(std::make_unique<Piece>());
        return made.back().get();
    }
    void DiscardPiece(Piece*) override {}
    float PieceWorldX(const Piece* p) const override { return objectX + p->x; }
    void PlacePiece(Piece* p, float x, float) override { p->x = x; }
    void SetupNode(Piece* p, const QString& id) override { p->label = id; }
};

// One playing frame of a Code Breaker strip: check the bounds while the strip slides one spacing
// per digit (about one recycle per digit).
void BM_StripCheckBoundsPerFrame(benchmark::State& state) {
    veska::DSSSequence seq(1);
    Strip strip;
    strip.SetupStrip(&seq, 20, 2.22f, 0);
    float x = -10;
    for (auto _ : state) {
        x -= 2.22f / 60.0f;  // a 2 s slide at 60 frames per second, back to back
        strip.objectX = x;
        strip.CheckBounds();
    }
    benchmark::DoNotOptimize(strip.FirstIndex());
}
BENCHMARK(BM_StripCheckBoundsPerFrame);

}  // namespace

int main(int argc, char** argv) {
    engine::Debug::SetEcho(false);  // each Symbol Check strip logs its seed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
