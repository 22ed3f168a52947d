// The local web backend holds each result to its endpoint's flat layout; the echo service answers
// what it got; the dev verbs configure an installation and announce themselves.
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "devservers/client.h"
#include "devservers/web_server.h"

using devservers::WebServer;
using devtest::Answer;
using devtest::Json;

namespace {

// Talks to the local web backend over real HTTP, first in this process through Started, then as a
// child process started by the dev verbs. Results are posted to an endpoint, and the list under
// dev/received is read back, so a test sees both the answer and what the server kept. The verb
// tests learn the address from the one JSON line a child prints, then compare that line with the
// settings file the verbs changed.
struct Started {
    WebServer server;
    explicit Started(WebServer::Options o = {}) : server(std::move(o)) {
        QString error;
        // Port 0 lets the system choose a free port, which is why addresses are built from
        // baseUrl(). A constructor cannot use ASSERT, so a failed start is recorded here and the
        // test body still runs on.
        if (!server.Start(0, &error)) ADD_FAILURE() << error.toStdString();
    }
    QString game(int n) const { return server.baseUrl() + "api/game/" + QString::number(n); }
};

// A questionnaire result as the app sends it.
Json pdq() {
    Json j = Json::object();
    // Appending the digit gives morvanti.pdq5001 to morvanti.pdq5006 with values 1 to 6, then
    // morvanti.pg001 to morvanti.pg003. The order of insertion matters, because the backend
    // refuses members that are out of order.
    for (int i = 1; i <= 6; ++i) j["morvanti.pdq500" + std::to_string(i)] = i;
    for (int i = 1; i <= 3; ++i) j["morvanti.pg00" + std::to_string(i)] = 0;
    j["morvanti.pg004"] = "UXVlc3Rpb25uYWlyZQo=";
    j["veskaitToken"] = "";
    return j;
}

}  // namespace

TEST(WebServer, KeepsResultsInTheLayoutOfTheirEndpoint) {
    Started s;
    const Answer a = devtest::PostJson(s.game(1), pdq(), "application/json");
    ASSERT_TRUE(a.ok) << a.text.toStdString();
    EXPECT_EQ(a.header("STATUS"), "HTTP/1.1 200 OK");
    const Json got = devtest::Get(s.server.baseUrl() + "dev/received").json;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value("path", ""), "/api/game/1");
    EXPECT_EQ(got[0]["body"].dump(), pdq().dump());  // members in the order received
}

