#include "platform_link/nimbo_submission_handler.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/world.h"
#include "platform_link/nimbo_http.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"

namespace veska {

using namespace NimboSchemas;

// Null when there is no current world, so callers have to check the result before they submit.
NimboSubmissionHandler* NimboSubmissionHandler::GetNimboSubmissionHandler() {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    return w->Create("NimboSubmissionHandler")->AddComponent<NimboSubmissionHandler>();
}

// The name is completed to a path: "observation_key" is read from schemasFilePath +
// "observation_key.avsc".
std::optional<QString> NimboSubmissionHandler::LoadSchemaText(const QString& name) {
    return engine::Resources::LoadText(NimboConfig::schemasFilePath + name + ".avsc");
}

// A missing schema is only logged here. The map then has no entry for the topic, and
// SubmitData_CR1 fails that part when its turn comes.
void NimboSubmissionHandler::LoadSchema(const PostSettings& settings) {
    if (const auto text = LoadSchemaText(settings.topicName)) schemas[settings.topicName] = *text;
    else engine::Debug::LogError("NIMBO: the schema " + NimboConfig::schemasFilePath + settings.topicName + " is missing");
}

void NimboSubmissionHandler::Awake() {
    // The loop below takes its topic names, and LoadSchemaText its folder, from the configuration,
    // so this has to come first.
    NimboConfig::EnsureLoaded();
    for (const PostSettings* ps : {&NimboConfig::PS_PDQ5, &NimboConfig::PS_CodeBreaker, &NimboConfig::PS_SymbolCheck,
                                   &NimboConfig::PS_Trails, &NimboConfig::PS_Spotter})
        LoadSchema(*ps);
    // The key schema is shared by the five topics: without it SubmitData_CR1 rejects each part,
    // even one whose own schema was found.
    if (const auto key = LoadSchemaText(KeySchemaName)) schemas[KeySchemaName] = *key;
    else engine::Debug::LogError("NIMBO: the schema " + NimboConfig::schemasFilePath + KeySchemaName + " is missing");
}

void NimboSubmissionHandler::SubmitData(std::optional<PDQ_Data> pdq, std::optional<CodeBreaker_Data> codeBreaker,
                                        std::optional<Spotter_Data> spotter, std::optional<Trails_Data> trails,
                                        std::optional<SymbolCheck_Data> symbolCheck) {
    pdqData = std::move(pdq);
    codeBreakerData = std::move(codeBreaker);
    spotterData = std::move(spotter);
    trailsData = std::move(trails);
    symbolCheckData = std::move(symbolCheck);
    // An absent record is marked done, so the loop in Submit_CR skips it and never dereferences
    // its empty optional. With only trails given, trailsDone is false and the other four are true,
    // which leaves one request.
    sendStatus.pdqDone = !pdqData;
    sendStatus.codeBreakerDone = !codeBreakerData;
    sendStatus.spotterDone = !spotterData;
    sendStatus.trailsDone = !trailsData;
    sendStatus.symbolCheckDone = !symbolCheckData;
    Retry();
}

void NimboSubmissionHandler::Retry() {
    sendStatus.error = Errors::NONE;
    lastFailure_.clear();
    lastCause_ = {};
    failedTopic_.clear();
    StopAllCoroutines();
    StartCoroutine(Submit_CR());
}

NimboSubmissionHandler::State NimboSubmissionHandler::GetState() const {
    const Status& s = sendStatus;
    // The flags are tested before the error. refreshDone is part of the test, so a submission with
    // no records at all still reports SUBMITTING, or an error, until a token refresh has
    // succeeded.
    if (s.refreshDone && s.pdqDone && s.codeBreakerDone && s.symbolCheckDone && s.trailsDone && s.spotterDone) return State::DONE;
    switch (s.error) {
        case Errors::NONE: return State::SUBMITTING;
        case Errors::USER_REGISTRATION: return State::ERROR_REGISTRATION;
        default: return State::ERROR_OTHER;
    }
}

// Reached once on either way out of Submit_CR, after the flags and the error have their final
// values. A run stopped by Retry doesn't get here, so it reports nothing.
void NimboSubmissionHandler::Finish() {
    if (onFinished) onFinished(GetState());
}

engine::Routine NimboSubmissionHandler::Refresh_CR(std::shared_ptr<bool> ok) {
    // What the refresh reported; shared, because the refresh runs on the registration handler
    // and may outlive this routine.
    struct Refresh {
        bool reported = false;
        bool ok = false;
        NimboRegistrationHandler::Errors error = NimboRegistrationHandler::Errors::OTHER;
    };
    auto refresh = std::make_shared<Refresh>();
    NimboRegistrationHandler* registration = NimboRegistrationHandler::Instance();
    if (registration) {
        NimboRegistrationHandler::Success done = [refresh](NimboRegistrationHandler::Warnings) { refresh->reported = refresh->ok = true; };
        NimboRegistrationHandler::Failure failed = [refresh](NimboRegistrationHandler::Errors e) {
            refresh->reported = true;
            refresh->error = e;
        };
        co_await registration->RefreshRefreshToken(std::move(done), std::move(failed));
    }
    *ok = refresh->ok;
    if (refresh->ok) co_return;
    // A refresh that ended without a word (another flow cancelled it) is a failure too, so
    // the state never stays at SUBMITTING.
    const bool refused = refresh->reported && refresh->error == NimboRegistrationHandler::Errors::REFRESH_TOKEN;
    sendStatus.error = refused ? Errors::USER_REGISTRATION : Errors::OTHER;
    lastCause_ = registration ? registration->lastCause() : DeliveryCause{};
    if (!refresh->reported) lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::Interrupted, QStringLiteral("the token refresh was interrupted"));
    if (lastCause_.empty()) lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the token refresh failed"));
    lastFailure_ = "token refresh: " + lastCause_.Describe();
}

