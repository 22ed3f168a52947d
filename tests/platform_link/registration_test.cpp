// Enrolment and token refresh against a scripted platform on 127.0.0.1.
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/time.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_link.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"
#include "platform_link/nimbo_token_journal.h"
#include "script_server.h"

using namespace veska;
using namespace platform_test;
using W = NimboRegistrationHandler::Warnings;
using E = NimboRegistrationHandler::Errors;

namespace {

// What a test's platform does; by default a whole enrolment succeeds.
struct Platform {
    Reply meta = Reply::Json(200, "");  // body filled in with the base URL when empty
    int tokenStatus = 200;
    bool tokenWithoutRefresh = false;
    QByteArray accessPayload = R"({"user_name":"sub-1","sources":[]})";
    int sourceStatus = 200;
    QByteArray subjectSources = R"([])";
    int refreshStatus = 200;  // the exchanges after the first
    int tokenExchanges = 0;
    QByteArray tokenErrorBody = R"({"error":"invalid_grant"})";
    QByteArray spentToken;  // a refresh token answered with invalid_grant
};

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        // The server's port is known only at run time, so the settings are written here, and
        // before NimboConfig::Load() reads them. The limit of 0.5 seconds keeps the flows that are
        // never answered short.
        testing_support::WriteFile(home.path() + "/settings.json",
                                   QString(R"({"nimbo": {"serverURL": "%1", "clientId": "app", "clientSecret": "s3cr3t",
                                               "requestTimeLimitSeconds": 0.5}})")
                                       .arg(server.base())
                                       .toUtf8());
        NimboConfig::Load();
        NimboPrefs::Init();
        handler = NimboRegistrationHandler::Instance();
        ASSERT_NE(handler, nullptr);
    }

    Reply answer(const Request& r) {
        const QByteArray portal = "/p/managementportal/";
        if (r.path.contains("/api/meta-token/")) {
            Reply m = p.meta;
            if (m.body.isEmpty() && !m.never) m.body = R"({"refreshToken":"R0","privacyPolicyUrl":"x","baseUrl":")" + server.base().toUtf8() + R"(p/"})";
            return m;
        }
        if (r.path.endsWith("managementportal/oauth/token")) {
            const int n = ++p.tokenExchanges;
            if (!p.spentToken.isEmpty() && r.body.endsWith("refresh_token=" + p.spentToken))
                return Reply::Json(400, R"({"error":"invalid_grant"})");
            const int status = n == 1 ? p.tokenStatus : p.refreshStatus;
            if (status == 401) return Reply::Json(status, R"({"error":"invalid_client","error_description":"Bad client credentials"})");
            if (status != 200) return Reply::Json(status, p.tokenErrorBody);
            QByteArray body = R"({"access_token":")" + Jwt(p.accessPayload, "s" + QByteArray::number(n)) + R"(","token_type":"bearer")";
            if (!p.tokenWithoutRefresh) body += R"(,"refresh_token":"R)" + QByteArray::number(n) + "\"";
            return Reply::Json(200, body + "}");
        }
        if (r.path == portal + "api/subjects/sub-1/sources" && r.method == "POST")
            return p.sourceStatus == 200 ? Reply::Json(200, R"({"sourceId":"src-new","sourceName":"n"})")
                                         : Reply::Json(p.sourceStatus, R"({"message":"exists"})");
        if (r.path == portal + "api/subjects/sub-1")
            return Reply::Json(200, R"({"project":{"projectName":"Memory study"},"sources":)" + p.subjectSources + "}");
        return Reply::Json(404, "{}");
    }

    // Starts a flow with `start` and runs frames until it has reported; returns what it reported.
    struct Outcome {
        // Counts successes and failures together; 1 means the flow reported exactly once.
        int calls = 0;
        std::optional<W> warning;
        std::optional<E> error;
    };
    // The callbacks share ownership of the outcome, so a report that arrives after run() has
    // returned still writes to live memory. The caller gets a copy. If the flow never reports, the
    // frame limit ends the wait and `calls` is 0.
    Outcome run(const std::function<void(NimboRegistrationHandler::Success, NimboRegistrationHandler::Failure)>& start) {
        auto out = std::make_shared<Outcome>();
        start([out](W w) { ++out->calls, out->warning = w; }, [out](E e) { ++out->calls, out->error = e; });
        RunFrames(rt, [&] { return out->calls > 0; });
        // The condition is never true, so all 5 frames run, half a second on the clock. A second
        // report in that time would raise `calls` to 2.
        RunFrames(rt, [] { return false; }, 5);  // nothing more arrives
        return *out;
    }

    testing_support::TempHome home;
    // Declared before the server, whose script reads it, and therefore destroyed after it.
    Platform p;
    ScriptServer server{[this](const Request& r) { return answer(r); }};
    engine::Runtime rt;
    NimboRegistrationHandler* handler = nullptr;
};

