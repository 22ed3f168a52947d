// veska nimbo: enrolment with the research platform, submission of the newest stored session
// and the request body of one of its parts, against the settings and preferences of --home.
#include <QElapsedTimer>
#include <algorithm>
#include <QImage>
#include <nlohmann/json.hpp>

#include "cli/verbs.h"
#include "engine/core/prefs.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/nimbo_session_submission.h"
#include "platform_link/nimbo_submission_handler.h"
#include "platform_link/qr_image.h"
#include "storage/master_storage.h"

namespace {

using nlohmann::ordered_json;
using veska::NimboPart;
using veska::NimboPartPrefs;
using veska::NimboRegistrationHandler;
using veska::NimboSubmissionHandler;

const char* kUsage =
    "usage: veska nimbo register (--server URL --token T | --qr TEXT | --qr-image FILE)\n"
    "       veska nimbo submit [--user ID] [--session N]\n"
    "       veska nimbo body --topic NAME [--user ID]";

// Runs frames on the real clock until `done` holds. Every request has a time limit, so the
// flows always end; the bound only guards against a flow that never reports.
bool drive(engine::Runtime& rt, const std::function<bool()>& done, double maxSeconds = 900) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > qint64(maxSeconds * 1000)) return false;
        rt.loop().frameAt(double(clock.nsecsElapsed()) / 1e9);
        if (done()) break;
        // Back to the frame as soon as anything arrives: an answer is acted on (a rotated token
        // journalled, an accepted part noted) at once, not a frame later; a kill in between
        // costs more the longer it is.
        int batches = 0;
        engine::Http::PumpUntil([&] { return done() || ++batches > 1; }, 1.0 / 60.0);
    }
    return true;
}

void print(const ordered_json& j) { cli::Out(QString::fromStdString(j.dump())); }

int runRegister(const QStringList& args) {
    const auto server = cli::Option(args, "--server");
    const auto token = cli::Option(args, "--token");
    const auto qr = cli::Option(args, "--qr");
    const auto qrImage = cli::Option(args, "--qr-image");
    const int forms = int(bool(server || token)) + int(bool(qr)) + int(bool(qrImage));
    if (forms != 1 || bool(server) != bool(token)) return cli::Fail(kUsage);

    QString qrText;
    if (qrImage) {
        const QImage picture(*qrImage);
        if (picture.isNull()) return cli::Fail("cannot read the picture " + *qrImage);
        const auto text = veska::ReadQRText(picture);
        // A picture without a readable code is an unreadable QR text, like the scanner reports it.
        qrText = text.value_or(QString());
    } else if (qr) {
        qrText = *qr;
    }

    engine::Runtime rt;
    NimboRegistrationHandler* handler = NimboRegistrationHandler::Instance();
    if (!handler) return cli::Fail("the registration cannot start");
    bool reported = false;
    ordered_json out;
    auto success = [&](NimboRegistrationHandler::Warnings w) {
        reported = true;
        out["result"] = "success";
        out["warning"] = NimboRegistrationHandler::Name(w);
    };
    auto failure = [&](NimboRegistrationHandler::Errors e) {
        reported = true;
        out["result"] = "failure";
        out["error"] = NimboRegistrationHandler::Name(e);
        if (!handler->lastCause().empty()) out["message"] = handler->lastCause().Describe().toStdString();
    };
    if (server) handler->Register(*server, *token, success, failure);
    else if (!qrImage || !qrText.isEmpty()) handler->Register(qrText, success, failure);
    else failure(NimboRegistrationHandler::Errors::QRCODE);
    if (!drive(rt, [&] { return reported; })) return cli::Fail("the registration did not finish");
    const bool ok = out["result"] == "success";
    if (ok) {
        out["subject"] = veska::NimboPrefs::UserID().toStdString();
        out["source"] = veska::NimboPrefs::SourceId().toStdString();
        out["project"] = veska::NimboPrefs::ProjectId().toStdString();
        out["baseURL"] = veska::NimboPrefs::BaseURL().toStdString();
    }
    print(out);
    return ok ? 0 : 1;
}

