// The nimbo verbs through the veska binary, against `veska dev platform-server --configure`.
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/test_support.h"

using testing_support::RunVeska;
using nlohmann::json;

namespace {

// The local platform as its own process, configured into `home`; stopped with the test.
class PlatformProcess {
public:
    explicit PlatformProcess(const QString& home, const QStringList& extra = {}) {
        p_.setProgram(testing_support::VeskaBinary());
        p_.setArguments(QStringList{"--home", home, "dev", "platform-server", "--configure"} + extra);
        p_.start();
        while (!p_.canReadLine() && p_.waitForReadyRead(20000)) {}
        announcement = json::parse(p_.readLine().toStdString(), nullptr, false);
    }
    ~PlatformProcess() {
        p_.kill();
        p_.waitForFinished();
    }
    json announcement;

private:
    QProcess p_;
};

json Parse(const QByteArray& out) { return json::parse(out.toStdString(), nullptr, false); }

TEST(NimboVerbs, EnrolFromAQrPictureSendTheNewestSessionAndShowItsBody) {
    testing_support::TempHome home;
    PlatformProcess platform(home.path());
    ASSERT_TRUE(platform.announcement.is_object());
    const QString qr = QString::fromStdString(platform.announcement["qr"].get<std::string>());
    const QString secret = QString::fromStdString(platform.announcement["clientSecret"].get<std::string>());

    // Unreadable QR pictures and texts.
    const QString blank = home.path() + "/blank.png";
    QImage(200, 200, QImage::Format_RGB32).save(blank);
    auto r = RunVeska({"--home", home.path(), "nimbo", "register", "--qr-image", blank});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Parse(r.out)["error"], "QRCODE");
    r = RunVeska({"--home", home.path(), "nimbo", "register", "--qr", "{not json"});
    EXPECT_EQ(Parse(r.out)["error"], "QRCODE");
    // A login that fails on the way says why.
    r = RunVeska({"--home", home.path(), "nimbo", "register", "--server", "http://127.0.0.1:1/", "--token", "T"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Parse(r.out)["message"].get<std::string>().rfind("the server 127.0.0.1:1 cannot be reached", 0), 0u) << r.out.toStdString();

    const QString picture = home.path() + "/code.png";
    ASSERT_EQ(QProcess::execute("qrencode", {"-o", picture, "-s", "6", qr}), 0);
    r = RunVeska({"--home", home.path(), "nimbo", "register", "--qr-image", picture});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const json enrolled = Parse(r.out);
    EXPECT_EQ(enrolled["result"], "success");
    EXPECT_EQ(enrolled["subject"], "participant-1");
    EXPECT_FALSE(r.out.contains(secret.toUtf8()));

    ASSERT_EQ(RunVeska({"--home", home.path(), "dev", "generate", "--sessions", "2", "--user", "0", "--trials", "17"}).exitCode, 0);
    // Both stored sessions wait; one submit sends them, oldest first.
    r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const json sent = Parse(r.out);
    EXPECT_EQ(sent["state"], "DONE");
    ASSERT_EQ(sent["sessions"].size(), 2u);
    for (const auto& session : sent["sessions"]) {
        ASSERT_EQ(session["parts"].size(), 5u);
        for (const auto& part : session["parts"]) EXPECT_EQ(part["outcome"], "sent") << part.dump();
    }
    EXPECT_LT(sent["sessions"][0]["session"].get<int>(), sent["sessions"][1]["session"].get<int>());
    EXPECT_EQ(sent["waiting"], 0);

    // Nothing waiting: nothing is sent, and it says so.
    for (const QStringList& extra : {QStringList{}, QStringList{"--session", QString::number(sent["sessions"][0]["session"].get<int>())}}) {
        r = RunVeska(QStringList{"--home", home.path(), "nimbo", "submit", "--user", "0"} + extra);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(Parse(r.out)["state"], "NOTHING_WAITING") << r.out.toStdString();
    }
    r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0", "--session", "9"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("no stored session 9"));

    r = RunVeska({"--home", home.path(), "nimbo", "body", "--topic", "veskait_trails", "--user", "0"});
    ASSERT_EQ(r.exitCode, 0);
    const json body = Parse(r.out);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["records"][0]["key"]["projectId"]["string"], "veska-demo");
    EXPECT_TRUE(body["records"][0]["value"].contains("intervalSeventeen"));
    EXPECT_TRUE(r.out.contains("\"projectId\": { \"string\":\"veska-demo\"}"));

