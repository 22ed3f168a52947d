// Plain records to and from JSON the way the engine serialiser does it.
#include <gtest/gtest.h>

#include "engine/json.h"

namespace jsontest {

// The gap between 0 and 2 matters: B must be written and read as its value 2, not as its position
// 1.
enum class Kind : int { A = 0, B = 2 };

struct Source {
    QString sourceId;
    QString sourceTypeModel;
};
// The names listed here are the JSON keys. They stand in the same order as the members, and the
// exact text compared in the writing test depends on that order.
ENGINE_JSON_RECORD(Source, sourceId, sourceTypeModel)

struct Sample {
    // The defaults of name and count are neither empty nor zero, so the reading tests can tell a
    // member that was left alone from one that was cleared.
    QString name = "default";
    int count = 7;
    double time = 0;
    float ratio = 0;
    bool flag = false;
    Kind kind = Kind::A;
    Source main;
    std::vector<Source> sources;
    std::vector<int> empty;
    QString never;  // a null string is written as ""
};
ENGINE_JSON_RECORD(Sample, name, count, time, ratio, flag, kind, main, sources, empty, never)

}  // namespace jsontest

using engine::JsonUtility;
using jsontest::Sample;

// Compares whole strings, so a change in key order, spacing, escaping or number format fails here.
// Quotes inside a string are escaped while ë stays as it is, and an empty list is still written as
// [].
TEST(JsonUtility, WritesMembersInDeclarationOrderCompactAndIndented) {
    Sample s;
    s.name = "Zoë \"q\"";
    s.count = -3;
    s.time = 1700000000.125;
    // 0.1f widened to double is about 0.10000000149, yet the expected text is 0.1: a float is
    // written with the digits a float needs, not those of a double.
    s.ratio = 0.1f;
    s.flag = true;
    s.kind = jsontest::Kind::B;
    s.main = {"m1", "VESKA-IT"};
    s.sources = {{"a", "x"}};
    EXPECT_EQ(JsonUtility::ToJson(s),
              "{\"name\":\"Zoë \\\"q\\\"\",\"count\":-3,\"time\":1700000000.125,\"ratio\":0.1,\"flag\":true,"
              "\"kind\":2,\"main\":{\"sourceId\":\"m1\",\"sourceTypeModel\":\"VESKA-IT\"},"
              "\"sources\":[{\"sourceId\":\"a\",\"sourceTypeModel\":\"x\"}],\"empty\":[],\"never\":\"\"}");
    EXPECT_EQ(JsonUtility::ToJson(jsontest::Source{"s", "t"}, true),
              "{\n    \"sourceId\": \"s\",\n    \"sourceTypeModel\": \"t\"\n}");
    // The nested record checks that indentation grows by four spaces a level, and the empty list
    // that it stays on one line even when indented.
    const QString pretty = JsonUtility::ToJson(s, true);
    EXPECT_TRUE(pretty.contains("\n    \"main\": {\n        \"sourceId\": \"m1\",\n")) << pretty.toStdString();
    EXPECT_TRUE(pretty.contains("\n    \"empty\": [],\n")) << pretty.toStdString();
}

TEST(JsonUtility, ReadsTolerantly) {
    Sample s;
    QString error;
    // Unknown keys are skipped whatever they hold, even nested arrays and objects. A partial
    // object sets just the members it names, and a null list element still takes a place as a
    // default record, which is why sources ends up with two entries.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(
        R"({"unknown": [1, {"x": 2}], "count": 12, "time": 3, "main": {"sourceId": "m"}, "name": null,
            "sources": [{"sourceId": "a", "extra": true}, null], "kind": 2})", s, &error))
        << error.toStdString();
    EXPECT_EQ(s.name, "default");  // null and missing keep what the record had
    EXPECT_EQ(s.count, 12);
    EXPECT_EQ(s.time, 3.0);        // an integer is a fine double
    EXPECT_EQ(s.main.sourceId, "m");
    EXPECT_EQ(s.main.sourceTypeModel, "");
    ASSERT_EQ(s.sources.size(), 2u);
    EXPECT_EQ(s.sources[0].sourceId, "a");
    EXPECT_EQ(s.sources[1].sourceId, "");
    EXPECT_EQ(s.kind, jsontest::Kind::B);

    const auto fresh = JsonUtility::FromJson<jsontest::Source>(R"({"sourceId":"z"})");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->sourceId, "z");
}

TEST(JsonUtility, UnreadableBodiesAreErrorsAndLeaveTheRecordAlone) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The first four texts fail as a whole, before a member is looked at. The others name the path
    // to the wrong value, with list positions counted from zero, then what was expected and what
    // was found. 3000000000 is a whole number but lies above the int limit of 2147483647, so it is
    // refused rather than wrapped.
    const Case cases[] = {
        {"", "not JSON"},
        {"<html>502</html>", "not JSON"},
        {"[{\"count\": 1}]", "not a JSON object"},
        {"\"text\"", "not a JSON object"},
        {R"({"count": "12"})", "count: expected a whole number from -2147483648 to 2147483647, got a string"},
        {R"({"count": 2.5})", "count: expected a whole number from -2147483648 to 2147483647, got the number 2.5"},
        {R"({"count": 3000000000})", "count: expected a whole number from -2147483648 to 2147483647, got the number 3000000000"},
        {R"({"name": 5})", "name: expected a string, got the number 5"},
        {R"({"flag": 1})", "flag: expected true or false, got the number 1"},
        {R"({"sources": [{"sourceId": "a"}, {"sourceId": 4}]})", "sources[1].sourceId: expected a string, got the number 4"},
        {R"({"main": []})", "main: expected an object, got an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Sample s;
        // 99 differs from the default 7, so a failed read that reset the record would be noticed
        // as well as one that overwrote it.
        s.count = 99;
        QString error;
        EXPECT_FALSE(JsonUtility::FromJsonOverwrite(QString::fromUtf8(c.text), s, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.count, 99);
        // The same text must also fail through the call that returns a new record, which reports
        // it by an empty result instead of a message.
        EXPECT_FALSE(JsonUtility::FromJson<Sample>(QString::fromUtf8(c.text)).has_value());
    }
    // A member that is wrong after members that were fine: nothing of it is taken.
    Sample s;
    // flag comes last and is wrong, so count and name were already readable when the error was
    // met. They must still hold 7 and "default". The error argument is left out here, as it is
    // optional.
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(R"({"count": 1, "name": "n", "flag": "yes"})", s));
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.name, "default");
}

TEST(JsonUtility, NumbersRoundTrip) {
    Sample s;
    // Compared with exact equality, not a tolerance: the text must carry enough digits to give
    // back the same double, from 1e-9 to 5e20.
    for (double t : {0.0, 1.0, -0.5, 1234567890.123456, 1e-9, 5e20}) {
        s.time = t;
        const auto back = JsonUtility::FromJson<Sample>(JsonUtility::ToJson(s));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->time, t);
    }
    // A third has no finite decimal form, so the shortened float text must still read back to the
    // very same float.
    s.ratio = 1.0f / 3.0f;
    EXPECT_EQ(JsonUtility::FromJson<Sample>(JsonUtility::ToJson(s))->ratio, 1.0f / 3.0f);
}
