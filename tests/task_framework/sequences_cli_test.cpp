// veska sequence prng|crt|tbt|dsst through the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/test_support.h"

using nlohmann::ordered_json;
using testing_support::RunVeska;

namespace {

testing_support::ProcessResult runSequence(const QStringList& args) {
    testing_support::TempHome home;
    return RunVeska(QStringList{"--home", home.path(), "sequence"} + args);
}

ordered_json runJson(const QStringList& args) {
    const auto r = runSequence(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return ordered_json::parse(r.out.toStdString());
}

std::vector<std::string> keys(const ordered_json& j) {
    std::vector<std::string> k;
    for (const auto& [key, value] : j.items()) k.push_back(key);
    return k;
}

void expectOneCharStrings(const ordered_json& a, const std::string& allowed, size_t n) {
    ASSERT_TRUE(a.is_array());
    EXPECT_EQ(a.size(), n);
    for (const auto& v : a) {
        ASSERT_TRUE(v.is_string());
        ASSERT_EQ(v.get<std::string>().size(), 1u);
        EXPECT_NE(allowed.find(v.get<std::string>()), std::string::npos);
    }
}

}  // namespace

TEST(SequenceVerb, PrngPrintsRawValuesOnePerLine) {
    const auto r = runSequence({"prng", "0", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1559595546\n1755192844\n1649316166\n1198642031\n");
    const auto none = runSequence({"prng", "-1", "0"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

TEST(SequenceVerb, CrtPrintsFortyTrials) {
    const ordered_json j = runJson({"crt", "5"});
    EXPECT_EQ(keys(j), (std::vector<std::string>{"seed", "trials"}));
    EXPECT_EQ(j["seed"], 5);
    ASSERT_EQ(j["trials"].size(), 40u);
    int rights = 0;
    for (const auto& t : j["trials"]) {
        ASSERT_EQ(keys(t), (std::vector<std::string>{"type", "side", "delayBeforeDisplay"}));
        ASSERT_TRUE(t["type"] == 0 || t["type"] == 1);
        ASSERT_TRUE(t["side"] == 0 || t["side"] == 1);
        rights += t["type"].get<int>();
        const double d = t["delayBeforeDisplay"].get<double>();
        EXPECT_GE(d, 0.2399);
        EXPECT_LT(d, 3.99);
    }
    EXPECT_EQ(rights, 20);
    // The stored float, printed in its shortest form.
    EXPECT_EQ(j["trials"][0]["delayBeforeDisplay"].get<double>(), 1.1999999);
    EXPECT_EQ(float(j["trials"][1]["delayBeforeDisplay"].get<double>()), 3.7200000286102295f);
    EXPECT_EQ(runJson({"crt", "-2147483648"})["seed"], -2147483648LL);
}

TEST(SequenceVerb, TbtPrintsTheRequestedNumberOfGlyphs) {
    const ordered_json j = runJson({"tbt", "42"});
    EXPECT_EQ(keys(j), (std::vector<std::string>{"seed", "sequence"}));
    EXPECT_EQ(j["seed"], 42);
    expectOneCharStrings(j["sequence"], "12356", 80);
    EXPECT_EQ(j["sequence"][0], "5");

    const ordered_json longer = runJson({"tbt", "4294967295", "200"});
    EXPECT_EQ(longer["seed"], 4294967295LL);
    expectOneCharStrings(longer["sequence"], "12356", 200);
    EXPECT_EQ(runJson({"tbt", "42", "0"})["sequence"], ordered_json::array());
}

TEST(SequenceVerb, DsstPrintsTheKeyButtonsAndDigits) {
    const ordered_json j = runJson({"dsst", "1"});
    EXPECT_EQ(keys(j), (std::vector<std::string>{"seed", "caption", "buttons", "symbols", "sequence"}));
    EXPECT_EQ(j["seed"], 1);
    expectOneCharStrings(j["caption"], "123456", 6);
    expectOneCharStrings(j["buttons"], "123456", 6);
    expectOneCharStrings(j["sequence"], "123456", 80);
    EXPECT_EQ(j["caption"], ordered_json({"2", "1", "4", "6", "5", "3"}));
    EXPECT_EQ(j["buttons"], ordered_json({"3", "6", "1", "4", "2", "5"}));
    EXPECT_EQ(keys(j["symbols"]), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(j["symbols"][std::to_string(k)], j["caption"][k - 1]);
}

TEST(SequenceVerb, BadArgumentsGiveOneErrorLineAndExitOne) {
    const QStringList cases[] = {
        {},
        {"bogus", "1"},
        {"prng"},
        {"prng", "1"},
        {"prng", "x", "3"},
        {"prng", "1", "-1"},
        {"prng", "1", "2", "3"},
        {"crt"},
        {"crt", "2147483648"},
        {"crt", "1", "2"},
        {"crt", "12abc"},
        {"tbt", "-1"},
        {"tbt", "4294967296"},
        {"tbt", "1", "abc"},
        {"tbt", "1", "1000001"},
        {"dsst", "1.5"},
        {"dsst", ""},
    };
    for (const QStringList& args : cases) {
        const auto r = runSequence(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        int errorLines = 0;
        for (const QByteArray& line : r.err.split('\n')) errorLines += line.startsWith("veska: ");
        EXPECT_EQ(errorLines, 1) << what << ": " << r.err.toStdString();
    }
}
