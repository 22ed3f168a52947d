// veska nimbo: enrolment with the research platform, submission of the newest stored session
// and the request body of one of its parts, against the settings and preferences of --home.
#include <QElapsedTimer>
#include <QImage>
#include <nlohmann/json.hpp>

#include "cli/verbs.h"
#include "engine/core/prefs.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"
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
    "       veska nimbo submit [--user ID]\n"
    "       veska nimbo body --topic NAME [--user ID]";

// Runs frames on the real clock until `done` holds. Every request has a time limit, so the
// flows always end; the bound only guards against a flow that never reports.
bool drive(engine::Runtime& rt, const std::function<bool()>& done, double maxSeconds = 900) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The bound is compared in milliseconds, so the default of 900 seconds stops the loop
        // after 900000 ms. False means `done` had still not held by then, and both callers turn
        // that into an error message.
        if (clock.elapsed() > qint64(maxSeconds * 1000)) return false;
        // The loop gets seconds since this call began, taken from the nanosecond clock, so frame
        // times start near 0 for each flow.
        rt.loop().frameAt(double(clock.nsecsElapsed()) / 1e9);
        // A frame can itself complete the flow, so the condition is tested again before the pump
        // is entered.
        if (done()) break;
        engine::Http::PumpUntil(done, 1.0 / 60.0);
    }
    return true;
}

void print(const ordered_json& j) { cli::Out(QString::fromStdString(j.dump())); }

int runRegister(const QStringList& args) {
    const auto server = cli::Option(args, "--server");
    const auto token = cli::Option(args, "--token");
    const auto qr = cli::Option(args, "--qr");
    const auto qrImage = cli::Option(args, "--qr-image");
    // --server and --token together count as one form, so --server with --qr gives 2 and is
    // refused. --server alone also gives 1, which is why the second test requires the pair to be
    // complete.
    const int forms = int(bool(server || token)) + int(bool(qr)) + int(bool(qrImage));
    if (forms != 1 || bool(server) != bool(token)) return cli::Fail(kUsage);

    QString qrText;
    if (qrImage) {
        const QImage picture(*qrImage);
        // An unreadable file ends the verb here, before a runtime is started. A readable picture
        // without a code goes on with an empty text and is reported as a QRCODE failure further
        // down.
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
    // Both callbacks write into these locals by reference, and `reported` is what ends drive().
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
    };
    // An empty text from a picture never reaches Register: the failure callback is called
    // directly, so drive() finds `reported` already set and returns without running a frame. An
    // empty --qr text has no such shortcut and is passed to Register.
    if (server) handler->Register(*server, *token, success, failure);
    else if (!qrImage || !qrText.isEmpty()) handler->Register(qrText, success, failure);
    else failure(NimboRegistrationHandler::Errors::QRCODE);
    if (!drive(rt, [&] { return reported; })) return cli::Fail("the registration did not finish");
    const bool ok = out["result"] == "success";
    // The enrolment values are read back from the preferences after success only, so a failure
    // prints just "result" and "error".
    if (ok) {
        out["subject"] = veska::NimboPrefs::UserID().toStdString();
        out["source"] = veska::NimboPrefs::SourceId().toStdString();
        out["project"] = veska::NimboPrefs::ProjectId().toStdString();
        out["baseURL"] = veska::NimboPrefs::BaseURL().toStdString();
    }
    print(out);
    // A refused registration still prints its JSON on stdout and returns 1. The Fail() paths also
    // return 1 but print only a message on stderr.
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

int runSubmit(const QStringList& args) {
    QString error;
    int total = 0;
    const auto session = newestSession(args, &error, &total);
    if (!session) return cli::Fail(error);

    engine::Runtime rt;
    NimboSubmissionHandler* handler = NimboSubmissionHandler::GetNimboSubmissionHandler();
    if (!handler) return cli::Fail("the submission cannot start");
    bool finished = false;
    // The callback is set before Start, so a submission that ends during Start is noticed too.
    handler->onFinished = [&](NimboSubmissionHandler::State) { finished = true; };
    const auto submission = veska::NimboSessionSubmission::Start(*handler, *session);
    if (!drive(rt, [&] { return finished; })) return cli::Fail("the submission did not finish");
    // Finish is called once the handler has reported its end. Its result decides the exit code,
    // while the JSON below is printed either way.
    const bool sent = submission.Finish(*handler, total);

    // The names are indexed by the numeric value of State, so their order must follow the enum,
    // and a new state needs an entry here.
    static const char* kStates[] = {"SUBMITTING", "DONE", "ERROR_REGISTRATION", "ERROR_OTHER"};
    ordered_json out;
    out["session"] = session->SessionFileId.value_or(QString()).toStdString();
    out["state"] = kStates[int(handler->GetState())];
    out["partial"] = submission.partial;
    // ERROR_OTHER gets a general message only when no topic failed. Otherwise the failure text
    // appears as the "reason" of the part concerned.
    if (handler->GetState() == NimboSubmissionHandler::State::ERROR_REGISTRATION)
        out["message"] = "the registration is no longer valid: enrol the device again";
    else if (handler->GetState() == NimboSubmissionHandler::State::ERROR_OTHER && handler->failedTopic().isEmpty())
        out["message"] = handler->lastFailure().toStdString();
    ordered_json parts = ordered_json::array();
    for (NimboPart p : {NimboPart::Questionnaire, NimboPart::CodeBreaker, NimboPart::Spotter, NimboPart::Trails, NimboPart::SymbolCheck}) {
        ordered_json part;
        const QString topic = NimboPartPrefs::Topic(p).topicName;
        part["topic"] = topic.toStdString();
        QString reason;
        // The reason doubles as the marker for an unbuildable part: if it stays empty, the part is
        // judged by the tests that follow.
        for (const auto& u : submission.unbuildable)
            if (u.part == p) reason = u.reason;
        // The first matching test decides the outcome, so a part that could not be built is
        // reported as such even if it also has no `attempted` mark.
        if (!reason.isEmpty()) {
            part["outcome"] = "cannot be sent";
            part["reason"] = reason.toStdString();
        } else if (!submission.attempted[std::size_t(p)]) {
            // A cleared `attempted` mark means the part was left out of this submission because it
            // had been sent before.
            part["outcome"] = "already sent";
        } else if (handler->sendStatus.refreshDone && NimboPartPrefs::Done(*handler, p)) {
            // Done is consulted only after refreshDone is set; without it the part falls through
            // to the failure test.
            part["outcome"] = "sent";
        } else if (handler->failedTopic() == topic) {
            part["outcome"] = "failed";
            part["reason"] = handler->lastFailure().toStdString();
        } else {
            // What remains was due in this submission but is neither known to be done nor the
            // topic that failed.
            part["outcome"] = "not attempted";
        }
        parts.push_back(part);
    }
    out["parts"] = parts;
    print(out);
    return sent ? 0 : 1;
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
     "nimbo submit [--user ID]          send the newest session (or its parts still unsent)\n"
     "nimbo body --topic NAME [--user ID]   the request body of one part of the newest session",
     true,
     {"--server", "--token", "--qr", "--qr-image", "--topic", "--user"}});

}  // namespace