TEST_F(Registration, TextLoginStoresFiveValuesAndTheTokensOfTheSecondExchange) {
    const auto out = run([&](auto ok, auto fail) { handler->Register(server.base() + "x/login", "  T0K  ", ok, fail); });
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.warning, W::NONE);

    // The address lost its last segment ("login") and the token its spaces.
    ASSERT_EQ(server.requestsTo("/x/managementportal/api/meta-token/T0K").size(), 1);
    // The first exchange spends R0 from the meta token, the second spends the R1 that the first
    // returned.
    const auto tokens = server.requestsTo("/p/managementportal/oauth/token");
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].headers["authorization"], "Basic " + QByteArray("app:s3cr3t").toBase64());
    EXPECT_EQ(tokens[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(tokens[0].body, "grant_type=refresh_token&refresh_token=R0");
    EXPECT_EQ(tokens[1].body, "grant_type=refresh_token&refresh_token=R1");
    const auto source = server.requestsTo("/p/managementportal/api/subjects/sub-1/sources");
    ASSERT_EQ(source.size(), 1);
    EXPECT_EQ(source[0].body, handler->registerSourceBody);
    EXPECT_EQ(source[0].headers["content-type"], "application/json");
    // The source is registered with the first access token, which places this request between the
    // two exchanges.
    EXPECT_EQ(source[0].headers["authorization"], "Bearer " + Jwt(p.accessPayload, "s1"));

    // Signature "s2" and R2 show that the second pair replaced the first in the store.
    EXPECT_EQ(NimboPrefs::AccessToken(), Jwt(p.accessPayload, "s2"));
    EXPECT_EQ(NimboPrefs::RefreshToken(), "R2");
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:SubID"), "sub-1");
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:SourceID"), "src-new");
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:ProjectId"), "Memory study");
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:BaseURL"), server.base() + "p/");
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:RefreshToken"), "R2");
}

TEST_F(Registration, UnreadableAddressesAndQrTextsFailWithQrcodeWithoutARequest) {
    // In turn: no address, a scheme without a host, a space inside the host, and an IPv6 bracket
    // that is never closed.
    for (const QString& address : {QString(), QString("https://"), QString("exa mple.org"), QString("http://[::1")}) {
        const auto out = run([&](auto ok, auto fail) { handler->Register(address, "T", ok, fail); });
        EXPECT_EQ(out.error, E::QRCODE) << address.toStdString();
    }
    // The second text is valid JSON but an array, so parsing alone is not enough to accept a QR
    // text.
    for (const QString& qr : {QString("not json"), QString("[\"refreshToken\"]"), QString()}) {
        const auto out = run([&](auto ok, auto fail) { handler->Register(qr, ok, fail); });
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.error, E::QRCODE) << qr.toStdString();
    }
    // Checked once after both loops, so it covers all seven inputs.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Registration, QrJsonRegistersAgainstTheDefaultServer) {
    NimboPrefs::SetBaseURL("http://127.0.0.1:9/elsewhere/");
    // The default server's portal is serverURL + "managementportal/"; the script serves "/p/".
    NimboLink::Current().config.serverURL = server.base() + "p/";
    const auto out = run([&](auto ok, auto fail) { handler->Register(R"({"refreshToken":"R0"})", ok, fail); });
    EXPECT_EQ(out.warning, W::NONE);
    EXPECT_EQ(NimboPrefs::BaseURL(), "");
    EXPECT_EQ(server.requestsTo("/p/managementportal/oauth/token").value(0).body, "grant_type=refresh_token&refresh_token=R0");
}

