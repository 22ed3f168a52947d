// The exports over a long history: the full CSV of 500 generated sessions (each with five
// free-play games beside it), as the full export button writes it.
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "reports/csv_export.h"
#include "storage/test_data.h"

namespace {

struct History {
    QTemporaryDir home;
    std::unique_ptr<veska::MasterStorage> storage;
    explicit History(int sessions) {
        engine::Debug::SetEcho(false);
        engine::Application::SetHome(home.path());
        engine::Random::InitState(500);
        storage = std::make_unique<veska::MasterStorage>(1);
        veska::DataStorageScript::Options o;
        o.sessions = sessions;
        veska::DataStorageScript::Generate(*storage, o);
        storage->userData.patientCode = QStringLiteral("BENCH-500");
        storage->userData.notes = QStringLiteral("Notes, with a comma");
    }
};

History& history500() {
    static History h(500);
    return h;
}

void BM_FullCsv500Sessions(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    veska::MasterStorage& ms = *history500().storage;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QString text = veska::csv::Build(ms, {true}, veska::PlatformTypes::Android);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetLabel(std::to_string(ms.GetGameDataCount<veska::CRTStorage>(veska::RetrievalId::Both)) +
                   " Spotter results, " + std::to_string(bytes / 1024) + " KiB");
}
BENCHMARK(BM_FullCsv500Sessions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
