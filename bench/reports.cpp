// The exports over a long history: the full CSV of 500 generated sessions (each with five
// free-play games beside it), as the full export button writes it; the full e-mailed report over
// 200 sessions, with the longest single step (the app does one step per frame).
#include <QLocale>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "reports/csv_export.h"
#include "reports/report_document.h"
#include "storage/test_data.h"

namespace {

// Measures two exports over generated histories: the CSV text built in a single call, and the
// report built step by step and then turned into RTF. Each benchmark fetches its History before
// its timed loop; that object is built on first use and kept until the process ends, so generation
// is not timed. Building a History also changes the engine's home directory, which is shared by
// the whole process, so the report benchmark sets its own home again before it starts.
struct History {
    // Declared before storage, so it is destroyed after it and the directory outlives the storage
    // object.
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
    // Built on the first call, so a run that filters out the CSV benchmark does not pay for 500
    // sessions.
    static History h(500);
    return h;
}
History& history200() {
    static History h(200);
    return h;
}

void BM_FullCsv500Sessions(benchmark::State& state) {
    // Fixes the default locale, so text formatted through a default QLocale does not vary with the
    // machine's settings.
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

void BM_FullReport200Sessions(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    History& h = history200();
    engine::Application::SetHome(h.home.path());
    double longestStepMs = 0, rtfMs = 0;
    int steps = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        veska::ReportBuilder builder(*h.storage, {true}, veska::PlatformTypes::Android);
        QElapsedTimer t;
        // Reset for each report, so the counter shows the steps of one report, while the two
        // maxima run over all iterations.
        steps = 0;
        for (bool more = true; more;) {
            t.start();
            // Step returns false on the call that finishes the report, and that call is timed and
            // counted too.
            more = builder.Step();
            longestStepMs = std::max(longestStepMs, t.nsecsElapsed() / 1e6);
            ++steps;
        }
        t.start();
        const QString rtf = veska::report::ToRtf(builder.text(), QByteArray(60000, '\x42'));
        rtfMs = std::max(rtfMs, t.nsecsElapsed() / 1e6);
        // size() counts UTF-16 units, which equals bytes for plain ASCII text; the label's
        // division by 1024 rounds down.
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.constData());
    }
    state.counters["steps"] = steps;
    state.counters["longest_step_ms"] = longestStepMs;
    state.counters["to_rtf_ms"] = rtfMs;
    state.SetLabel(std::to_string(bytes / 1024) + " KiB of RTF");
}
BENCHMARK(BM_FullReport200Sessions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