engine::Routine NimboSubmissionHandler::Submit_CR() {
    sendStatus.refreshDone = false;
    // The stored access token serves until it runs out: most submissions need no refresh.
    if (NimboPrefs::AccessTokenUsable()) {
        sendStatus.refreshDone = true;
    } else {
        auto ok = std::make_shared<bool>(false);
        co_await Refresh_CR(ok);
        sendStatus.refreshDone = *ok;
    }
    if (!sendStatus.refreshDone) {
        Finish();
        co_return;
    }

    struct Part {
        bool Status::*done;
        const PostSettings* settings;
        std::function<std::shared_ptr<IDataSubmissionSchema>()> envelope;
    };
    // Each envelope carries the key the session was recorded under, when it has one.
    auto make = [this](const auto& record) {
        auto envelope = std::make_shared<DataSubmissionSchema<std::decay_t<decltype(record)>>>(record);
        if (recordKey) envelope->records.front().key = *recordKey;
        return std::shared_ptr<IDataSubmissionSchema>(envelope);
    };
    const Part parts[] = {
        {&Status::pdqDone, &NimboConfig::PS_PDQ5, [this, make] { return make(*pdqData); }},
        {&Status::codeBreakerDone, &NimboConfig::PS_CodeBreaker, [this, make] { return make(*codeBreakerData); }},
        {&Status::spotterDone, &NimboConfig::PS_Spotter, [this, make] { return make(*spotterData); }},
        {&Status::trailsDone, &NimboConfig::PS_Trails, [this, make] { return make(*trailsData); }},
        {&Status::symbolCheckDone, &NimboConfig::PS_SymbolCheck, [this, make] { return make(*symbolCheckData); }},
    };
    for (const Part& part : parts) {
        if (sendStatus.*(part.done)) continue;
        if (sendStatus.error != Errors::NONE) break;
        const QString topic = part.settings->topicName;
        std::function<void()> accepted = [this, done = part.done, settings = part.settings] {
            sendStatus.*done = true;
            if (onPartAccepted && !onPartAccepted(*settings)) {
                sendStatus.error = Errors::OTHER;
                lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::NotNoted, settings->topicName);
            }
        };
        ErrorHandler refused = [this, topic](Errors e) {
            sendStatus.error = e;
            failedTopic_ = topic;
        };
        co_await SubmitData_CR1(part.envelope(), *part.settings, std::move(accepted), std::move(refused));
    }
    Finish();
}

