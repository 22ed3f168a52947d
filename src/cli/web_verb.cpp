// veska web body --part N: the exact JSON body the web backend would receive for part N of the
// newest stored session of the selected user (nothing is sent).
// veska web submit [--session N]: sends every part of the stored sessions the backend has not
// accepted yet (or of session N), oldest first, and prints one outcome per part.
#include <QElapsedTimer>
#include <exception>
#include <nlohmann/json.hpp>

#include "engine/http.h"
#include "engine/runtime.h"
#include "web/web_flow.h"

#include "cli/verbs.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "app/delivery_cause.h"
#include "web/kivra_data.h"
#include "web/web_submission.h"

namespace {

int runSubmit(const QStringList& args) {
    std::optional<int> only;
    if (!cli::SessionOption(args, &only)) return cli::Fail("--session needs a stored session's number");
    engine::Runtime rt;
    std::vector<std::shared_ptr<veska::SessionStorage>> sessions;
    std::unique_ptr<veska::DeliveryLock> lock;
    try {
        veska::MasterStorage& storage = veska::MasterStorage::Instance();
        if (!storage.HasUser()) return cli::Fail("no user is selected in this home");
        // Held until the end: a second sender would send the parts neither has noted yet.
        QString problem;
        lock = veska::DeliveryLock::TryTake(storage, &problem);
        if (!lock) {
            const auto cause = problem.isEmpty() ? veska::DeliveryCause::Of(veska::DeliveryCause::Kind::Busy)
                                                 : veska::DeliveryCause::Of(veska::DeliveryCause::Kind::NotNoted, problem);
            nlohmann::ordered_json out;
            out["state"] = problem.isEmpty() ? "BUSY" : "FAILED";
            out["message"] = cause.Describe().toStdString();
            out["sessions"] = nlohmann::ordered_json::array();
            cli::Out(QString::fromStdString(out.dump()));
            return 1;
        }
        const int total = storage.GetTotalSessionsCount();
        if (total > 0) sessions = storage.GetSessions(0, total);
    } catch (const std::exception& e) {
        return cli::Fail(QString("the stored sessions cannot be read: ") + e.what());
    }
    veska::WebSubmission* web = veska::WebSubmission::Instance();
    if (!web) return cli::Fail("the submission cannot start");

    nlohmann::ordered_json out, list = nlohmann::ordered_json::array();
    bool found = false, failed = false, sentAny = false;
    int waiting = 0, stuck = 0;
    QString notNoted;  // why an accepted part could not be noted: nothing more is sent then
    for (const auto& s : sessions) {
        if (!notNoted.isEmpty()) break;
        const int number = s->SessionFileId.value_or(QString()).toInt();
        if (only && *only != number) continue;
        found = true;
        const int accepted = veska::WebFlow::AcceptedParts(*s);
        if (accepted == 0x1f) continue;
        nlohmann::ordered_json session, parts = nlohmann::ordered_json::array();
        session["session"] = number;
        bool sessionFailed = false, sessionStuck = false;
        for (int part = 1; part <= 5; ++part) {
            if (!notNoted.isEmpty()) break;
            nlohmann::ordered_json p;
            const QString endpoint = "/api/game/" + QString::number(part);
            p["endpoint"] = endpoint.toStdString();
            if (accepted & (1 << (part - 1))) {
                p["outcome"] = "already sent";
                parts.push_back(p);
                continue;
            }
            int result = 0;  // 1 accepted, -1 refused
            try {
                web->Submit(veska::KivraData::Part(*s, part), [&result] { result = 1; }, [&result] { result = -1; });
            } catch (const std::exception& e) {
                p["outcome"] = "cannot be sent";
                p["reason"] = e.what();
                sessionStuck = true;
                parts.push_back(p);
                continue;
            }
            QElapsedTimer clock;
            clock.start();
            while (result == 0 && clock.elapsed() < 120000) {
                rt.loop().frameAt(double(clock.nsecsElapsed()) / 1e9);
                // Back to the frame as soon as anything arrives (see nimbo submit).
                int batches = 0;
                engine::Http::PumpUntil([&result, &batches] { return result != 0 || ++batches > 1; }, 1.0 / 60.0);
            }
            if (result == 1) {
                p["outcome"] = "sent";
                sentAny = true;
                QString problem;
                if (!veska::WebFlow::NoteAccepted(*s, part, &problem)) {
                    notNoted = veska::DeliveryCause::Of(veska::DeliveryCause::Kind::NotNoted, problem).Describe();
                    p["reason"] = notNoted.toStdString();
                    failed = sessionFailed = true;
                }
            } else {
                p["outcome"] = "failed";
                p["reason"] = web->LastCause(endpoint).Describe().toStdString();
                failed = sessionFailed = true;
            }
            parts.push_back(p);
        }
        waiting += sessionFailed ? 1 : 0;
        stuck += sessionStuck ? 1 : 0;
        session["parts"] = parts;
        list.push_back(session);
    }
    if (only && !found) return cli::Fail("no stored session " + QString::number(*only));
    if (list.empty()) {
        out["state"] = "NOTHING_WAITING";
        out["message"] = "no session is waiting to be sent: nothing was sent";
    } else {
        // A part whose stored result cannot become a request is said every time, apart from
        // what the backend refused; it never makes "nothing waiting".
        out["state"] = failed ? "FAILED" : stuck > 0 && list.size() == std::size_t(stuck) && !sentAny ? "CANNOT_BE_SENT" : "DONE";
        if (!notNoted.isEmpty()) out["message"] = notNoted.toStdString();
        else if (stuck > 0)
            out["message"] = QString("%1 session(s) hold a part that cannot be sent (see each part's reason): tell the study team")
                                 .arg(stuck)
                                 .toStdString();
    }
    out["sessions"] = list;
    out["waiting"] = waiting;
    out["cannot_be_sent"] = stuck;
    cli::Out(QString::fromStdString(out.dump()));
    return failed || stuck > 0 ? 1 : 0;
}

int runWeb(const QStringList& args) {
    const QStringList pos = cli::Positional(args, {"--part", "--session"});
    if (pos.value(0) == "submit" && pos.size() == 1) return runSubmit(args);
    if (pos.value(0) != "body" || pos.size() != 1) return cli::Fail("usage: web body --part N | web submit [--session N]");
    bool ok = false;
    const int part = cli::Option(args, "--part").value_or("").toInt(&ok);
    if (!ok || part < 1 || part > 5) return cli::Fail("--part needs 1 (questionnaire) to 5 (Trails)");
    try {
        veska::MasterStorage& storage = veska::MasterStorage::Instance();
        if (!storage.HasUser()) return cli::Fail("no user is selected in this home");
        const int total = storage.GetTotalSessionsCount();
        if (total == 0) return cli::Fail("no completed session is stored for the selected user");
        const auto sessions = storage.GetSessions(total - 1, 1);
        if (sessions.empty()) return cli::Fail("the newest session could not be read");
        cli::Out(veska::WebSubmission::RequestBody(veska::KivraData::Part(*sessions.front(), part)));
        return 0;
    } catch (const std::exception& e) {
        return cli::Fail(QString("cannot build part ") + QString::number(part) + ": " + e.what());
    }
}

const bool registered = cli::RegisterVerb(
    {"web", runWeb,
     "web body --part N                the JSON body of part N (1-5) of the newest session, as it would be sent\n"
     "web submit [--session N]         send every part the web backend has not accepted yet, oldest session first",
     true, {"--part", "--session"}});

}  // namespace
