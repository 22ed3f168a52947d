/*
 * Runs one submission as a chain of coroutines: Retry starts Submit_CR, which waits for a token
 * refresh and then sends the pending records one after another through SubmitData_CR1 (schemas and
 * envelope) and SubmitData_CR2 (the request). The steps share sendStatus: an accepted record sets
 * its done flag, and a failure sets the error, which ends the loop. GetState derives the state
 * from those flags alone, so polling and the onFinished callback agree. Awake has to fill the
 * schema map before anything is sent, because a topic without its schema is refused locally.
 */
#include "platform_link/nimbo_submission_handler.h"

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

// Leaves the done flags and the stored records alone, which is what limits the new run to the
// parts still missing. The error has to be cleared, or the loop in Submit_CR would break before
// its first request. Stopping the running coroutines keeps two runs from sending the same record
// side by side.
void NimboSubmissionHandler::Retry() {
    sendStatus.error = Errors::NONE;
    lastFailure_.clear();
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

engine::Routine NimboSubmissionHandler::Submit_CR() {
    // Each run needs its own refresh. Resetting the flag also keeps a retry from looking DONE on
    // the strength of an earlier run's refresh.
    sendStatus.refreshDone = false;
    // What the refresh reported; shared, because the refresh runs on the registration handler
    // and may outlive this routine.
    struct Refresh {
        bool reported = false;
        bool ok = false;
        NimboRegistrationHandler::Errors error = NimboRegistrationHandler::Errors::OTHER;
    };
    auto refresh = std::make_shared<Refresh>();
    // Without a registration handler neither callback runs, so reported stays false and the run
    // ends below as an interrupted refresh, with ERROR_OTHER.
    if (NimboRegistrationHandler* registration = NimboRegistrationHandler::Instance()) {
        NimboRegistrationHandler::Success ok = [refresh](NimboRegistrationHandler::Warnings) { refresh->reported = refresh->ok = true; };
        NimboRegistrationHandler::Failure failed = [refresh](NimboRegistrationHandler::Errors e) {
            refresh->reported = true;
            refresh->error = e;
        };
        co_await registration->RefreshRefreshToken(std::move(ok), std::move(failed));
    }
    if (refresh->ok) {
        sendStatus.refreshDone = true;
    } else {
        // A refresh that ended without a word (another flow cancelled it) is a failure too, so
        // the state never stays at SUBMITTING.
        const bool refused = refresh->reported && refresh->error == NimboRegistrationHandler::Errors::REFRESH_TOKEN;
        // Only a refused refresh token asks for a new registration. Other refresh failures become
        // OTHER, which a plain Retry may get past.
        sendStatus.error = refused ? Errors::USER_REGISTRATION : Errors::OTHER;
        lastFailure_ = refused ? QStringLiteral("the platform refused the refresh token")
                               : refresh->reported ? QStringLiteral("the token refresh failed")
                                                   : QStringLiteral("the token refresh was interrupted");
    }
    // No record is sent without a refreshed token. The done flags stay as they were and
    // failedTopic_ stays empty, so the failure is not blamed on a topic.
    if (!sendStatus.refreshDone) {
        Finish();
        co_return;
    }

    struct Part {
        bool Status::*done;
        const PostSettings* settings;
        std::function<std::shared_ptr<IDataSubmissionSchema>()> envelope;
    };
    // The order here is the sending order. Envelopes are built by a function, not up front,
    // because a part that is already done may have no record to dereference.
    const Part parts[] = {
        {&Status::pdqDone, &NimboConfig::PS_PDQ5, [this] { return std::make_shared<DataSubmissionSchema_PDQ>(*pdqData); }},
        {&Status::codeBreakerDone, &NimboConfig::PS_CodeBreaker,
         [this] { return std::make_shared<DataSubmissionSchema_CodeBreaker>(*codeBreakerData); }},
        {&Status::spotterDone, &NimboConfig::PS_Spotter, [this] { return std::make_shared<DataSubmissionSchema_Spotter>(*spotterData); }},
        {&Status::trailsDone, &NimboConfig::PS_Trails, [this] { return std::make_shared<DataSubmissionSchema_Trails>(*trailsData); }},
        {&Status::symbolCheckDone, &NimboConfig::PS_SymbolCheck,
         [this] { return std::make_shared<DataSubmissionSchema_SymbolCheck>(*symbolCheckData); }},
    };
    for (const Part& part : parts) {
        if (sendStatus.*(part.done)) continue;
        // The first failure ends the run, and the parts after it keep their false flags. If
        // Spotter fails, PDQ and CodeBreaker stay done, and the next Retry sends Spotter, Trails
        // and SymbolCheck.
        if (sendStatus.error != Errors::NONE) break;
        const QString topic = part.settings->topicName;
        std::function<void()> accepted = [this, done = part.done] { sendStatus.*done = true; };
        ErrorHandler refused = [this, topic](Errors e) {
            sendStatus.error = e;
            failedTopic_ = topic;
        };
        co_await SubmitData_CR1(part.envelope(), *part.settings, std::move(accepted), std::move(refused));
    }
    Finish();
}

// Takes its arguments by value, so that they live in the coroutine's own frame while the request
// is waited for.
engine::Routine NimboSubmissionHandler::SubmitData_CR1(std::shared_ptr<IDataSubmissionSchema> packagedData, PostSettings postSettings,
                                                       std::function<void()> submissionSuccessful, ErrorHandler submissionFailed) {
    const auto value = schemas.find(postSettings.topicName);
    const auto key = schemas.find(KeySchemaName);
    if (value == schemas.end() || key == schemas.end()) {
        // Without its schema the proxy cannot read the record: nothing is sent.
        lastFailure_ = "the schema of " + postSettings.topicName + " is missing";
        engine::Debug::LogError("NIMBO: " + lastFailure_);
        submissionFailed(Errors::OTHER);
        co_return;
    }
    // Both schemas go in before Body() is called, in the same order as BodyFor uses for its
    // preview of the request.
    packagedData->SetValueSchema(value->second);
    packagedData->SetKeySchema(key->second);
    co_await SubmitData_CR2(NimboPrefs::TopicAddress(postSettings), packagedData->Body(), std::move(submissionSuccessful),
                            std::move(submissionFailed));
}

engine::Routine NimboSubmissionHandler::SubmitData_CR2(QString topicURL, QByteArray jsonString,
                                                       std::function<void()> submissionSuccessful, ErrorHandler submissionFailed) {
    // The access token is read for each request, after the refresh that opened the run has
    // finished, and not kept from an earlier one.
    auto call = nimbo_http::PostRaw(topicURL, jsonString,
                                    {{"Content-Type", "application/vnd.kafka.avro.v1+json"},
                                     {"Authorization", "Bearer " + NimboPrefs::AccessToken().toUtf8()}});
    co_await nimbo_http::Wait(call);
    const nimbo_http::Answer& a = call->answer();
    if (a.ok) {
        engine::Debug::Log(QString::fromUtf8(a.text));
        submissionSuccessful();
    } else {
        engine::Debug::LogWarning(a.error);
        engine::Debug::LogWarning(QString::fromUtf8(a.text));
        lastFailure_ = a.error;
        // Whatever the cause, a failed request counts as OTHER; USER_REGISTRATION can come only
        // from the refresh. lastFailure_ is set before the callback, which adds the topic.
        submissionFailed(Errors::OTHER);
    }
}

}  // namespace veska
