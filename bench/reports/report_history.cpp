// The three exports over long histories (500, 3,000 and 10,000 generated sessions, each with five
// free-play games beside it): the full RTF report, its PDF summary and the full CSV, each with
// the peak memory it took and, for the report, the longest single step (the app runs steps
// against a per-frame budget, so the longest step bounds how far a frame can stretch).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <string>

#include "app/app_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "reports/clinical_summary.h"
#include "reports/csv_export.h"
#include "reports/email_report.h"
#include "reports/report_document.h"
#include "storage/test_data.h"

namespace {

struct History {
    QTemporaryDir home;
    std::unique_ptr<veska::MasterStorage> storage;
    explicit History(int sessions) {
        engine::Application::SetHome(home.path());
        engine::Random::InitState(500);
        storage = std::make_unique<veska::MasterStorage>(1);
        veska::DataStorageScript::Options o;
        o.sessions = sessions;
        veska::DataStorageScript::Generate(*storage, o);
        storage->userData.patientCode = QStringLiteral("BENCH-") + QString::number(sessions);
    }
};

History& historyOf(int sessions) {
    static std::map<int, std::unique_ptr<History>> made;
    auto& h = made[sessions];
    if (!h) {
        made.clear();  // one home on disk at a time
        auto& fresh = made[sessions];
        fresh = std::make_unique<History>(sessions);
        return *fresh;
    }
    return *h;
}

// Peak resident memory since the last reset, in MiB (Linux: VmHWM, reset through clear_refs).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct App {
    engine::Runtime rt;
    App() {
        engine::Debug::SetEcho(false);
        veska::AppManager::Ensure();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};
App& app() {
    static App a;
    return a;
}

// Builds the full report's text as the app does, step by step; the longest step in ms.
double BuildReport(veska::MasterStorage& ms, veska::SummaryCollector& collector, std::unique_ptr<veska::ReportBuilder>& out) {
    out = std::make_unique<veska::ReportBuilder>(ms, veska::ReportScope{true}, veska::PlatformTypes::Android);
    out->SetCollector(&collector);
    QElapsedTimer t;
    double longest = 0;
    for (bool more = true; more;) {
        t.start();
        more = out->Step();
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
    }
    return longest;
}

void BM_FullRtf(benchmark::State& state) {
    app();
    History& h = historyOf(int(state.range(0)));
    double longest = 0, peak = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        ResetPeak();
        veska::SummaryCollector collector;
        std::unique_ptr<veska::ReportBuilder> builder;
        longest = std::max(longest, BuildReport(*h.storage, collector, builder));
        const QImage picture = veska::ReportPicture(collector, {true}, veska::ReportChartTexts({true}));
        const QString rtf = veska::report::ToRtf(builder->text(), veska::EmailReport::PictureBytes(picture));
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.constData());
        peak = std::max(peak, PeakMiB());
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["peak_MiB"] = peak;
    state.SetLabel(std::to_string(bytes / 1024) + " KiB of RTF");
}

void BM_FullPdf(benchmark::State& state) {
    app();
    History& h = historyOf(int(state.range(0)));
    double longest = 0, peak = 0, textMs = 0;
    int pages = 0;
    qint64 bytes = 0;
    const QString path = h.home.filePath("summary.pdf");
    for (auto _ : state) {
        ResetPeak();
        QElapsedTimer whole;
        whole.start();
        veska::SummaryCollector collector;
        std::unique_ptr<veska::ReportBuilder> builder;
        longest = std::max(longest, BuildReport(*h.storage, collector, builder));
        textMs = whole.nsecsElapsed() / 1e6;
        veska::SummaryContext c = veska::EmailReport::ContextFor(h.storage->userData, {true}, *builder, veska::PlatformTypes::Android);
        veska::SummaryPdf pdf(*h.storage, c, collector, builder->text());
        QElapsedTimer t;
        t.start();
        if (!pdf.Begin(path)) state.SkipWithError("the PDF could not be started");
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
        std::vector<double> stepMs;
        for (bool more = true; more;) {
            t.start();
            more = pdf.Step();
            stepMs.push_back(t.nsecsElapsed() / 1e6);
            longest = std::max(longest, stepMs.back());
        }
        if (qEnvironmentVariableIsSet("VESKA_BENCH_STEPS"))
            for (size_t i = 0; i < stepMs.size(); ++i)
                if (stepMs[i] > 8) std::fprintf(stderr, "step %zu of %zu: %.2f ms\n", i, stepMs.size(), stepMs[i]);
        t.start();
        if (!pdf.Finish()) state.SkipWithError("the PDF could not be written");
        state.counters["finish_ms"] = t.nsecsElapsed() / 1e6;
        pages = pdf.pages();
        bytes = QFile(path).size();
        peak = std::max(peak, PeakMiB());
    }
    state.counters["text_ms"] = textMs;
    state.counters["longest_step_ms"] = longest;
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = peak;
    state.SetLabel(std::to_string(bytes / 1024) + " KiB of PDF (text and summary)");
}

void BM_FullCsv(benchmark::State& state) {
    app();
    History& h = historyOf(int(state.range(0)));
    double peak = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        ResetPeak();
        const QString text = veska::csv::Build(*h.storage, {true}, veska::PlatformTypes::Android);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
        peak = std::max(peak, PeakMiB());
    }
    state.counters["peak_MiB"] = peak;
    state.SetLabel(std::to_string(bytes / 1024) + " KiB of CSV");
}

// Grouped by history, so each home is generated once.
BENCHMARK(BM_FullRtf)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullPdf)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullCsv)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullRtf)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullPdf)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullCsv)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullRtf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullCsv)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);  // fonts and the PDF writer need the GUI side of Qt
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
