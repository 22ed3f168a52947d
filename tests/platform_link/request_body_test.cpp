// The produce request body: exact text, the project-id union, enumerations by name, and the
// six shipped schema texts describing the records exactly.
#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/test_support.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_prefs.h"
#include "storage/test_data.h"

using namespace veska;
using namespace veska::NimboSchemas;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The fractions .125 and .5 are exact in binary, so the times print without rounding digits. Each
// question has a different answer, so two swapped fields would show in the text.
PDQ_Data SmallPdq() {
    PDQ_Data r;
    r.time = 1706788800.125;
    r.timeCompleted = 1706788000.5;
    r.score = 2000;
    r.questionOne = PDQAnswer::NEVER;
    r.questionTwo = PDQAnswer::RARELY;
    r.questionThree = PDQAnswer::SOMETIMES;
    r.questionFour = PDQAnswer::OFTEN;
    r.questionFive = PDQAnswer::VERYOFTEN;
    r.appVersion = 1;
    return r;
}

// Compares whole bytes rather than parsed JSON, because spacing and member order are part of what
// is fixed here.
TEST(RequestBody, ExactTextWithTheProjectUnionAndAnswerNames) {
    testing_support::TempHome home;
    NimboPrefs::Init();
    NimboPrefs::SetProjectId("Study-1");
    NimboPrefs::SetUserID("sub-9");
    NimboPrefs::SetSourceId("src-3");
    DataSubmissionSchema_PDQ env(SmallPdq());
    // The quote here and the line break in the value schema must come out escaped, since each
    // schema travels as a string inside the JSON body.
    env.SetKeySchema("K\"s");
    env.SetValueSchema("{\n}");
    // The project line has a space after its brace and none after its colon, unlike the indented
    // dump around it. A plain dump(4) would therefore not equal this text when a project is set.
    const QByteArray expected =
        "{\n"
        "    \"key_schema\": \"K\\\"s\",\n"
        "    \"value_schema\": \"{\\n}\",\n"
        "    \"records\": [\n"
        "        {\n"
        "            \"key\": {\n"
        "                \"projectId\": { \"string\":\"Study-1\"},\n"
        "                \"userId\": \"sub-9\",\n"
        "                \"sourceId\": \"src-3\"\n"
        "            },\n"
        "            \"value\": {\n"
        "                \"time\": 1706788800.125,\n"
        "                \"timeCompleted\": 1706788000.5,\n"
        "                \"score\": 2000,\n"
        "                \"questionOne\": \"NEVER\",\n"
        "                \"questionTwo\": \"RARELY\",\n"
        "                \"questionThree\": \"SOMETIMES\",\n"
        "                \"questionFour\": \"OFTEN\",\n"
        "                \"questionFive\": \"VERYOFTEN\",\n"
        "                \"appVersion\": 1\n"
        "            }\n"
        "        }\n"
        "    ]\n"
        "}";
    EXPECT_EQ(env.Body(), expected);
}

TEST(RequestBody, WithoutAProjectTheKeyHoldsNullAndTheTextIsTheIndentedDump) {
    testing_support::TempHome home;
    NimboPrefs::Init();  // fresh store: no project
    DataSubmissionSchema_PDQ env(SmallPdq());
    const json parsed = json::parse(env.Body().toStdString());
    EXPECT_TRUE(parsed["records"][0]["key"]["projectId"].is_null());
    // With no project there is no union object to write, so the body is the same as the plain
    // dump.
    EXPECT_EQ(env.Body().toStdString(), env.ToJson().dump(4));
}

