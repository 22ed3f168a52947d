// Saving and reading back one Spotter result of 40 trials: the work done at the end of every
// task (save) and by every results screen (load). Save includes the flush to the device.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "storage/crt_storage.h"

namespace {

veska::CRTStorage FortyTrials() {
    veska::CRTStorage r;
    r.TimeStarted = veska::DateTime::Now();
    for (int i = 0; i < 40; ++i) {
        veska::CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.ImperativeSignal = i % 2 ? veska::CRTTestArrowDirection::Right : veska::CRTTestArrowDirection::Left;
        t.Response = t.ImperativeSignal;
        t.ImperativeSignalPosition = i % 3 ? veska::CRTTestArrowDirection::Right : veska::CRTTestArrowDirection::Left;
        t.LatencyInMilisecs = 350 + (i * 37) % 200;
        t.InterStimulusIntervalFromPreviousToThisInMilisecs = 1000 + (i * 113) % 2000;
        r.Trials.push_back(t);
    }
    r.TimeCompleted = r.TimeStarted.AddMilliseconds(95000);
    return r;
}

void BM_SaveAndLoad40TrialRecord(benchmark::State& state) {
    engine::Debug::SetEcho(false);
    QTemporaryDir dir;
    const QString path = dir.path() + "/_adhoc_0.veska";
    veska::CRTStorage record = FortyTrials();
    for (auto _ : state) {
        record.Save(path);
        auto back = veska::AbstractStorage::Load<veska::CRTStorage>(path);
        benchmark::DoNotOptimize(back->StoredBestStreak);
    }
    state.SetLabel(std::to_string(record.FileBytes().size()) + " bytes");
}
BENCHMARK(BM_SaveAndLoad40TrialRecord)->Unit(benchmark::kMicrosecond);

// The same without the file system: building the bytes and decoding them.
void BM_EncodeAndDecode40TrialRecord(benchmark::State& state) {
    veska::CRTStorage record = FortyTrials();
    for (auto _ : state) {
        const QByteArray bytes = record.FileBytes();
        veska::CRTStorage back;
        back.LoadFileBytes(bytes);
        benchmark::DoNotOptimize(back.Trials.size());
    }
}
BENCHMARK(BM_EncodeAndDecode40TrialRecord)->Unit(benchmark::kMicrosecond);

void BM_Decode40TrialRecord(benchmark::State& state) {
    veska::CRTStorage record = FortyTrials();
    const QByteArray bytes = record.FileBytes();
    for (auto _ : state) {
        veska::CRTStorage back;
        back.LoadFileBytes(bytes);
        benchmark::DoNotOptimize(back.Trials.size());
    }
}
BENCHMARK(BM_Decode40TrialRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