TEST(WebServer, RefusesBodiesThatAreNotTheResult) {
    Started s;
    // Each call alters a fresh copy of the valid result, so such a case differs from an accepted
    // body in one member only.
    auto changed = [](auto change) {
        Json j = pdq();
        change(j);
        return j;
    };
    Json renamed = Json::object();  // names the app forgot to rewrite
    const Json original = pdq();
    for (auto it = original.begin(); it != original.end(); ++it) {
        std::string k = it.key();
        // The dot of "morvanti." is at index 8, so morvanti.pdq5001 becomes morvanti_pdq5001. A
        // name without the prefix, such as veskaitToken, stays as it is.
        if (k.rfind("morvanti.", 0) == 0) k.replace(8, 1, "_");
        renamed[k] = it.value();
    }
    // Most members are missing here too, but the expected message names the first wrong position,
    // counted from 1.
    Json swapped = Json::object();
    swapped["morvanti.pdq5002"] = 2;
    swapped["morvanti.pdq5001"] = 1;
    struct Case {
        const char* what;
        int game;
        QByteArray body;
        QString type;
        int status;
        // A fragment that must occur somewhere in the answer's message; the rest of the wording is
        // free.
        const char* reason;
    };
    const Case cases[] = {
        {"names not rewritten", 1, QByteArray::fromStdString(renamed.dump()), "application/json", 400, "\"morvanti_pdq5001\", expected \"morvanti.pdq5001\""},
        {"members out of order", 1, QByteArray::fromStdString(swapped.dump()), "application/json", 400, "member 1 is \"morvanti.pdq5002\""},
        {"member missing", 1, QByteArray::fromStdString(changed([](Json& j) { j.erase("veskaitToken"); }).dump()), "application/json", 400, "\"veskaitToken\" is missing"},
        {"int as text", 1, QByteArray::fromStdString(changed([](Json& j) { j["morvanti.pg002"] = "0"; }).dump()), "application/json", 400, "\"morvanti.pg002\" must be a whole number"},
        {"CSV not Base64", 1, QByteArray::fromStdString(changed([](Json& j) { j["morvanti.pg004"] = "Score,12\n"; }).dump()), "application/json", 400, "not Base64"},
        {"another endpoint's layout", 2, QByteArray::fromStdString(pdq().dump()), "application/json", 400, "expected \"morvanti.s001\""},
        {"not an object", 1, "[1,2]", "application/json", 400, "not a JSON object"},
        {"not JSON", 1, "morvanti.pdq5001=1", "application/x-www-form-urlencoded", 415, "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = devtest::Call(engine::WebRequest::Post(s.game(c.game), c.body, c.type));
        EXPECT_EQ(a.status, c.status);
        EXPECT_NE(a.json.value("message", "").find(c.reason), std::string::npos) << a.text.toStdString();
    }
    // All cases share one server, so a single refused body that was kept would show up here.
    EXPECT_TRUE(devtest::Get(s.server.baseUrl() + "dev/received").json.empty());
    // The body is valid for game 1, so the 404 comes from the endpoint and not from the layout.
    EXPECT_EQ(devtest::PostJson(s.server.baseUrl() + "api/game/6", pdq(), "application/json").status, 404);
}

TEST(WebServer, EchoAndInjectedFailures) {
    // With failTimes at 1, the first post to the path gets the 500 and the second one is accepted.
    Started s(WebServer::Options{.failPath = "/api/game/1", .failTimes = 1});
    EXPECT_EQ(devtest::PostJson(s.game(1), pdq(), "application/json").error, "500 Internal Server Error");
    EXPECT_TRUE(devtest::PostJson(s.game(1), pdq(), "application/json").ok);

    // Written without spaces, so that dump() of the parsed body can give back exactly the same
    // text further down.
    const QByteArray sent = R"({"testString":"hello","number":3,"flag":true})";
    const Answer echo = devtest::Call(engine::WebRequest::Post(s.server.echoUrl(), sent, "application/json"));
    ASSERT_TRUE(echo.ok);
    EXPECT_EQ(echo.json.value("data", ""), sent.toStdString());
    EXPECT_NE(echo.json.value("headers", "").find("Content-Type: application/json"), std::string::npos);
    const Json got = devtest::Get(s.server.baseUrl() + "dev/received").json;
    // Three posts were made, but the one answered with the injected 500 is not kept. That leaves
    // the accepted result at index 0 and the echo at index 1.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].value("path", ""), "/echo");
    EXPECT_EQ(got[1]["body"].dump(), sent.toStdString());
}

namespace {
// Starts a dev verb, returns its first stdout line; the process is stopped by the caller.
Json announce(QProcess& p, const QStringList& args) {
    p.start(testing_support::VeskaBinary(), args);
    if (!p.waitForStarted(10000)) return Json();
    // The line may arrive in pieces, so reads are joined until a newline appears. The time limit
    // applies to each wait, not to the whole line.
    QByteArray line;
    while (!line.contains('\n') && p.waitForReadyRead(20000)) line += p.readAllStandardOutput();
    // With exceptions switched off, unreadable output gives a discarded value, so the caller's
    // is_object() check fails instead of the parser throwing.
    return Json::parse(line.left(line.indexOf('\n')).toStdString(), nullptr, false);
}
// Ends the server when the test's scope closes, also when an ASSERT returns early. It must be
// declared after its QProcess, so that it is destroyed first and the reference is still valid.
struct Stopped {
    QProcess& p;
    ~Stopped() {
        p.kill();
        p.waitForFinished(10000);
    }
};
}  // namespace

TEST(DevVerbs, ServersAnnounceThemselvesAndConfigureTheInstallation) {
    testing_support::TempHome home;
    const QString settings = home.path() + "/settings.json";
    // Seeds one unrelated section and one unrelated key inside "web", so that the merge is checked
    // at both levels.
    testing_support::WriteFile(settings, R"({"aboutLinks": {"sponsor": "https://example.org/"}, "web": {"keep": 1}})");

    QProcess web;
    Stopped stopWeb{web};
    const Json w = announce(web, {"--home", home.path(), "dev", "web-server", "--port", "0", "--configure"});
    ASSERT_TRUE(w.is_object()) << web.readAllStandardError().toStdString();
    const std::string url = w.value("url", "");
    EXPECT_EQ(w.value("echo", ""), url + "echo");
    EXPECT_TRUE(devtest::Get(QString::fromStdString(url) + "dev/received").json.is_array());

    QProcess platform;
    Stopped stopPlatform{platform};
    // Runs against the same home while the web server is still up, so its changes must add to the
    // settings the first verb wrote.
    const Json p = announce(platform, {"--home", home.path(), "dev", "platform-server", "--configure"});
    ASSERT_TRUE(p.is_object()) << platform.readAllStandardError().toStdString();
    const std::string base = p.value("url", "");
    EXPECT_EQ(p.value("qr", ""), base + "managementportal/api/meta-token/" + p.value("token", ""));
    EXPECT_TRUE(devtest::Get(QString::fromStdString(p.value("qr", ""))).ok);

    // Both announcements have been read by now; the test relies on each verb writing its settings
    // before it prints its line.
    const Json merged = Json::parse(testing_support::ReadFile(settings).toStdString(), nullptr, false);
    EXPECT_EQ(merged["aboutLinks"].value("sponsor", ""), "https://example.org/");  // other settings kept
    EXPECT_EQ(merged["web"].value("keep", 0), 1);
    EXPECT_EQ(merged["web"].value("defaultSubmitURL", ""), url);
    EXPECT_EQ(merged["web"].value("postDataURL", ""), url + "echo");
    EXPECT_EQ(merged["nimbo"].value("serverURL", ""), base);
    EXPECT_EQ(merged["nimbo"].value("clientId", ""), p.value("clientId", ""));
    // The two defaults differ on purpose: if the secret were absent on both sides, "" would not
    // equal "x" and the check would fail.
    EXPECT_EQ(merged["nimbo"].value("clientSecret", ""), p.value("clientSecret", "x"));
    const auto perms = QFileInfo(settings).permissions();  // it holds the client secret
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST(DevVerbs, BadOptionsAreOneLineErrors) {
    testing_support::TempHome home;
    // Covers values out of range, such as a port above 65535 or zero failures, as well as names
    // and combinations the verbs do not accept.
    const QStringList bad[] = {
        {"dev", "platform-server", "--port", "70000"},
        {"dev", "platform-server", "--fail-topic", "veskait_nothing"},
        {"dev", "platform-server", "--fail-times", "2"},
        {"dev", "platform-server", "--meta-status", "500"},
        {"dev", "web-server", "--fail-path", "/api/game/9"},
        {"dev", "web-server", "--fail-path", "/echo", "--fail-times", "0"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = testing_support::RunVeska(QStringList{"--home", home.path()} + args);
        EXPECT_NE(r.exitCode, 0);
        // Empty output also means that no server announced itself.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // A settings file that is not JSON is not overwritten.
    testing_support::WriteFile(home.path() + "/settings.json", "not json");
    const auto r = testing_support::RunVeska({"--home", home.path(), "dev", "web-server", "--configure"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(testing_support::ReadFile(home.path() + "/settings.json"), "not json");
}