    // Nothing anywhere holds a token or the client secret in the clear, except the private store.
    for (const auto& out : {enrolled.dump(), sent.dump()}) {
        EXPECT_EQ(out.find(secret.toStdString()), std::string::npos);
        EXPECT_EQ(out.find("eyJ"), std::string::npos);  // a JWT's header
    }
}

TEST(NimboVerbs, SubmitReportsEachPartAndResumesWithTheMissingOnes) {
    testing_support::TempHome home;
    PlatformProcess platform(home.path(), {"--fail-topic", "veskait_trails", "--fail-times", "1"});
    ASSERT_TRUE(platform.announcement.is_object());
    const QString server = QString::fromStdString(platform.announcement["url"].get<std::string>());
    const QString token = QString::fromStdString(platform.announcement["token"].get<std::string>());
    ASSERT_EQ(RunVeska({"--home", home.path(), "nimbo", "register", "--server", server, "--token", token}).exitCode, 0);
    ASSERT_EQ(RunVeska({"--home", home.path(), "dev", "generate", "--sessions", "1", "--user", "0", "--trials", "17"}).exitCode, 0);

    auto r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0"});
    EXPECT_NE(r.exitCode, 0);
    json out = Parse(r.out);
    EXPECT_EQ(out["state"], "ERROR_OTHER");
    const std::vector<std::string> first = {"sent", "sent", "sent", "failed", "not attempted"};
    ASSERT_EQ(out["sessions"].size(), 1u);
    json parts = out["sessions"][0]["parts"];
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(parts[i]["outcome"], first[i]) << parts[i].dump();
    EXPECT_NE(parts[3]["reason"].get<std::string>().find("with status 500: Kafka error"), std::string::npos) << parts[3].dump();
    EXPECT_EQ(out["message"], parts[3]["reason"]);
    EXPECT_EQ(out["waiting"], 1);

    r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    out = Parse(r.out);
    parts = out["sessions"][0]["parts"];
    const std::vector<std::string> second = {"already sent", "already sent", "already sent", "sent", "sent"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(parts[i]["outcome"], second[i]);

    // Results of the original generator's 10 to 14 Trails segments cannot be sent, and say so.
    ASSERT_EQ(RunVeska({"--home", home.path(), "dev", "generate", "--sessions", "1", "--user", "0", "--part-generator"}).exitCode, 0);
    r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0"});
    EXPECT_NE(r.exitCode, 0);
    out = Parse(r.out);
    parts = out["sessions"][0]["parts"];
    EXPECT_EQ(parts[3]["outcome"], "cannot be sent");
    EXPECT_EQ(parts[0]["outcome"], "sent");
    r = RunVeska({"--home", home.path(), "nimbo", "body", "--topic", "veskait_trails", "--user", "0"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("segments, not 17"));
    // Every later submit says so again, without asking the network, and never "nothing waiting";
    // a session recorded after it still goes.
    for (const bool another : {false, true}) {
        if (another) {
            ASSERT_EQ(RunVeska({"--home", home.path(), "dev", "generate", "--sessions", "1", "--user", "0", "--trials", "17"}).exitCode, 0);
        }
        r = RunVeska({"--home", home.path(), "nimbo", "submit", "--user", "0"});
        EXPECT_NE(r.exitCode, 0);
        out = Parse(r.out);
        EXPECT_EQ(out["state"], another ? "DONE" : "CANNOT_BE_SENT") << r.out.toStdString();
        EXPECT_EQ(out["cannot_be_sent"], 1);
        EXPECT_EQ(out["waiting"], 0);
        ASSERT_EQ(out["sessions"].size(), another ? 2u : 1u);
        parts = out["sessions"][0]["parts"];
        EXPECT_EQ(parts[3]["outcome"], "cannot be sent");
        EXPECT_TRUE(parts[3]["reason"].get<std::string>().find("segments, not 17") != std::string::npos) << parts[3].dump();
        EXPECT_EQ(parts[0]["outcome"], "already sent");
        if (another) {
            for (const auto& part : out["sessions"][1]["parts"]) EXPECT_EQ(part["outcome"], "sent");
        }
    }
}

}  // namespace
