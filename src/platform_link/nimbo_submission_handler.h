#pragma once
// Sends the five records of one session to the platform's Kafka REST proxy, one topic at a time
// in a fixed order, after a token refresh. It remembers which parts were accepted, so a retry
// sends only the rest, and offers a state the submit screen polls once per frame.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/delivery_cause.h"
#include "engine/object.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_schemas.h"

namespace veska {

class NimboSubmissionHandler : public engine::Behaviour {
public:
    enum class Errors : std::int32_t { NONE = 0, USER_REGISTRATION = 1, OTHER = 2 };
    enum class State : std::int32_t { SUBMITTING = 0, DONE = 1, ERROR_REGISTRATION = 2, ERROR_OTHER = 3 };
    using ErrorHandler = std::function<void(Errors)>;

    struct Status {
        bool refreshDone = false;
        bool pdqDone = false;
        bool codeBreakerDone = false;
        bool symbolCheckDone = false;
        bool trailsDone = false;
        bool spotterDone = false;
        Errors error = Errors::NONE;
    };

    // A new scene object "NimboSubmissionHandler" with a new handler (every call makes one).
    static NimboSubmissionHandler* GetNimboSubmissionHandler();

    // Reads the six schema texts.
    void Awake() override;

    // Absent records count as sent. Then Retry().
    void SubmitData(std::optional<NimboSchemas::PDQ_Data> pdq, std::optional<NimboSchemas::CodeBreaker_Data> codeBreaker,
                    std::optional<NimboSchemas::Spotter_Data> spotter, std::optional<NimboSchemas::Trails_Data> trails,
                    std::optional<NimboSchemas::SymbolCheck_Data> symbolCheck);
    // A new token refresh, then the parts not yet accepted.
    void Retry();
    State GetState() const;

    bool pdqDone() const { return sendStatus.pdqDone; }
    bool codeBreakerDone() const { return sendStatus.codeBreakerDone; }
    bool symbolCheckDone() const { return sendStatus.symbolCheckDone; }
    bool trailsDone() const { return sendStatus.trailsDone; }
    bool spotterDone() const { return sendStatus.spotterDone; }

    // Called once when a run ends, with its final state (screens may poll GetState instead).
    std::function<void(State)> onFinished;
    // Called as soon as the platform has accepted a part (before the next one is sent).
    // False when the part could not be noted as accepted: the submission stops there (each
    // later part would only be sent again next time).
    std::function<bool(const PostSettings&)> onPartAccepted;
    // The enrolment the records are sent under; unset: the one stored now.
    std::optional<NimboSchemas::DataSubmissionSchema_RecordKey> recordKey;
    // The failure text of the part (or refresh) that stopped the last run; empty otherwise.
    const QString& lastFailure() const { return lastFailure_; }
    // Why the last run stopped, for the screens and the command line.
    const DeliveryCause& lastCause() const { return lastCause_; }
    // Whether a produce answer reports every record written; otherwise the cause.
    static std::optional<DeliveryCause> ProduceRefusal(const QByteArray& answer);
    // The topic whose request failed in the last run; empty when none did.
    const QString& failedTopic() const { return failedTopic_; }

    // Schema texts by topic name, and the key schema under "observation_key".
    std::map<QString, QString> schemas;
    Status sendStatus;
    std::optional<NimboSchemas::PDQ_Data> pdqData;
    std::optional<NimboSchemas::CodeBreaker_Data> codeBreakerData;
    std::optional<NimboSchemas::Spotter_Data> spotterData;
    std::optional<NimboSchemas::Trails_Data> trailsData;
    std::optional<NimboSchemas::SymbolCheck_Data> symbolCheckData;

    static inline const QString KeySchemaName = QStringLiteral("observation_key");
    // The text of one schema among the assets, or nothing when it is missing.
    static std::optional<QString> LoadSchemaText(const QString& name);
    void LoadSchema(const PostSettings& settings);

    // The request body of one part as it would be sent now (key from NimboPrefs). Nothing when
    // the topic's schema or the key schema is missing.
    template <class T>
    std::optional<QByteArray> BodyFor(const T& record, const PostSettings& settings) const;

private:
    engine::Routine Submit_CR();
    engine::Routine SubmitData_CR1(std::shared_ptr<NimboSchemas::IDataSubmissionSchema> packagedData, PostSettings postSettings,
                                   std::function<void()> submissionSuccessful, ErrorHandler submissionFailed);
    engine::Routine SubmitData_CR2(QString topicURL, QByteArray jsonString, std::function<void()> submissionSuccessful,
                                   ErrorHandler submissionFailed);
    void Finish();
    // A token refresh on the registration handler; true when it gave a new pair.
    engine::Routine Refresh_CR(std::shared_ptr<bool> ok);

    QString lastFailure_;
    DeliveryCause lastCause_;
    QString failedTopic_;
};

template <class T>
std::optional<QByteArray> NimboSubmissionHandler::BodyFor(const T& record, const PostSettings& settings) const {
    const auto value = schemas.find(settings.topicName);
    const auto key = schemas.find(KeySchemaName);
    if (value == schemas.end() || key == schemas.end()) return std::nullopt;
    NimboSchemas::DataSubmissionSchema<T> envelope(record);
    envelope.SetValueSchema(value->second);
    envelope.SetKeySchema(key->second);
    return envelope.Body();
}

}  // namespace veska
