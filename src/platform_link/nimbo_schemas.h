#pragma once
// The records a session is sent to the research platform as: one per task, in wire field order,
// and the envelope (key, value and schema texts) of a produce request. Field names are the JSON
// keys of the submitted records.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace veska::NimboSchemas {

enum class InputType : std::int32_t { KEYBOARD = 0, MOUSE, TOUCHSCREEN, UNKNOWN };
enum class PDQAnswer : std::int32_t { NEVER = 0, RARELY, SOMETIMES, OFTEN, VERYOFTEN };

// The symbol names the platform's schemas declare ("UNKNOWN" / "VERYOFTEN" for a value outside).
const char* Name(InputType v);
const char* Name(PDQAnswer v);

struct PDQ_Data {
    double time = 0;
    double timeCompleted = 0;
    std::int32_t score = 0;
    PDQAnswer questionOne = PDQAnswer::NEVER;
    PDQAnswer questionTwo = PDQAnswer::NEVER;
    PDQAnswer questionThree = PDQAnswer::NEVER;
    PDQAnswer questionFour = PDQAnswer::NEVER;
    PDQAnswer questionFive = PDQAnswer::NEVER;
    std::int32_t appVersion = 0;
};

struct SpotterQuarterSummary {
    std::int32_t timeouts = 0;
    std::int32_t anticipations = 0;
    std::int32_t incorrect = 0;
    InputType inputType = InputType::UNKNOWN;
};

struct Spotter_Data {
    double time = 0;
    double timeCompleted = 0;
    std::int32_t score = 0;
    std::int32_t meanLatency = 0;
    std::int32_t timeouts = 0;
    std::int32_t anticipations = 0;
    std::int32_t incorrect = 0;
    InputType inputType = InputType::UNKNOWN;
    SpotterQuarterSummary quarterSummaryOne, quarterSummaryTwo, quarterSummaryThree, quarterSummaryFour;
    std::int32_t appVersion = 0;
};

struct SymbolCheckQuarterSummary {
    std::int32_t correct = 0;
    std::int32_t incorrect = 0;
    std::int32_t timeouts = 0;
    InputType inputType = InputType::UNKNOWN;
};

struct SymbolCheck_Data {
    double time = 0;
    double timeCompleted = 0;
    std::int32_t score = 0;
    std::int32_t completed = 0;
    std::int32_t correct = 0;
    std::int32_t incorrect = 0;
    std::int32_t timeouts = 0;
    InputType inputType = InputType::UNKNOWN;
    SymbolCheckQuarterSummary quarterSummaryOne, quarterSummaryTwo, quarterSummaryThree, quarterSummaryFour;
    std::int32_t appVersion = 0;
};

struct CodeBreakerQuarterSummary {
    std::int32_t longestTrial = 0;
    std::int32_t meanTime = 0;
    std::int32_t incorrect = 0;
    InputType inputType = InputType::UNKNOWN;
};

struct CodeBreaker_Data {
    double time = 0;
    double timeCompleted = 0;
    std::int32_t score = 0;
    std::int32_t completed = 0;
    std::int32_t incorrect = 0;
    std::int32_t longestTrial = 0;
    std::int32_t iqrCompletion = 0;
    InputType inputType = InputType::UNKNOWN;
    CodeBreakerQuarterSummary quarterSummaryOne, quarterSummaryTwo, quarterSummaryThree, quarterSummaryFour;
    std::int32_t appVersion = 0;
};

struct Trails_Data {
    static constexpr int IntervalCount = 17;
    double time = 0;
    double timeCompleted = 0;
    std::int32_t score = 0;
    std::int32_t duration = 0;
    std::int32_t layoutVersion = 0;
    std::int32_t wrongNode = 0;
    std::int32_t lostContact = 0;
    std::int32_t longestTrial = 0;
    std::int32_t iqrCompletion = 0;
    // intervalOne … intervalSeventeen
    std::int32_t intervals[IntervalCount] = {};
    std::int32_t appVersion = 0;
};

