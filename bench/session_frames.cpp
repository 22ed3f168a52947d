// Frame budget: a simulated participant plays a whole session off screen at 1920×1080; every
// frame's work (update + render) is timed and reported per scene as median, 99th percentile and
// maximum, with the peak memory of the process. Run it pinned to one core:
//   taskset -c 0 build/release/bench/bench_session_frames [--profile typical] [--seed 1]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>

#include "app/app_manager.h"
#include "autoplay/drivers.h"
#include "scenes/all_scenes.h"
#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString profile = "typical";
    quint64 seed = 1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--profile") profile = argv[i + 1];
        if (QString(argv[i]) == "--seed") seed = QString(argv[i + 1]).toULongLong();
    }
    QTemporaryDir home;
    engine::Application::SetHome(home.path());
    veska::RegisterAllScenes();
    {
        // A fixed start that moves on with the app's own (fast-forwarded) clock.
        const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
        engine::WallClock::SetSource([start] { return start.addMSecs(qint64(engine::Time::realtimeSinceStartup * 1000.0)); });
    }

    engine::Runtime rt;
    engine::Runtime::SetScreenSize(1920, 1080);
    veska::autoplay::RegisterDrivers();
    veska::autoplay::Participant p(rt, *veska::autoplay::Profile::Named(profile), seed,
                                   veska::autoplay::InputKind::Touch, "BENCH");
    rt.world().Create("AppEntry")->AddComponent<veska::AppEntry>();

    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::map<QString, std::vector<double>> work;  // ms per frame, by scene
    std::vector<QString> order;
    QElapsedTimer t;
    const double limit = 3 * 3600;
    while (!p.finished() && engine::Time::realtimeSinceStartup < limit) {
        p.Step();
        t.start();
        rt.loop().tick(1.0 / 60.0);
        QPainter painter(&frame);
        rt.renderTo(painter, frame.size());
        painter.end();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const QString scene = engine::SceneManager::activeSceneName();
        if (!work.count(scene)) order.push_back(scene);
        work[scene].push_back(ms);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("session %s (profile %s, seed %llu), %s\n", p.finished() ? "completed" : "NOT completed",
                profile.toUtf8().constData(), static_cast<unsigned long long>(seed),
                p.finished() ? "" : p.failure().toUtf8().constData());
    std::printf("%-20s %8s %10s %10s %10s\n", "scene", "frames", "median ms", "p99 ms", "max ms");
    for (const QString& s : order) {
        auto v = work[s];
        std::sort(v.begin(), v.end());
        const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
        std::printf("%-20s %8zu %10.3f %10.3f %10.3f\n", s.toUtf8().constData(), v.size(), at(0.5), at(0.99), v.back());
    }
    int over50 = 0;
    for (const auto& [scene, v] : work) over50 += int(std::count_if(v.begin(), v.end(), [](double ms) { return ms > 50; }));
    std::printf("frames over 50 ms: %d\n", over50);
    std::printf("peak memory: %.1f MiB\n", double(ru.ru_maxrss) / 1024.0);
    return p.finished() ? 0 : 1;
}