engine::Routine NimboSubmissionHandler::SubmitData_CR1(std::shared_ptr<IDataSubmissionSchema> packagedData, PostSettings postSettings,
                                                       std::function<void()> submissionSuccessful, ErrorHandler submissionFailed) {
    const auto value = schemas.find(postSettings.topicName);
    const auto key = schemas.find(KeySchemaName);
    if (value == schemas.end() || key == schemas.end()) {
        // Without its schema the proxy cannot read the record: nothing is sent.
        lastFailure_ = "the schema of " + postSettings.topicName + " is missing";
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::CannotBuild, lastFailure_);
        engine::Debug::LogError("NIMBO: " + lastFailure_);
        submissionFailed(Errors::OTHER);
        co_return;
    }
    packagedData->SetValueSchema(value->second);
    packagedData->SetKeySchema(key->second);
    co_await SubmitData_CR2(NimboPrefs::TopicAddress(postSettings), packagedData->Body(), std::move(submissionSuccessful),
                            std::move(submissionFailed));
}

std::optional<DeliveryCause> NimboSubmissionHandler::ProduceRefusal(const QByteArray& answer) {
    // A Kafka REST proxy answers 200 even when a record was not written; each record has an
    // entry in "offsets", whose error_code says so.
    const nlohmann::json j = nlohmann::json::parse(answer.toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("offsets") || !j["offsets"].is_array() || j["offsets"].empty())
        return DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the produce answer lists no written record"));
    for (const auto& o : j["offsets"]) {
        if (!o.is_object()) return DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("unreadable produce answer"));
        const auto code = o.find("error_code");
        if (code == o.end() || code->is_null()) continue;
        const auto error = o.find("error");
        QString message = error != o.end() && error->is_string() ? QString::fromStdString(error->get<std::string>()) : QString();
        message = (message.isEmpty() ? QString() : message + " ") + "(error_code " + QString::fromStdString(code->dump()) + ")";
        return DeliveryCause::Of(DeliveryCause::Kind::RecordRefused, message);
    }
    return std::nullopt;
}

engine::Routine NimboSubmissionHandler::SubmitData_CR2(QString topicURL, QByteArray jsonString,
                                                       std::function<void()> submissionSuccessful, ErrorHandler submissionFailed) {
    std::shared_ptr<nimbo_http::Call> call;
    for (int attempt = 0;; ++attempt) {
        call = nimbo_http::PostRaw(topicURL, jsonString,
                                   {{"Content-Type", "application/vnd.kafka.avro.v1+json"},
                                    {"Authorization", "Bearer " + NimboPrefs::AccessToken().toUtf8()}});
        co_await nimbo_http::Wait(call);
        // An access token the proxy no longer takes (revoked, or its clock runs ahead): one
        // refresh and one more attempt.
        if (call->answer().status != 401 || attempt > 0) break;
        auto ok = std::make_shared<bool>(false);
        co_await Refresh_CR(ok);
        if (!*ok) {
            submissionFailed(sendStatus.error == Errors::NONE ? Errors::OTHER : sendStatus.error);
            co_return;
        }
    }
    const nimbo_http::Answer& a = call->answer();
    if (a.ok) {
        engine::Debug::Log(QString::fromUtf8(a.text));
        if (const auto refusal = ProduceRefusal(a.text)) {
            lastCause_ = *refusal;
            lastFailure_ = refusal->Describe();
            engine::Debug::LogWarning("NIMBO: " + lastFailure_);
            submissionFailed(Errors::OTHER);
            co_return;
        }
        submissionSuccessful();
    } else {
        engine::Debug::LogWarning(a.error);
        engine::Debug::LogWarning(QString::fromUtf8(a.text));
        lastCause_ = DeliveryCause::FromFailure(a.url, a.status, a.error, a.text, a.unreachable, a.timedOut, a.timeLimitSeconds);
        lastFailure_ = lastCause_.Describe();
        submissionFailed(Errors::OTHER);
    }
}

}  // namespace veska
