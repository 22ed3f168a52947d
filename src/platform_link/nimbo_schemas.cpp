/*
 * Converts the task records and their key into JSON and writes that JSON as the indented text of a
 * request body. The ToJson overloads build an ordered_json whose members keep the order of
 * insertion, so the order of the assignments is the order on the wire. Parts shared by several
 * records come from small templates and from overloads picked by the summary type.
 * WriteRequestBody then walks the finished tree recursively, with its own layout in place of the
 * library's indentation.
 */
#include "platform_link/nimbo_schemas.h"

#include "platform_link/nimbo_prefs.h"

namespace veska::NimboSchemas {

using nlohmann::ordered_json;

const char* Name(InputType v) {
    switch (v) {
        case InputType::KEYBOARD: return "KEYBOARD";
        case InputType::MOUSE: return "MOUSE";
        case InputType::TOUCHSCREEN: return "TOUCHSCREEN";
        default: return "UNKNOWN";
    }
}

const char* Name(PDQAnswer v) {
    switch (v) {
        case PDQAnswer::NEVER: return "NEVER";
        case PDQAnswer::RARELY: return "RARELY";
        case PDQAnswer::SOMETIMES: return "SOMETIMES";
        case PDQAnswer::OFTEN: return "OFTEN";
        default: return "VERYOFTEN";
    }
}

// Position i names Trails_Data::intervals[i], from intervalOne at 0 to intervalSeventeen at 16.
// The list must hold at least IntervalCount names, because ToJson indexes it without a bounds
// check.
const std::vector<const char*>& TrailsIntervalNames() {
    static const std::vector<const char*> names = {
        "intervalOne",      "intervalTwo",       "intervalThree",    "intervalFour",    "intervalFive",
        "intervalSix",      "intervalSeven",     "intervalEight",    "intervalNine",    "intervalTen",
        "intervalEleven",   "intervalTwelve",    "intervalThirteen", "intervalFourteen", "intervalFifteen",
        "intervalSixteen",  "intervalSeventeen"};
    return names;
}

namespace {

// One overload exists per summary type, and quarters() picks among them by argument type; a new
// kind of summary needs its own overload here.
ordered_json quarter(const SpotterQuarterSummary& q) {
    ordered_json j;
    j["timeouts"] = q.timeouts;
    j["anticipations"] = q.anticipations;
    j["incorrect"] = q.incorrect;
    j["inputType"] = Name(q.inputType);
    return j;
}

ordered_json quarter(const SymbolCheckQuarterSummary& q) {
    ordered_json j;
    j["correct"] = q.correct;
    j["incorrect"] = q.incorrect;
    j["timeouts"] = q.timeouts;
    j["inputType"] = Name(q.inputType);
    return j;
}

ordered_json quarter(const CodeBreakerQuarterSummary& q) {
    ordered_json j;
    j["longestTrial"] = q.longestTrial;
    j["meanTime"] = q.meanTime;
    j["incorrect"] = q.incorrect;
    j["inputType"] = Name(q.inputType);
    return j;
}

// Appends to an object already begun, so the place of the call within a ToJson function fixes
// where the four summaries appear. R needs the four quarterSummary members under these exact
// names.
template <class R>
void quarters(ordered_json& j, const R& r) {
    j["quarterSummaryOne"] = quarter(r.quarterSummaryOne);
    j["quarterSummaryTwo"] = quarter(r.quarterSummaryTwo);
    j["quarterSummaryThree"] = quarter(r.quarterSummaryThree);
    j["quarterSummaryFour"] = quarter(r.quarterSummaryFour);
}

// Starts each task record with the same three members; callers append the rest, so these stay
// first.
template <class R>
ordered_json common(const R& r) {
    ordered_json j;
    j["time"] = r.time;
    j["timeCompleted"] = r.timeCompleted;
    j["score"] = r.score;
    return j;
}

// Appends one string escaped as JSON (UTF-8 kept as it is).
void appendString(std::string& out, const std::string& s) { out += ordered_json(s).dump(-1, ' ', false); }

// The caller has already written the indentation or key in front of the value, so only members and
// the closing bracket are padded here. At level 0 members get 4 spaces and the closing bracket
// none; at level 1 they get 8 and 4.
void write(std::string& out, const ordered_json& v, int level) {
    const std::string pad(std::size_t(level + 1) * 4, ' ');
    const std::string closePad(std::size_t(level) * 4, ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        // The union branch of an optional text (the key's projectId) stays on one line.
        if (v.size() == 1 && v.begin().key() == "string" && v.begin().value().is_string()) {
            // Chosen by shape and not by position: an object anywhere in the tree whose only
            // member is a text named "string" is written this way.
            out += "{ \"string\":";
            appendString(out, v.begin().value().get<std::string>());
            out += "}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            // The separator goes before each member except the first, so no comma trails the last
            // one, which JSON would not allow.
            if (!first) out += ",\n";
            first = false;
            out += pad;
            appendString(out, it.key());
            out += ": ";
            write(out, it.value(), level + 1);
        }
        out += "\n" + closePad + "}";
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ",\n";
            first = false;
            out += pad;
            write(out, e, level + 1);
        }
        out += "\n" + closePad + "]";
    } else {
        // Numbers, booleans, null and texts end the recursion here. A double keeps its decimal
        // point, so 5 is written as 5.0, and a value that is not finite is written as null.
        out += v.dump(-1, ' ', false);
    }
}

}  // namespace