// The wire names of the seventeen Trails intervals, in order.
const std::vector<const char*>& TrailsIntervalNames();

// Each record as a JSON object in wire field order, enumerations by their symbol names (the
// Avro JSON encoding of an enum).
nlohmann::ordered_json ToJson(const PDQ_Data& r);
nlohmann::ordered_json ToJson(const Spotter_Data& r);
nlohmann::ordered_json ToJson(const SymbolCheck_Data& r);
nlohmann::ordered_json ToJson(const CodeBreaker_Data& r);
nlohmann::ordered_json ToJson(const Trails_Data& r);

// ---- envelopes

struct DataSubmissionSchema_RecordKey {
    QString projectId;  // empty: not enrolled in a project (sent as null)
    QString userId;
    QString sourceId;
    // From NimboPrefs at the moment of the call.
    static DataSubmissionSchema_RecordKey FromPrefs();
};

template <class T>
struct DataSubmissionSchema_Record {
    DataSubmissionSchema_RecordKey key;
    T value;
};
using DataSubmissionSchema_RecordPDQ = DataSubmissionSchema_Record<PDQ_Data>;
using DataSubmissionSchema_RecordSpotter = DataSubmissionSchema_Record<Spotter_Data>;
using DataSubmissionSchema_RecordSymbolCheck = DataSubmissionSchema_Record<SymbolCheck_Data>;
using DataSubmissionSchema_RecordCodeBreaker = DataSubmissionSchema_Record<CodeBreaker_Data>;
using DataSubmissionSchema_RecordTrails = DataSubmissionSchema_Record<Trails_Data>;

class IDataSubmissionSchema {
public:
    virtual ~IDataSubmissionSchema() = default;
    virtual void SetKeySchema(const QString& text) = 0;
    virtual void SetValueSchema(const QString& text) = 0;
    // The produce request body (the indented JSON the platform's REST proxy reads).
    virtual QByteArray Body() const = 0;
};

// The key in the Avro JSON encoding: projectId as null or the union branch {"string": P}.
nlohmann::ordered_json ToJson(const DataSubmissionSchema_RecordKey& key);

// The indented text of a produce request: members as "key": value, four spaces a level; the
// projectId union branch is written on one line as { "string":"P"}.
QByteArray WriteRequestBody(const nlohmann::ordered_json& body);

template <class T>
class DataSubmissionSchema : public IDataSubmissionSchema {
public:
    DataSubmissionSchema() = default;
    // One record whose key is taken from NimboPrefs now and whose value is `value`.
    explicit DataSubmissionSchema(const T& value) { records.push_back({DataSubmissionSchema_RecordKey::FromPrefs(), value}); }

    QString key_schema;
    QString value_schema;
    std::vector<DataSubmissionSchema_Record<T>> records;

    void SetKeySchema(const QString& text) override { key_schema = text; }
    void SetValueSchema(const QString& text) override { value_schema = text; }

    nlohmann::ordered_json ToJson() const {
        nlohmann::ordered_json j;
        j["key_schema"] = key_schema.toStdString();
        j["value_schema"] = value_schema.toStdString();
        j["records"] = nlohmann::ordered_json::array();
        for (const auto& r : records) {
            nlohmann::ordered_json rec;
            rec["key"] = veska::NimboSchemas::ToJson(r.key);
            rec["value"] = veska::NimboSchemas::ToJson(r.value);
            j["records"].push_back(std::move(rec));
        }
        return j;
    }
    QByteArray Body() const override { return WriteRequestBody(ToJson()); }
};
using DataSubmissionSchema_PDQ = DataSubmissionSchema<PDQ_Data>;
using DataSubmissionSchema_Spotter = DataSubmissionSchema<Spotter_Data>;
using DataSubmissionSchema_SymbolCheck = DataSubmissionSchema<SymbolCheck_Data>;
using DataSubmissionSchema_CodeBreaker = DataSubmissionSchema<CodeBreaker_Data>;
using DataSubmissionSchema_Trails = DataSubmissionSchema<Trails_Data>;

}  // namespace veska::NimboSchemas