TEST_F(Registration, A409MetaTokenIsRetriedForTheWindowAndThenAccepted) {
    // Digits "410" inside a longer number (here the token; on a busy machine also the test
    // server's port) do not make the login gone.
    p.meta = Reply::Json(409, R"({"refreshToken":"R41077","privacyPolicyUrl":"x","baseUrl":")" + server.base().toUtf8() + R"(p/"})");
    double successAt = -1;
    auto out = std::make_shared<Outcome>();
    // The window opens when the first exchange is sent, which is at once; when the test's server
    // sees that request depends on how busy the machine is, so it is no measure of the window.
    const double startedAt = engine::Time::realtimeSinceStartup;
    handler->Register(server.base() + "x/", "T", [&, out](W w) { ++out->calls, out->warning = w, successAt = engine::Time::realtimeSinceStartup; },
                      [out](E e) { ++out->calls, out->error = e; });
    // Short frames: each lets the network work for a few real milliseconds, so on a busy machine
    // an answer spans several frames, and long ones would eat the window between retries.
    RunFrames(rt, [&] { return out->calls > 0; }, 5000, 0.02);
    EXPECT_EQ(out->warning, W::NONE);
    EXPECT_GE(server.requestsTo("/x/managementportal/api/meta-token/T").size(), 5);
    EXPECT_GE(successAt - startedAt, 10.0);
    EXPECT_EQ(NimboPrefs::SourceId(), "src-new");
    EXPECT_EQ(server.requestsTo("/p/managementportal/oauth/token").value(0).body, "grant_type=refresh_token&refresh_token=R41077");
}

TEST_F(Registration, MetaTokenGoneOrWithoutBaseUrl) {
    struct Case {
        Reply meta;
        E expected;
        int requests;
    };
    const Case cases[] = {
        {Reply::Json(410, "{}"), E::CODE410, 1},
        {Reply::Json(500, R"({"status":410})"), E::CODE410, 1},  // "410" in the body
        {Reply::Json(200, R"({"refreshToken":"R0"})"), E::OTHER, 1},
        {Reply::Json(200, R"(["not an object"])"), E::OTHER, 1},
    };
    for (const Case& c : cases) {
        p.meta = c.meta;
        NimboPrefs::SetBaseURL("http://left.over/");
        const int before = int(server.requests().size());
        const auto out = run([&](auto ok, auto fail) { handler->Register(server.base() + "x/", "T", ok, fail); });
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.error, c.expected) << c.meta.status;
        EXPECT_EQ(int(server.requests().size()) - before, c.requests);
        // Nothing of the failed login is stored; what was there stays.
        EXPECT_EQ(NimboPrefs::BaseURL(), "http://left.over/");
        EXPECT_FALSE(handler->lastCause().empty());
    }
}

TEST_F(Registration, AnExistingSourceOfTheAppIsAdoptedWithCode409) {
    p.sourceStatus = 409;
    // "VESKA-IT-2" begins with the app's model name but must not match, so the comparison has to
    // be exact. Two entries do match, and the first, v-1, is taken.
    p.subjectSources = R"([{"sourceId":"o-1","sourceTypeModel":"VESKA-IT-2"},{"sourceId":"v-1","sourceTypeModel":"VESKA-IT"},
                           {"sourceId":"v-2","sourceTypeModel":"VESKA-IT"}])";
    const auto out = run([&](auto ok, auto fail) { handler->Register(server.base() + "x/", "T", ok, fail); });
    EXPECT_EQ(out.warning, W::CODE409);
    EXPECT_EQ(NimboPrefs::SourceId(), "v-1");
}

