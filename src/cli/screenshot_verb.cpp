// veska screenshot --scene NAME [--screen S [--open-after N]] [--lang L] [--frames N] [--size WxH] [--seed S] [--frame-report] --out F.png
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "app/ui/menu_screen.h"
#include "cli/frame_report.h"
#include "cli/verbs.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "task_framework/sequences/sequence_seeds.h"

namespace {

int runScreenshot(const QStringList& args) {
    const auto scene = cli::Option(args, "--scene");
    const auto out = cli::Option(args, "--out");
    if (!scene || scene->isEmpty()) return cli::Fail("screenshot needs --scene NAME");
    if (!out || out->isEmpty()) return cli::Fail("screenshot needs --out FILE.png");
    // One second of frames by default: the screen as a person sees it, after it has faded in (the
    // first frame shows the background alone).
    int frames = 60;
    if (auto f = cli::Option(args, "--frames")) {
        bool ok = false;
        frames = f->toInt(&ok);
        if (!ok || frames < 1 || frames > 100000) return cli::Fail("--frames needs a whole number of frames, at least 1");
    }
    // Frames the scene runs before the screen opens (a tap comes a while after the first frame).
    int openAfter = 0;
    if (auto f = cli::Option(args, "--open-after")) {
        bool ok = false;
        openAfter = f->toInt(&ok);
        if (!ok || openAfter < 0 || openAfter > 100000) return cli::Fail("--open-after needs a whole number of frames");
        if (!cli::Option(args, "--screen")) return cli::Fail("--open-after needs --screen");
    }
    const std::optional<QSize> sizeOption = cli::SizeOption(args);
    if (!sizeOption) return 1;
    const QSize size = *sizeOption;
    // With a frame report every frame is drawn as the app would draw it, and each frame's work
    // (the scene's loading and the screen's opening included) is timed.
    const bool report = cli::Flag(args, "--frame-report");
    std::map<QString, engine::FrameFigures> figures;
    QElapsedTimer work;
    QString workScene;
    // The process's CPU time too: on a loaded machine it tells the frame's own work. It is read
    // within the wall time's span, so on one core it never exceeds it.
    std::int64_t workCpu = 0;
    const auto beginFrame = [&] {
        workScene = engine::SceneManager::activeSceneName();
        work.start();
        workCpu = engine::ProcessCpuNs();
    };
    const auto endFrame = [&](engine::Runtime& rt) {
        if (!report) return;
        (void)rt.renderFrame(size);
        const double cpu = double(engine::ProcessCpuNs() - workCpu) / 1e6;
        const double ms = double(work.nsecsElapsed()) / 1e6;
        figures[workScene.isEmpty() ? engine::SceneManager::activeSceneName() : workScene].add(ms, cpu);
        // Every frame's work on stderr, for looking into one opening.
        if (qEnvironmentVariableIsSet("VESKA_FRAME_TRACE")) std::fprintf(stderr, "frame %.2f ms cpu %.2f ms\n", ms, cpu);
    };
    int tab = -1;
    if (auto t = cli::Option(args, "--tab")) {
        bool ok = false;
        tab = t->toInt(&ok);
        if (!ok || tab < 0) return cli::Fail("--tab needs a tab number, from 0");
        if (!cli::Option(args, "--screen")) return cli::Fail("--tab needs --screen");
    }
    if (auto l = cli::Option(args, "--lang")) veska::SetLanguageOverride(*l);
    // A fixed seed draws the same stimuli and layouts every run, so two builds' pictures compare.
    if (auto s = cli::Option(args, "--seed")) {
        bool ok = false;
        const quint64 seed = s->toULongLong(&ok);
        if (!ok) return cli::Fail("--seed needs a whole number");
        engine::Random::InitState(seed);
        auto seeds = std::make_shared<std::mt19937_64>(seed);
        veska::SetUnpredictableSeedSource([seeds] { return std::uint32_t((*seeds)()); });
    }
    if (!engine::SceneManager::IsRegistered(*scene)) {
        QStringList names;
        for (const QString& n : engine::SceneManager::Names()) names << n;
        return cli::Fail("no scene named '" + *scene + "' (one of " + names.join(", ") + ")");
    }
    if (QFileInfo(*out).isDir()) return cli::Fail(*out + " is a folder; give --out a file name");

    // As the app starts: the fonts are warmed before the first frame.
    veska::WarmLanguageFonts();
    engine::Runtime rt;
    engine::Runtime::SetWindowSize(size);
    // And the app manager, with its strings, is there before the first frame.
    veska::AppManager::Ensure();
    work.start();
    workCpu = engine::ProcessCpuNs();
    if (!engine::SceneManager::LoadSceneNow(*scene)) return cli::Fail("scene '" + *scene + "' could not be loaded");
    rt.loop().tick(0);
    endFrame(rt);
    const auto nextFrame = [&] {
        rt.loop().tick(1.0 / 60.0);
        endFrame(rt);
        beginFrame();
    };
    // The screen opens in the next frame, as after a tap (or --open-after frames later).
    beginFrame();
    for (int i = 0; i < openAfter; ++i) nextFrame();
    if (auto screen = cli::Option(args, "--screen")) {
        if (report && qEnvironmentVariableIsSet("VESKA_FRAME_TRACE")) std::fprintf(stderr, "open %s\n", qPrintable(*screen));
        if (!veska::SelectScreen(*screen)) return cli::Fail("scene '" + *scene + "' has no screen '" + *screen + "'");
    }
    if (tab >= 0) {
        // After the screen's own first-tab reset (a tenth of a second after it is shown).
        for (int i = 0; i < 12; ++i) nextFrame();
        veska::MenuScreenAnimController* s = veska::MenuManager::FindScreen(*cli::Option(args, "--screen"));
        auto* panel = s ? s->gameObject()->GetComponentInChildren<veska::TabbedPanelController>(true) : nullptr;
        if (!panel || tab >= int(panel->toggles.size())) return cli::Fail("the screen has no tab " + QString::number(tab));
        panel->Reset(tab);
    }
    for (int i = 1; i < frames; ++i) nextFrame();
    // With frames drawn one after another the picture is the last of them, as the window shows it.
    const QImage img = report ? rt.renderFrame(size) : rt.render(size);
    if (!img.save(*out, "PNG")) return cli::Fail("could not write " + *out);
    if (!report) {
        cli::Out(*out);
        return 0;
    }
    nlohmann::ordered_json json;
    json["out"] = out->toStdString();
    json["frames"] = cli::FrameReport(figures);
    cli::Out(QString::fromStdString(json.dump(2)));
    return 0;
}

const bool registered = cli::RegisterVerb(
    {"screenshot", runScreenshot,
     "screenshot --scene NAME [--screen S [--tab N] [--open-after N]] [--lang L] [--frames N] [--size WxH] [--seed S]\n"
     "           [--frame-report] --out F.png\n"
     "    render a scene off screen after N frames (default 60, one second; 1920x1080); --tab shows tab N\n"
     "    of the screen; --open-after runs the scene N frames before the screen opens; --seed S draws the\n"
     "    same stimuli every run; --frame-report draws every frame and prints, per scene, the frames run\n"
     "    and their work (the first frame included) as JSON: count, max_ms, p99_ms (wall time), max_cpu_ms,\n"
     "    p99_cpu_ms (the process's CPU time)",
     true,
     {"--scene", "--screen", "--tab", "--open-after", "--lang", "--frames", "--size", "--seed", "--out"},
     {"--frame-report"}});

}  // namespace
