// veska autoplay: a simulated participant plays a whole session (or one free-play game) through
// the real scenes on a fast-forwarded manual clock, then prints what it played and stored.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/localisation/language_fonts.h"
#include "cli/frame_report.h"
#include <cmath>
#include <set>

#include "app/app_manager.h"
#include "app/editions.h"
#include "autoplay/drivers.h"
#include "cli/verbs.h"
#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "engine/scene.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "engine/window.h"
#include "storage/abstract_storage.h"
#include "storage/record_types.h"
#include "storage/user_storage.h"
#include "web/inter_game_scene.h"
#include "web/web_flow.h"
#include "web/web_submission.h"

namespace {

using nlohmann::ordered_json;

// Plays one run in the installation's data folder and reports it as a single JSON object.
// runAutoplay checks the options first, then fixes the wall clock, lists the stored files, sets up
// the runtime and the participant, and opens the edition's entry scene. The participant then
// drives the scenes, either inside a real window or through its own Run loop. Afterwards the
// folder is listed again, and the files that were not there before are loaded for their metrics.
// The nimbo edition also shares a static plan with its drivers: it is filled before the run and
// read back after it.
std::set<QString> resultFiles() {
    std::set<QString> out;
    QDirIterator it(engine::Application::persistentDataPath(), {"*.veska"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out.insert(it.next());
    return out;
}

// Counts the stored session files by their folder. The count moves the start date of the next run,
// so runs repeated in one home fall on successive days.
int completedSessions() {
    int n = 0;
    for (const QString& f : resultFiles())
        if (f.contains("/Sessions/")) ++n;
    return n;
}

// The record type of a stored file, from the folder it lies in.
QString typeOf(const QString& path) {
    // Only the name of the direct parent folder counts. A file in a folder not named here gives an
    // empty string, which the caller takes as a file to list without reading its metrics.
    const QString dir = QFileInfo(path).dir().dirName();
    if (dir == "CRT") return "CRTStorage";
    if (dir == "NBACK") return "NBackStorage";
    if (dir == "DSST") return "DSSTStorage";
    if (dir == "TMT") return "TMTStorage";
    if (dir == "QUESTIONAIRE") return "QuestionaireStorage";
    if (dir == "Sessions") return "SessionStorage";
    return {};
}

int runAutoplay(const QStringList& args) {
    using namespace veska::autoplay;
    const QString profileName = cli::Option(args, "--profile").value_or("typical");
    // Every frame is drawn off screen at this size, so its figures count the render too.
    const std::optional<QSize> size = cli::SizeOption(args);
    if (!size) return 1;
    const auto profile = Profile::Named(profileName);
    if (!profile) return cli::Fail("unknown profile '" + profileName + "' (typical, fast, slow, erratic, idle)");
    bool ok = true;
    const quint64 seed = cli::Option(args, "--seed").value_or("1").toULongLong(&ok);
    if (!ok) return cli::Fail("--seed needs a whole number");
    const QString inputName = cli::Option(args, "--input").value_or("touch");
    InputKind input = InputKind::Touch;
    if (inputName == "mouse") input = InputKind::Mouse;
    else if (inputName == "keyboard") input = InputKind::Keyboard;
    else if (inputName != "touch") return cli::Fail("--input needs touch, mouse or keyboard");
    const QString freePlay = cli::Option(args, "--free-play").value_or("");
    const QStringList tasks{"CRT", "NBack", "DSST", "TMT", "Questionnaire"};
    if (!freePlay.isEmpty() && !tasks.contains(freePlay))
        return cli::Fail("--free-play needs CRT, NBack, DSST, TMT or Questionnaire");
    const QString patient = cli::Option(args, "--patient").value_or("AUTOPLAY");
    if (patient.trimmed().isEmpty()) return cli::Fail("--patient needs a patient code");
    const bool realtime = cli::Flag(args, "--realtime");
    // Playing as an existing user (a generated history, say): the menus pick it from the list.
    std::optional<int> existingUser;
    if (const auto u = cli::Option(args, "--user")) {
        bool okUser = false;
        const int id = u->toInt(&okUser);
        if (!okUser || id < 0) return cli::Fail("--user needs a user id (a whole number from 0)");
        const QString folder = engine::Application::persistentDataPath() + "/" + QString::number(id);
        if (!QFileInfo(folder).isDir()) return cli::Fail("no user " + QString::number(id) + " in this home");
        std::vector<int> ids;
        for (int i = 0; engine::PlayerPrefs::HasKey("UserIds" + QString::number(i)); ++i)
            ids.push_back(engine::PlayerPrefs::GetInt("UserIds" + QString::number(i)));
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            engine::PlayerPrefs::SetInt("UserIds" + QString::number(int(ids.size())), id);
        const QString key = "User" + QString::number(id);
        if (!engine::PlayerPrefs::HasKey(key)) {
            veska::UserStorage details;
            try {
                details.Load(folder + "/userdata.veska");
            } catch (const std::exception&) {
            }
            engine::PlayerPrefs::SetString(key, details.patientCode.value_or(patient));
        }
        engine::PlayerPrefs::SetInt("AcceptedT&Cs", 1);
        engine::PlayerPrefs::Save();
        existingUser = id;
    }
    const QString edition = veska::CurrentEdition();
    const bool webEdition = edition == "web" || edition == "kivra";
    const std::optional<QString> webServer = cli::Option(args, "--web-server");
    if (webEdition && !freePlay.isEmpty()) return cli::Fail("the " + edition + " edition has no free play");
    if (!webEdition && webServer) return cli::Fail("--web-server needs --edition web or kivra");
    const bool nimboEdition = edition == "nimbo";
    const std::optional<QString> nimboServer = cli::Option(args, "--nimbo-server");
    const std::optional<QString> nimboToken = cli::Option(args, "--nimbo-token");
    const std::optional<QString> nimboQR = cli::Option(args, "--nimbo-qr-image");
    if (!nimboEdition && (nimboServer || nimboToken || nimboQR)) return cli::Fail("--nimbo-server, --nimbo-token and --nimbo-qr-image need --edition nimbo");
    veska::autoplay::NimboAutoplay nimboPlan;
    if (nimboEdition) {
        if (!freePlay.isEmpty()) return cli::Fail("the nimbo edition has no free play");
        if (bool(nimboServer) != bool(nimboToken) || (nimboServer && nimboQR))
            return cli::Fail("the nimbo edition enrols with --nimbo-server URL --nimbo-token T, or with --nimbo-qr-image FILE");
        if (nimboQR && !QFileInfo(*nimboQR).isReadable()) return cli::Fail("cannot read the picture " + *nimboQR);
        nimboPlan.server = nimboServer.value_or(QString());
        nimboPlan.token = nimboToken.value_or(QString());
        nimboPlan.qrPicture = nimboQR ? QFileInfo(*nimboQR).absoluteFilePath() : QString();
    }
    if (webServer) {
        const QUrl url(*webServer, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
            return cli::Fail("--web-server needs an http or https address");
    }

    // Everything the app draws at random comes from the seed, and the wall clock is fixed, so
    // the same seed and profile store the same results.
    {
        // A fixed start that moves on with the app's own (fast-forwarded) clock.
        const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0)).addDays(completedSessions());
        engine::WallClock::SetSource([start] { return start.addMSecs(qint64(engine::Time::realtimeSinceStartup * 1000.0)); });
    }
    const std::set<QString> before = resultFiles();

    veska::WarmLanguageFonts();
    engine::Runtime rt;
    engine::Runtime::SetWindowSize(*size);
    RegisterDrivers();
    Participant participant(rt, *profile, seed, input, patient);
    if (!realtime) participant.renderSize = *size;
    participant.existingUser = existingUser;
    participant.nimbo() = nimboPlan;
    if (!freePlay.isEmpty()) participant.PlanFreePlay(freePlay);
    if (edition != "clinic" && !Participant::drivers().count(veska::EntrySceneFor(edition)))
        return cli::Fail("autoplay cannot play the " + edition + " edition: nothing plays its entry scene " +
                         veska::EntrySceneFor(edition) + " yet");
    if (edition != "clinic") {
        engine::SceneManager::LoadSceneNow(veska::EntrySceneFor(edition));
        // This run's backend, ahead of the settings file.
        if (webServer)
            if (veska::WebSubmission* web = veska::WebSubmission::Instance()) web->defaultSubmitURL = *webServer;
    } else {
        rt.world().Create("AppEntry")->AddComponent<veska::AppEntry>();
    }

    bool finished = false;
    if (realtime) {
        engine::GameWindow window(rt);
        window.setWindowTitle("VESKA-it autoplay");
        window.resize(1280, 720);
        window.beforeFrame = [&] {
            participant.Step();
            if (participant.finished()) QApplication::quit();
        };
        window.show();
        window.start();
        QApplication::exec();
        finished = participant.finished();
    } else {
        finished = participant.Run(4 * 3600);
    }
    if (participant.gaveUp()) finished = false;
    // A platform session is finished once the submit screen has finished with it.
    if (nimboEdition && !participant.nimbo().submitted) finished = false;
    // ... and has seen every part accepted.
    if (nimboEdition && !participant.nimbo().allAccepted) finished = false;

    ordered_json out;
    out["profile"] = profileName.toStdString();
    out["seed"] = seed;
    out["input"] = inputName.toStdString();
    out["plan"] = freePlay.isEmpty() ? "session" : ("free-play " + freePlay).toStdString();
    out["completed"] = finished;
    if (!finished) out["failure"] = participant.failure().toStdString();
    ordered_json scenes = ordered_json::array();
    for (const QString& s : participant.scenes()) scenes.push_back(s.toStdString());
    out["scenes"] = scenes;
    ordered_json results = ordered_json::object();
    ordered_json files = ordered_json::array();
    for (const QString& f : resultFiles()) {
        if (before.count(f)) continue;
        files.push_back(f.toStdString());
        const QString type = typeOf(f);
        if (type.isEmpty() || type == "SessionStorage") continue;
        try {
            const veska::RecordType* rtype = veska::FindRecordType(type);
            if (!rtype) continue;
            std::unique_ptr<veska::AbstractStorage> record = rtype->create();
            record->Load(f);
            ordered_json entry;
            entry["saved"] = true;
            entry["file"] = f.toStdString();
            if (auto m = veska::RecordMetrics(*record)) entry["metrics"] = *m;
            results[type.toStdString()] = entry;
        } catch (const std::exception& e) {
            results[type.toStdString()] = {{"file", f.toStdString()}, {"error", e.what()}};
        }
    }
    // What the participant was told could not be stored.
    bool allSaved = true;
    if (veska::AppManager* app = veska::AppManager::Instance()) {
        for (const auto& u : app->unsavedResults) {
            allSaved = false;
            results[u.type.toStdString()] = {{"saved", false}, {"message", u.message.toStdString()}};
        }
    }
    out["results"] = results;
    if (webEdition) {
        // What the backend made of each part (null: no answer yet).
        // What the backend accepted is what the session's delivery file holds (an answer that
        // came after the scene gave up counts); a part it did not accept fails the run.
        ordered_json sent = ordered_json::object();
        const char* parts[] = {"Questionnaire", "CRT", "NBack", "DSST", "TMT"};
        const auto session = veska::WebFlow::Session();
        const int accepted = session ? veska::WebFlow::AcceptedParts(*session) : 0;
        for (int part = 1; part <= 5; ++part) {
            QString o = veska::InterGameScene::OutcomeOf(part);
            if (accepted & (1 << (part - 1))) o = veska::InterGameScene::dataSent;
            sent[parts[part - 1]] = o.isNull() ? ordered_json(nullptr) : ordered_json(o.toStdString());
            if (o != veska::InterGameScene::dataSent) {
                finished = false;
                if (!out.contains("failure") || out["failure"].get<std::string>().empty()) {
                    const QString cause = veska::InterGameScene::CauseOf(part);
                    out["failure"] = ("the backend did not accept " + QString(parts[part - 1]) + (cause.isEmpty() ? QString() : ": " + cause)).toStdString();
                }
            }
        }
        out["completed"] = finished;
        out["submissions"] = sent;
    }
    if (nimboEdition) {
        // What the submit screen showed at the end.
        const auto& plan = participant.nimbo();
        ordered_json sub;
        sub["finished"] = plan.submitted;
        sub["status"] = plan.submitStatus.isEmpty() ? ordered_json(nullptr) : ordered_json(plan.submitStatus.toStdString());
        sub["retries"] = plan.retries;
        out["submission"] = sub;
    }
    out["files"] = files;
    out["frames"] = cli::FrameReport(participant.frames());
    cli::Out(QString::fromStdString(out.dump(2)));
    return finished && allSaved ? 0 : 1;
}

const bool registered = cli::RegisterVerb(
    {"autoplay", runAutoplay,
     "autoplay [--free-play CRT|NBack|DSST|TMT|Questionnaire] [--profile typical|fast|slow|erratic|idle]\n"
     "         [--seed S] [--input touch|mouse|keyboard] [--patient CODE] [--user ID] [--realtime]\n"
     "         [--size WxH]          (each frame drawn off screen at this size, default 1920x1080)\n"
     "         [--web-server URL]   (--edition web|kivra: the session of that edition, sent to URL)\n"
     "         [--nimbo-server URL --nimbo-token T | --nimbo-qr-image FILE]\n"
     "                              (--edition nimbo: enrol, play the session, watch its submission)\n"
     "    a simulated participant plays a session (or one free-play game) through the real scenes;\n"
     "    per scene, \"frames\" gives the frames run and their work (update and render): max_ms, p99_ms\n"
     "    (wall time), max_cpu_ms, p99_cpu_ms (the process's CPU time)",
     true,
     {"--free-play", "--profile", "--seed", "--input", "--patient", "--user", "--size", "--web-server", "--nimbo-server",
       "--nimbo-token", "--nimbo-qr-image"},
     {"--realtime"}});

}  // namespace