// The names imitate pieces of the body itself: quotes, a projectId member, a numeric inputType,
// unbalanced braces. A body put together by searching and replacing text could mistake them for
// structure.
TEST(RequestBody, ProjectNamesThatLookLikeJsonOrDigitsStayData) {
    testing_support::TempHome home;
    NimboPrefs::Init();
    const QString names[] = {"A \"quoted\" \\ study", "\"projectId\": \"x\"", "\"inputType\": 2", "Ünïcode 研究 ✔", "}{"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        NimboPrefs::SetProjectId(name);
        Spotter_Data spotter;
        spotter.inputType = InputType::MOUSE;
        DataSubmissionSchema_Spotter env(spotter);
        const json parsed = json::parse(env.Body().toStdString());  // throws on a broken body
        const json& key = parsed["records"][0]["key"];
        ASSERT_TRUE(key["projectId"].is_object());
        // One member means that nothing in the name broke out and became a member of its own.
        EXPECT_EQ(key["projectId"].size(), 1u);
        EXPECT_EQ(QString::fromStdString(key["projectId"]["string"].get<std::string>()), name);
        // The real enumeration is written by name even when the project name contains the text
        // "inputType": 2. The next line checks the same one level deeper, in a summary left at its
        // default.
        EXPECT_EQ(parsed["records"][0]["value"]["inputType"], "MOUSE");
        EXPECT_EQ(parsed["records"][0]["value"]["quarterSummaryFour"]["inputType"], "UNKNOWN");
    }
}

// ---- a small validator of the Avro JSON encoding, enough for these schemas

class AvroCheck {
public:
    // An instance serves one Check(): the named types it meets stay registered, so checking a
    // record a second time would report its type as defined twice.
    explicit AvroCheck(const json& schema) : root_(schema) {}
    // Empty when `value` is an encoding of the schema, else where it is not.
    std::string Check(const ordered_json& value) { return check(root_, value, "$", ""); }

private:
    // Walks schema and value together and returns the first mismatch, or an empty text. `at` is
    // the path so far, such as "$.quarterSummaryTwo.inputType", and `ns` is the enclosing
    // namespace. `byReference` is true when the type was reached through its name, so that it is
    // not registered again.
    std::string check(const json& type, const ordered_json& v, const std::string& at, const std::string& ns,
                      bool byReference = false) {
        if (type.is_string()) {
            const std::string t = type.get<std::string>();
            // Whole numbers pass as well, since JSON does not set them apart from doubles.
            if (t == "double") return v.is_number() ? "" : at + ": not a number";
            if (t == "int") {
                if (!v.is_number_integer()) return at + ": not an integer";
                // Read as 64 bits first, so that a value such as 2147483648 is seen to be out of
                // range instead of wrapping.
                const auto i = v.get<std::int64_t>();
                return i >= INT32_MIN && i <= INT32_MAX ? "" : at + ": beyond int";
            }
            if (t == "string") return v.is_string() ? "" : at + ": not a string";
            if (t == "null") return v.is_null() ? "" : at + ": not null";
            // A name without a dot belongs to the enclosing namespace: "T" inside "a.b" is looked
            // up as "a.b.T".
            const std::string full = t.find('.') == std::string::npos && !ns.empty() ? ns + "." + t : t;
            // Types are registered as the walk meets them, so a name used ahead of its definition
            // ends here. So does a primitive not handled above, such as "long".
            if (!named_.count(full)) return at + ": unknown type " + t;
            return check(named_[full], v, at, ns, true);
        }
        if (type.is_array()) {  // union: null, or {"branch": value}
            if (v.is_null()) {
                for (const auto& b : type)
                    if (b == "null") return "";
                return at + ": null not in union";
            }
            if (!v.is_object() || v.size() != 1) return at + ": union value is not a one-member object";
            // Branches are compared by their plain names only; one defined inside the union is
            // passed over.
            for (const auto& b : type)
                if (b.is_string() && b.get<std::string>() == v.begin().key()) return check(b, v.begin().value(), at, ns);
            return at + ": branch " + v.begin().key() + " not in union";
        }
        const std::string kind = type.at("type").get<std::string>();
        // A type without a namespace of its own inherits the enclosing one and passes it on to its
        // fields.
        const std::string myNs = type.contains("namespace") ? type["namespace"].get<std::string>() : ns;
        const std::string name = type.at("name").get<std::string>();
        if (!byReference) {
            if (named_.count(myNs + "." + name)) return at + ": " + name + " defined twice";
            named_[myNs + "." + name] = type;
        }
        if (kind == "enum") {
            if (!v.is_string()) return at + ": enum value is not a name";
            for (const auto& s : type["symbols"])
                if (s.get<std::string>() == v.get<std::string>()) return "";
            return at + ": " + v.get<std::string>() + " is no symbol";
        }
        if (kind != "record") return at + ": unsupported " + kind;
        if (!v.is_object()) return at + ": not an object";
        const auto& fields = type["fields"];
        // Equal counts are needed before the loop: `member` moves on once per field and would
        // otherwise run past the end.
        if (fields.size() != v.size()) return at + ": " + std::to_string(v.size()) + " members for " + std::to_string(fields.size()) + " fields";
        auto member = v.begin();
        for (const auto& f : fields) {
            const std::string fname = f["name"].get<std::string>();
            // Order counts, not just presence. This is why the values are ordered_json, which
            // keeps the order of insertion; plain json would sort the members by name.
            if (member.key() != fname) return at + ": member " + member.key() + " where the schema has " + fname;
            const std::string e = check(f["type"], member.value(), at + "." + fname, myNs);
            if (!e.empty()) return e;
            ++member;
        }
        return "";
    }
    json root_;
    // Keyed by full name, namespace included.
    std::map<std::string, json> named_;
};