// The newest completed session of the user (--user, else the selected one), or a message.
std::shared_ptr<veska::SessionStorage> newestSession(const QStringList& args, QString* error, int* total) {
    // No path reaches the storage with -1: the value is replaced by --user or by the stored
    // selection, or the function returns with an error.
    int user = -1;
    if (const auto u = cli::Option(args, "--user")) {
        bool ok = false;
        user = u->toInt(&ok);
        if (!ok || user < 0) {
            *error = "--user needs a user id (a whole number from 0)";
            return nullptr;
        }
    } else if (engine::PlayerPrefs::HasKey("SelectedUser")) {
        user = engine::PlayerPrefs::GetInt("SelectedUser");
    } else {
        *error = "no user selected; give --user ID";
        return nullptr;
    }
    // Exceptions from the storage become the error text, so callers need to test only for a null
    // result.
    try {
        veska::MasterStorage storage(user);
        *total = storage.GetTotalSessionsCount();
        // This test has to come before the fetch: with no sessions the start index would be -1 and
        // front() would have no element to return.
        if (*total == 0) {
            *error = "user " + QString::number(user) + " has no completed session";
            return nullptr;
        }
        // Sessions are addressed from 0 with the newest last, so with 5 stored the call asks for
        // one session starting at index 4.
        return storage.GetSessions(*total - 1, 1).front();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

// The user of --user, else the selected one; -1 with a message.
int userOf(const QStringList& args, QString* error) {
    if (const auto u = cli::Option(args, "--user")) {
        bool ok = false;
        const int user = u->toInt(&ok);
        if (!ok || user < 0) {
            *error = "--user needs a user id (a whole number from 0)";
            return -1;
        }
        return user;
    }
    if (engine::PlayerPrefs::HasKey("SelectedUser")) return engine::PlayerPrefs::GetInt("SelectedUser");
    *error = "no user selected; give --user ID";
    return -1;
}

int runSubmit(const QStringList& args) {
    QString error;
    const int user = userOf(args, &error);
    if (user < 0) return cli::Fail(error);
    std::optional<int> only;
    if (!cli::SessionOption(args, &only)) return cli::Fail("--session needs a stored session's number");

    engine::Runtime rt;
    std::vector<veska::NimboQueue::Entry> entries;
    int total = 0;
    try {
        veska::MasterStorage storage(user);
        total = storage.GetTotalSessionsCount();
        entries = veska::NimboQueue::Waiting(storage, only);
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
    if (only && entries.empty()) return cli::Fail("user " + QString::number(user) + " has no stored session " + QString::number(*only));
    ordered_json out;
    int waiting = 0, stuck = 0;
    for (const auto& e : entries) {
        waiting += veska::NimboQueue::IsWaiting(e) ? 1 : 0;
        stuck += veska::NimboQueue::IsStuck(e) ? 1 : 0;
    }
    if (waiting == 0 && stuck == 0) {
        out["state"] = "NOTHING_WAITING";
        out["message"] = only ? "every part of this session was accepted already: nothing was sent"
                              : "no session is waiting to be sent: nothing was sent";
        out["sessions"] = ordered_json::array();
        print(out);
        return 0;
    }

    veska::NimboDelivery* delivery = veska::NimboDelivery::Create();
    if (!delivery) return cli::Fail("the submission cannot start");
    bool finished = false;
    delivery->onFinished = [&] { finished = true; };
    delivery->Send(std::move(entries), only ? -1 : total);
    if (!drive(rt, [&] { return finished; })) return cli::Fail("the submission did not finish");

    static const char* kStates[] = {"SUBMITTING", "DONE", "ERROR_REGISTRATION", "ERROR_OTHER"};
    // Nothing could go, and the network was not asked: only parts that can never be sent wait.
    out["state"] = waiting == 0 ? "CANNOT_BE_SENT" : kStates[int(delivery->state())];
    if (!delivery->cause().empty()) out["message"] = delivery->cause().Describe().toStdString();
    else if (delivery->stuck() > 0)
        out["message"] = QString("%1 session(s) hold a part that cannot be sent (see each part's reason): tell the study team")
                             .arg(delivery->stuck())
                             .toStdString();
    bool whole = delivery->state() == NimboSubmissionHandler::State::DONE;
    ordered_json sessions = ordered_json::array();
    for (const auto& r : delivery->reports()) {
        ordered_json session;
        session["session"] = r.number;
        ordered_json parts = ordered_json::array();
        for (NimboPart p : {NimboPart::Questionnaire, NimboPart::CodeBreaker, NimboPart::Spotter, NimboPart::Trails, NimboPart::SymbolCheck}) {
            const std::size_t i = std::size_t(p);
            ordered_json part;
            part["topic"] = NimboPartPrefs::Topic(p).topicName.toStdString();
            part["outcome"] = veska::NimboDelivery::Name(r.parts[i]);
            if (!r.reasons[i].isEmpty()) part["reason"] = r.reasons[i].toStdString();
            if (r.parts[i] == veska::NimboDelivery::PartOutcome::CannotBeSent) whole = false;
            parts.push_back(part);
        }
        session["parts"] = parts;
        sessions.push_back(session);
    }
    out["sessions"] = sessions;
    out["waiting"] = delivery->remaining();
    out["cannot_be_sent"] = delivery->stuck();
    print(out);
    return whole ? 0 : 1;
}

int runBody(const QStringList& args) {
    const auto topic = cli::Option(args, "--topic");
    if (!topic) return cli::Fail(kUsage);
    QString error;
    int total = 0;
    const auto session = newestSession(args, &error, &total);
    if (!session) return cli::Fail(error);

    std::map<QString, QString> schemas;
    // Both schemas are loaded before any record is built, so a topic without a schema fails here.
    // One that has a schema but no record type below ends in "unknown topic".
    for (const QString& name : {*topic, NimboSubmissionHandler::KeySchemaName}) {
        const auto text = NimboSubmissionHandler::LoadSchemaText(name);
        if (!text) return cli::Fail("no schema for '" + name + "'");
        schemas[name] = *text;
    }
    // The generic lambda takes the envelope type from the record type, so the five kinds of data
    // share one way of attaching the schemas.
    auto body = [&](auto record) {
        veska::NimboSchemas::DataSubmissionSchema<decltype(record)> envelope(record);
        envelope.SetKeySchema(schemas[NimboSubmissionHandler::KeySchemaName]);
        envelope.SetValueSchema(schemas[*topic]);
        return envelope.Body();
    };
    using veska::NimboConfig;
    using veska::NimboData;
    try {
        QByteArray bytes;
        if (*topic == NimboConfig::PS_PDQ5.topicName) bytes = body(NimboData::QuestionnaireData(*session));
        else if (*topic == NimboConfig::PS_Spotter.topicName) bytes = body(NimboData::CRTData(*session));
        else if (*topic == NimboConfig::PS_SymbolCheck.topicName) bytes = body(NimboData::NBackData(*session));
        else if (*topic == NimboConfig::PS_CodeBreaker.topicName) bytes = body(NimboData::DSSTData(*session));
        else if (*topic == NimboConfig::PS_Trails.topicName) bytes = body(NimboData::TMTData(*session));
        else return cli::Fail("unknown topic '" + *topic + "'");
        // The bytes go out without an added newline, so stdout holds exactly the request body.
        cli::OutRaw(bytes);
    } catch (const veska::NimboDataError& e) {
        return cli::Fail(*topic + " cannot be sent: " + QString::fromUtf8(e.what()));
    }
    return 0;
}

int runNimbo(const QStringList& args) {
    if (args.isEmpty()) return cli::Fail(kUsage);
    // Configuration and preferences are loaded before the dispatch because the subcommands read
    // topic names and enrolment values from them.
    veska::NimboConfig::Load();
    veska::NimboPrefs::Init();
    const QString sub = args.first();
    if (sub == "register") return runRegister(args.mid(1));
    if (sub == "submit") return runSubmit(args.mid(1));
    if (sub == "body") return runBody(args.mid(1));
    return cli::Fail(kUsage);
}

const bool registered = cli::RegisterVerb(
    {"nimbo", runNimbo,
     "nimbo register (--server URL --token T | --qr TEXT | --qr-image FILE)\n"
     "                                  enrol with the research platform; prints the outcome\n"
     "nimbo submit [--user ID] [--session N]\n"
     "                                  send every waiting session (or session N), oldest first\n"
     "nimbo body --topic NAME [--user ID]   the request body of one part of the newest session",
     true,
     {"--server", "--token", "--qr", "--qr-image", "--topic", "--user", "--session"}});

}  // namespace
