// Reading a long history back: 3000 stored Spotter games of one user (40 trials each), as the
// results screen's comparisons and the graphs do through GetGameData.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "storage/master_storage.h"
#include "spotter_history.h"

namespace {

constexpr int kGames = 3000;

struct History {
    QTemporaryDir home;
    std::unique_ptr<veska::MasterStorage> storage;
    History() {
        engine::Debug::SetEcho(false);
        engine::Application::SetHome(home.path());
        storage = std::make_unique<veska::MasterStorage>(1);
        bench_support::StoreSpotterHistory(*storage, kGames);
    }
};

History& history() {
    static History h;
    return h;
}

void BM_GetGameDataBoth3000(benchmark::State& state) {
    veska::MasterStorage& ms = *history().storage;
    const int n = ms.GetGameDataCount<veska::CRTStorage>(veska::RetrievalId::Both);
    for (auto _ : state) {
        auto games = ms.GetGameData<veska::CRTStorage>(0, n, veska::RetrievalId::Both);
        benchmark::DoNotOptimize(games.back()->StoredBestStreak);
    }
    state.SetLabel(std::to_string(n) + " games");
}
BENCHMARK(BM_GetGameDataBoth3000)->Unit(benchmark::kMillisecond);

// The results screen's own record in free play: only the newest game is decoded.
void BM_NewestAdhocOf3000(benchmark::State& state) {
    veska::MasterStorage& ms = *history().storage;
    for (auto _ : state) {
        const int n = ms.GetGameDataCount<veska::CRTStorage>(veska::RetrievalId::Adhoc);
        auto games = ms.GetGameData<veska::CRTStorage>(n - 1, 1, veska::RetrievalId::Adhoc);
        benchmark::DoNotOptimize(games.front()->StoredBestStreak);
    }
}
BENCHMARK(BM_NewestAdhocOf3000)->Unit(benchmark::kMillisecond);

void BM_CountBoth3000(benchmark::State& state) {
    veska::MasterStorage& ms = *history().storage;
    for (auto _ : state) benchmark::DoNotOptimize(ms.GetGameDataCount<veska::CRTStorage>(veska::RetrievalId::Both));
}
BENCHMARK(BM_CountBoth3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