// Throws when the text is missing, so the test fails with the schema's name instead of a parse
// error.
json Schema(const QString& name) {
    const auto text = engine::Resources::LoadText(NimboConfig::schemasFilePath + name + ".avsc");
    if (!text) throw std::runtime_error("missing schema " + name.toStdString());
    return json::parse(text->toStdString());
}

TEST(SchemaTexts, DescribeTheRecordsExactly) {
    // A fixed seed gives the same random records on every run, so a failure can be repeated.
    engine::Random::InitState(7);
    SessionStorage s;
    s.SetQuestionaire(DataStorageScript::RandomQuestionaire());
    s.SetCRT(DataStorageScript::RandomCRT(12, 12));
    s.SetNBack(DataStorageScript::RandomNBack(13, 13));
    s.SetDSST(DataStorageScript::RandomDSST(10, 10));
    s.SetTMT(DataStorageScript::RandomTMT(17, 17));
    const std::pair<QString, ordered_json> values[] = {
        {NimboConfig::PS_PDQ5.topicName, ToJson(NimboData::QuestionnaireData(s))},
        {NimboConfig::PS_Spotter.topicName, ToJson(NimboData::CRTData(s))},
        {NimboConfig::PS_SymbolCheck.topicName, ToJson(NimboData::NBackData(s))},
        {NimboConfig::PS_CodeBreaker.topicName, ToJson(NimboData::DSSTData(s))},
        {NimboConfig::PS_Trails.topicName, ToJson(NimboData::TMTData(s))},
    };
    for (const auto& [topic, value] : values) {
        SCOPED_TRACE(topic.toStdString());
        // The topic name also names the schema file. Each topic gets a checker of its own, which
        // keeps types registered by one schema out of the next.
        EXPECT_EQ(AvroCheck(Schema(topic)).Check(value), "");
    }
    // A value that breaks the schema is caught (the check is not vacuous).
    ordered_json broken = values[1].second;
    // Still a string, so only the comparison with the symbols can reject it. It sits in a nested
    // record, which shows that the walk gets that far.
    broken["quarterSummaryTwo"]["inputType"] = "TOUCH";
    EXPECT_NE(AvroCheck(Schema(NimboConfig::PS_Spotter.topicName)).Check(broken), "");

    // No project takes the null branch of the union and "P" the string branch, so both are
    // checked.
    for (const QString& project : {QString(), QString("P")}) {
        DataSubmissionSchema_RecordKey key{project, "u", "s"};
        EXPECT_EQ(AvroCheck(Schema("observation_key")).Check(ToJson(key)), "");
    }
}

}  // namespace
