// The e-mailed report as the app makes it, at 60 frames a second: the menu scene on the history
// screen, the report button, then frames until the RTF and its PDF summary are handed over. Prints
// how long the report took, how many frames it spanned and the most work any frame did (the
// summary is painted on a thread of its own; the text is built against the per-frame budget).
//   build/release/bench/bench_report_in_app [--sessions N ...]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_manager.h"
#include "app/menu/menu_manager.h"
#include "engine/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "reports/email_composer.h"
#include "reports/email_report.h"
#include "reports/report_generator.h"
#include "scenes/all_scenes.h"
#include "storage/test_data.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::Debug::SetEcho(false);
    engine::Audio::SetBackend(engine::AudioBackend::Silent);
    veska::RegisterAllScenes();
    std::vector<int> sizes;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--sessions") sizes.push_back(QString(argv[i + 1]).toInt());
    if (sizes.empty()) sizes = {500, 3000};
    auto mail = std::make_shared<veska::RecordingEmailComposer>();
    veska::EmailComposer::SetCurrent(mail);
    std::printf("%-9s %12s %8s %18s %10s\n", "sessions", "ready s", "frames", "most work/frame ms", "PDF pages");
    for (int sessions : sizes) {
        QTemporaryDir home;
        engine::Application::SetHome(home.path());
        engine::PlayerPrefs::Reload();
        engine::PlayerPrefs::SetInt("AcceptedT&Cs", 1);
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        engine::Random::InitState(500);
        {
            veska::MasterStorage generated(1);
            veska::DataStorageScript::Options o;
            o.sessions = sessions;
            veska::DataStorageScript::Generate(generated, o);
        }
        veska::MasterStorage& ms = veska::MasterStorage::NewInstance();
        ms.userData.patientCode = QStringLiteral("BENCH-") + QString::number(sessions);
        ms.userData.physicianEmail = QStringLiteral("doc@clinic.example");
        ms.SaveUserData();
        engine::Runtime rt;
        engine::Runtime::SetScreenSize(1920, 1080);
        veska::AppManager::Ensure();
        engine::SceneManager::LoadSceneNow("MenuScene");
        rt.loop().advance(0.5, 1.0 / 60);
        veska::MenuManager::ShowScreen("HistoryScreen");
        rt.loop().advance(0.5, 1.0 / 60);
        veska::ReportGenerator* g = veska::ReportGenerator::Instance();
        if (!g || !g->emailReport) return 1;
        mail->messages.clear();
        QElapsedTimer whole, frame;
        whole.start();
        g->CreateAndSendReport(true);
        double most = 0;
        int frames = 0;
        while (g->emailReport->IsRunning() && whole.elapsed() < 600000) {
            frame.start();
            rt.loop().tick(1.0 / 60.0);
            const double work = double(frame.nsecsElapsed()) / 1e6;
            most = std::max(most, work);
            if (work > 1000.0 / 60.0 && qEnvironmentVariableIsSet("VESKA_BENCH_STEPS"))
                std::fprintf(stderr, "frame %d: %.1f ms (report %d/%d)\n", frames, work, g->emailReport->done(),
                             g->emailReport->total());
            ++frames;
            // The rest of the frame is the display's: the summary's thread goes on meanwhile.
            if (work < 1000.0 / 60.0) QThread::usleep((unsigned long)((1000.0 / 60.0 - work) * 1000));
        }
        const double ready = double(whole.nsecsElapsed()) / 1e9;
        const bool sent = mail->messages.size() == 1 && mail->messages[0].moreAttachments.size() == 1;
        std::printf("%-9d %12.2f %8d %18.2f %10s\n", sessions, ready, frames, most, sent ? "sent" : "NOT SENT");
    }
    return 0;
}