TEST_F(Registration, AnEnrolmentThatFailsAfterTheFirstTokensStoresNothingOfIt) {
    struct Case {
        const char* name;
        std::function<void(Platform&)> setup;
    };
    const Case cases[] = {
        {"source exists, none of the app", [](Platform& p) { p.sourceStatus = 409; p.subjectSources = R"([{"sourceId":"o","sourceTypeModel":"Other"}])"; }},
        {"source refused", [](Platform& p) { p.sourceStatus = 500; }},
        {"token not a JWT", [](Platform& p) { p.accessPayload = "not json"; }},
        {"no subject in the token", [](Platform& p) { p.accessPayload = R"({"sub":"x"})"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome fresh;
        NimboPrefs::Init();
        p = Platform{};
        c.setup(p);
        const auto out = run([&](auto ok, auto fail) { handler->Register(server.base() + "x/", "T", ok, fail); });
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.error, E::OTHER);
        for (const char* key : {"NIMBO:RefreshToken", "NIMBO:AccessToken", "NIMBO:SubID", "NIMBO:SourceID", "NIMBO:ProjectId"})
            EXPECT_FALSE(engine::PlayerPrefs::HasKey(key)) << key;
        EXPECT_FALSE(NimboPrefs::Enrolled());
        EXPECT_FALSE(handler->lastCause().Describe().isEmpty());
    }
}

TEST_F(Registration, ATokenAnswerWithoutARefreshTokenKeepsTheOneUsed) {
    // A server may keep the refresh token (RFC 6749 6): the one from the QR code stays valid.
    p.tokenWithoutRefresh = true;
    auto out = run([&](auto ok, auto fail) { handler->Register(server.base() + "x/", "T", ok, fail); });
    EXPECT_EQ(out.warning, W::NONE);
    EXPECT_EQ(NimboPrefs::RefreshToken(), "R0");
    EXPECT_FALSE(NimboPrefs::AccessToken().isEmpty());
}

TEST_F(Registration, RefreshAsksForEnrolmentOnlyForARevokedGrantAndReplacesThePairOnSuccess) {
    // Without a refresh token there is nothing to ask the server.
    auto none = run([&](auto ok, auto fail) { handler->StartCoroutine(handler->RefreshRefreshToken(ok, fail)); });
    EXPECT_EQ(none.error, E::REFRESH_TOKEN);
    EXPECT_EQ(handler->lastCause().kind, DeliveryCause::Kind::NotEnrolled);
    EXPECT_EQ(p.tokenExchanges, 0);

    NimboPrefs::SetBaseURL(server.base() + "p/");
    NimboPrefs::SetRefreshToken("R-old");
    struct Case {
        int status;
        QByteArray body;
        std::optional<E> expected;
        DeliveryCause::Kind cause;
    };
    const Case cases[] = {
        {400, R"({"error":"invalid_grant"})", E::REFRESH_TOKEN, DeliveryCause::Kind::EnrolAgain},
        // The app's own client refused: a configuration fault, not the participant's enrolment.
        {401, "", E::OTHER, DeliveryCause::Kind::Credentials},
        {400, R"({"error":"invalid_request"})", E::OTHER, DeliveryCause::Kind::Refused},
        {503, R"({"error":"down"})", E::OTHER, DeliveryCause::Kind::Refused},
        {200, "", std::nullopt, DeliveryCause::Kind::None},
    };
    for (const Case& c : cases) {
        const int status = c.status;
        const std::optional<E> expected = c.expected;
        p.tokenErrorBody = c.body;
        p.tokenStatus = status;
        p.tokenExchanges = 0;
        auto out = std::make_shared<Outcome>();
        auto routine = handler->RefreshRefreshToken([out](W w) { ++out->calls, out->warning = w; }, [out](E e) { ++out->calls, out->error = e; });
        handler->StartCoroutine(std::move(routine));
        RunFrames(rt, [&] { return out->calls > 0; });
        EXPECT_EQ(out->calls, 1) << status;
        EXPECT_EQ(out->error, expected) << status;
        EXPECT_EQ(handler->lastCause().kind, c.cause) << status << c.body.toStdString();
        if (!expected) {
            EXPECT_EQ(out->warning, W::NONE);
            EXPECT_EQ(NimboPrefs::RefreshToken(), "R1");
        } else {
            EXPECT_EQ(NimboPrefs::RefreshToken(), "R-old");
        }
    }
    // A refused refresh over a connection that never answers ends at the time limit.
    ScriptServer silent([](const Request&) { return Reply::Never(); });
    NimboPrefs::SetBaseURL(silent.base());
    auto out = std::make_shared<Outcome>();
    handler->StartCoroutine(handler->RefreshRefreshToken([out](W) { ++out->calls; }, [out](E e) { ++out->calls, out->error = e; }));
    EXPECT_TRUE(RunFrames(rt, [&] { return out->calls > 0; }, 5000));
    EXPECT_EQ(out->error, E::OTHER);
}

TEST_F(Registration, APairLeftInTheTokenJournalIsTriedBeforeTheStoredOne) {
    // The app was stopped after the platform's answer reached the journal, before the
    // preferences were written: the journal's token first, the stored one if it is refused.
    struct Case {
        QByteArray spent;
        QByteArray sentLast;
    };
    for (const Case& c : {Case{"", "R-new"}, Case{"R-new", "R-old"}}) {
        SCOPED_TRACE(c.sentLast.toStdString());
        testing_support::TempHome fresh;
        testing_support::WriteFile(fresh.path() + "/settings.json", testing_support::ReadFile(home.path() + "/settings.json"));
        NimboConfig::Load();
        NimboPrefs::SetBaseURL(server.base() + "p/");
        NimboPrefs::SetRefreshToken("R-old");
        engine::PlayerPrefs::Save();
        {
            NimboTokenJournal journal;
            ASSERT_TRUE(journal.Open());
            ASSERT_TRUE(journal.Append({"A-new", "R-new", 0}));
        }
        // A line cut short by a power cut is left out.
        QFile cut(NimboTokenJournal::Path());
        ASSERT_TRUE(cut.open(QIODevice::Append));
        cut.write("veska-tokens-1 UjI= QTI=");
        cut.close();
        NimboPrefs::Init();
        EXPECT_EQ(NimboPrefs::RefreshToken(), "R-new");
        EXPECT_EQ(NimboPrefs::EarlierRefreshToken(), "R-old");

        p = Platform{};
        p.spentToken = c.spent;
        const int before = int(server.requests().size());
        const auto out = run([&](auto ok, auto fail) { handler->StartCoroutine(handler->RefreshRefreshToken(ok, fail)); });
        EXPECT_EQ(out.warning, W::NONE);
        EXPECT_TRUE(server.requests().last().body.endsWith("refresh_token=" + c.sentLast));
        EXPECT_EQ(int(server.requests().size()) - before, c.spent.isEmpty() ? 1 : 2);
        // Stored: the journal has done its work.
        engine::PlayerPrefs::Reload();
        EXPECT_EQ(engine::PlayerPrefs::GetString(NimboPrefs::RefreshTokenKey), c.spent.isEmpty() ? "R1" : "R2");
        EXPECT_FALSE(QFile::exists(NimboTokenJournal::Path()));
    }
}

TEST_F(Registration, ALaterCallCancelsTheRunningFlowWhichThenReportsNothing) {
    p.meta = Reply::Never();
    auto first = std::make_shared<Outcome>();
    handler->Register(server.base() + "x/", "T", [first](W) { ++first->calls; }, [first](E) { ++first->calls; });
    // Waits until the request has reached the server, so the first flow is truly under way when
    // the second call comes.
    RunFrames(rt, [&] { return !server.requests().isEmpty(); });
    // Even a call that fails at once on its text cancels the flow before it.
    const auto second = run([&](auto ok, auto fail) { handler->Register("not json", ok, fail); });
    // 100 frames of 0.1 seconds make 10 seconds against a limit of 0.5. A first flow still alive
    // would have reported its timeout by then.
    RunFrames(rt, [] { return false; }, 100);  // past the first flow's time limit
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.error, E::QRCODE);
}

}  // namespace