ordered_json ToJson(const PDQ_Data& r) {
    ordered_json j = common(r);
    j["questionOne"] = Name(r.questionOne);
    j["questionTwo"] = Name(r.questionTwo);
    j["questionThree"] = Name(r.questionThree);
    j["questionFour"] = Name(r.questionFour);
    j["questionFive"] = Name(r.questionFive);
    j["appVersion"] = r.appVersion;
    return j;
}

ordered_json ToJson(const Spotter_Data& r) {
    ordered_json j = common(r);
    j["meanLatency"] = r.meanLatency;
    j["timeouts"] = r.timeouts;
    j["anticipations"] = r.anticipations;
    j["incorrect"] = r.incorrect;
    j["inputType"] = Name(r.inputType);
    quarters(j, r);
    j["appVersion"] = r.appVersion;
    return j;
}

ordered_json ToJson(const SymbolCheck_Data& r) {
    ordered_json j = common(r);
    j["completed"] = r.completed;
    j["correct"] = r.correct;
    j["incorrect"] = r.incorrect;
    j["timeouts"] = r.timeouts;
    j["inputType"] = Name(r.inputType);
    quarters(j, r);
    j["appVersion"] = r.appVersion;
    return j;
}

ordered_json ToJson(const CodeBreaker_Data& r) {
    ordered_json j = common(r);
    j["completed"] = r.completed;
    j["incorrect"] = r.incorrect;
    j["longestTrial"] = r.longestTrial;
    j["iqrCompletion"] = r.iqrCompletion;
    j["inputType"] = Name(r.inputType);
    quarters(j, r);
    j["appVersion"] = r.appVersion;
    return j;
}

// Unlike the other game records this one has neither an input type nor quarter summaries; its
// seventeen intervals become separate members and not a JSON array.
ordered_json ToJson(const Trails_Data& r) {
    ordered_json j = common(r);
    j["duration"] = r.duration;
    j["layoutVersion"] = r.layoutVersion;
    j["wrongNode"] = r.wrongNode;
    j["lostContact"] = r.lostContact;
    j["longestTrial"] = r.longestTrial;
    j["iqrCompletion"] = r.iqrCompletion;
    const auto& names = TrailsIntervalNames();
    for (int i = 0; i < Trails_Data::IntervalCount; ++i) j[names[std::size_t(i)]] = r.intervals[i];
    j["appVersion"] = r.appVersion;
    return j;
}

DataSubmissionSchema_RecordKey DataSubmissionSchema_RecordKey::FromPrefs() {
    // Filled by position, and the three members share one type, so reordering them in the struct
    // would swap ids without a compile error.
    return {NimboPrefs::ProjectId(), NimboPrefs::UserID(), NimboPrefs::SourceId()};
}

ordered_json ToJson(const DataSubmissionSchema_RecordKey& key) {
    ordered_json j;
    // Only projectId may become null; an empty userId or sourceId is still sent as an empty text.
    if (key.projectId.isEmpty()) j["projectId"] = nullptr;
    else j["projectId"] = ordered_json{{"string", key.projectId.toStdString()}};
    j["userId"] = key.userId.toStdString();
    j["sourceId"] = key.sourceId.toStdString();
    return j;
}

// The tree is written from level 0 with no newline at the end, and the bytes are UTF-8 because the
// texts were put in through toStdString().
QByteArray WriteRequestBody(const ordered_json& body) {
    std::string out;
    write(out, body, 0);
    return QByteArray::fromStdString(out);
}

}  // namespace veska::NimboSchemas
