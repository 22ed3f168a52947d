// Posting results to the web backend: the exact body and address, the settings file, success and
// failure callbacks against a real local server.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "backend_server.h"
#include "common/test_support.h"
#include "devservers/fault_proxy.h"
#include "devservers/web_server.h"
#include "engine/core/log.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "web/web_submission.h"

using namespace veska;
using testing_support::BackendServer;

namespace {

// Posts results to a BackendServer through WebSubmission and checks both what the server received
// and which callback ran. Net builds the temporary home, the runtime and the server, then points
// the submission object at that server; some tests later change the address to get other outcomes.
// Outcome supplies the two callbacks and counts them. A test that sends data submits first, then
// calls Net::RunUntil to let network and loop advance, and only then reads the counters and the
// received requests.
struct Net {
    // Members are built in this order and destroyed in reverse, so the home exists before the
    // runtime and outlasts it.
    testing_support::TempHome home;
    engine::Runtime rt;
    BackendServer server;
    WebSubmission* web = nullptr;
    Net() {
        web = WebSubmission::Instance();
        web->defaultSubmitURL = server.base();
    }
    // Frames, with the network answering between them, until `done` (at most `frames` frames
    // and ten real seconds).
    bool RunUntil(const std::function<bool()>& done, int frames = 100000) {
        QElapsedTimer real;
        real.start();
        // done() is tested before each frame, so a condition that already holds costs none. The
        // frame limit is simulated time (30 frames are half a second) and the ten seconds are real
        // time; whichever comes first stops the wait.
        for (int i = 0; i < frames && !done() && real.elapsed() < 10000; ++i) {
            testing_support::PumpNetwork();
            rt.loop().tick(1.0 / 60);
        }
        // Asked again so that a condition met by the last frame counts; false means a limit was
        // hit first.
        return done();
    }
};

// The callbacks hold a pointer to this object, so it must stay alive and in place until they have
// run.
struct Outcome {
    int success = 0, failure = 0;
    WebSubmission::Callback ok() {
        return [this] { ++success; };
    }
    WebSubmission::Callback fail() {
        return [this] { ++failure; };
    }
    bool ended() const { return success + failure > 0; }
};

}  // namespace

// Length and alphabet are exercised apart: "CRT," has four characters and fails only on the comma,
// while "abc" has valid characters and fails only on its length.
TEST(WebSubmission, CheckBase64StringKeepsBase64AndEncodesEverythingElse) {
    const struct {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"QUJD", "QUJD"},
        {"  QUJD\n", "QUJD"},          // trimmed, then taken as Base64
        {"ab+/cd==", "ab+/cd=="},
        {"CRT,", "Q1JULA=="},          // a comma: encoded
        {"ABCD\nEFGH", "QUJDRApFRkdI"}, // an inner line feed: encoded
        {"abc", "YWJj"},               // length not a multiple of 4
        {"é", "w6k="},                 // UTF-8 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(WebSubmission::CheckBase64String(c.in), c.out) << c.in.toStdString();
}

TEST(WebSubmission, TheBodyRenamesEveryPartnerKeyAndTheBaseLosesItsTrailingSlashes) {
    DataSubmissionCRT r;
    r.Numbered(1) = 2750;
    r.Csv() = "CRT,\nScore,";
    const QString body = WebSubmission::RequestBody(r);
    EXPECT_TRUE(body.startsWith("{\"morvanti.s001\":2750,\"morvanti.s002\":0,")) << body.toStdString();
    EXPECT_FALSE(body.contains("morvanti_"));
    EXPECT_TRUE(body.contains("\"morvanti.sg004\":\"" + WebSubmission::CheckBase64String("CRT,\nScore,") + "\""));
    EXPECT_TRUE(body.endsWith("\"morvanti.sg006\":0,\"veskaitToken\":\"\"}"));

    // The outer spaces have to go as well, or the slashes before them would not be at the end; the
    // double slash after the scheme stays.
    EXPECT_EQ(WebSubmission::TrimBase(" https://results.example//  "), "https://results.example");
    Net n;
    n.web->defaultSubmitURL = "http://127.0.0.1:9/base/";
    EXPECT_EQ(n.web->ResultAddress("/api/game/2"), "http://127.0.0.1:9/base/api/game/2");
    // The override wins while defaultSubmitURL is still set, and its slashes are trimmed too.
    n.web->backendBaseOverride = "http://127.0.0.1:10//";
    EXPECT_EQ(n.web->ResultAddress("/api/game/2"), "http://127.0.0.1:10/api/game/2");
}

TEST(WebSubmission, AnAcceptedResultReachesItsEndpointAsJsonAndCallsSuccessOnce) {
    Net n;
    DataSubmissionTMT r;
    r.Numbered(2) = 48210;
    Outcome o;
    engine::LogCapture log;
    n.web->SubmitDataTMT(r, o.ok(), o.fail());
    ASSERT_TRUE(n.RunUntil([&] { return o.ended(); }));
    n.RunUntil([] { return false; }, 30);  // a while longer: no second callback
    EXPECT_EQ(o.success, 1);
    EXPECT_EQ(o.failure, 0);
    ASSERT_EQ(n.server.received().size(), 1u);
    const auto& got = n.server.received().front();
    EXPECT_EQ(got.path, "/api/game/5");
    EXPECT_EQ(got.contentType, "application/json");
    EXPECT_EQ(QString::fromUtf8(got.body), WebSubmission::RequestBody(r));
    EXPECT_TRUE(log.contains(WebSubmission::RequestBody(r)));
    EXPECT_TRUE(log.contains("status 200, response: {\"ok\":true}"));
}

TEST(WebSubmission, ARefusalOrAnUnreachableBackendCallsFailureOnce) {
    Net n;
    n.server.Fail("/api/game/1");
    Outcome refused;
    engine::LogCapture log;
    n.web->SubmitDataPDQ(DataSubmissionPDQ(), refused.ok(), refused.fail());
    ASSERT_TRUE(n.RunUntil([&] { return refused.ended(); }));
    EXPECT_EQ(refused.failure, 1);
    EXPECT_EQ(refused.success, 0);
    EXPECT_TRUE(log.contains("500 Internal Server Error"));

    // Nothing listens on the discard port of this machine.
    n.web->defaultSubmitURL = "http://127.0.0.1:9";
    Outcome unreachable;
    n.web->SubmitDataPDQ(DataSubmissionPDQ(), unreachable.ok(), unreachable.fail());
    ASSERT_TRUE(n.RunUntil([&] { return unreachable.ended(); }));
    EXPECT_EQ(unreachable.failure, 1);

    // No base at all (or one that is not http): refused, nothing sent.
    for (const char* base : {"", "file:///etc"}) {
        n.web->defaultSubmitURL = base;
        Outcome none;
        n.web->SubmitDataPDQ(DataSubmissionPDQ(), none.ok(), none.fail());
        ASSERT_TRUE(n.RunUntil([&] { return none.ended(); }));
        EXPECT_EQ(none.failure, 1);
    }
    // The one request is the refused first one; the three submissions after it never reached this
    // server.
    EXPECT_EQ(n.server.received().size(), 1u);
}

TEST(WebSubmission, AddressesComeFromTheSettingsFileAndTheEchoTestSendsThePlainValue) {
    Net n;
    testing_support::WriteFile(n.home.path() + "/settings.json",
                               ("{\"web\":{\"defaultSubmitURL\":\"" + n.server.base() + "/\",\"postDataURL\":\"" + n.server.base() +
                                "/post\"}}")
                                   .toUtf8());
    // Net already filled this in; clearing it proves that the value checked below comes from the
    // file.
    n.web->defaultSubmitURL.clear();
    n.web->LoadSettings();
    EXPECT_EQ(n.web->defaultSubmitURL, n.server.base() + "/");
    EXPECT_EQ(n.web->postDataURL, n.server.base() + "/post");

    Outcome o;
    SessionDataKivra value;
    value.part = 3;
    // Goes to postDataURL as it stands, with no endpoint appended and no keys renamed.
    n.web->SubmitData(value, o.ok(), o.fail());
    ASSERT_TRUE(n.RunUntil([&] { return o.ended(); }));
    EXPECT_EQ(o.success, 1);
    ASSERT_EQ(n.server.received().size(), 1u);
    EXPECT_EQ(n.server.received().front().path, "/post");
    EXPECT_EQ(n.server.received().front().body, "{\"participant\":\"test\",\"session\":\"echo\",\"part\":3,\"complete\":false}");
}

// One fault at a time between the app and the web backend, then a clean retry: the backend holds
// the part at most once per attempt and has it after the retry; the failure says why.
TEST(WebSubmission, EachFaultOfTheBackendThenACleanRetry) {
    using devservers::FaultProxy;
    using Fault = FaultProxy::Fault;
    using Cause = DeliveryCause::Kind;
    const std::pair<Fault, Cause> rows[] = {
        {Fault::Refuse, Cause::BadAnswer},       {Fault::Stall, Cause::TimedOut},      {Fault::Trickle, Cause::TimedOut},
        {Fault::Status5xx, Cause::Refused},      {Fault::Status401, Cause::Refused},   {Fault::Status400, Cause::Refused},
        {Fault::Oversized, Cause::BadAnswer},    {Fault::DropBefore, Cause::BadAnswer}, {Fault::DropMidAnswer, Cause::BadAnswer},
        {Fault::AcceptThenDrop, Cause::BadAnswer},
    };
    testing_support::TempHome home;
    engine::Runtime rt;
    WebSubmission* web = WebSubmission::Instance();
    const double limit = web->requestTimeLimitSeconds;
    web->requestTimeLimitSeconds = 1.0;
    DataSubmissionCRT record;
    for (const auto& [fault, cause] : rows) {
        SCOPED_TRACE(FaultProxy::Name(fault));
        devservers::WebServer backend;
        QString error;
        ASSERT_TRUE(backend.Start(0, &error));
        FaultProxy proxy(backend.baseUrl());
        web->defaultSubmitURL = proxy.base();
        proxy.Inject(FaultProxy::Kind::WebPart, fault);
        auto send = [&] {
            auto out = std::make_shared<Outcome>();
            web->SubmitDataCRT(record, out->ok(), out->fail());
            QElapsedTimer real;
            real.start();
            while (!out->ended() && real.elapsed() < 10000) {
                engine::Http::PumpUntil([&] { return out->ended(); }, 0.02);
                rt.loop().tick(1.0 / 60);
            }
            return *out;
        };
        const Outcome first = send();
        EXPECT_EQ(first.failure, 1);
        EXPECT_EQ(first.success, 0);
        EXPECT_EQ(web->LastCause("/api/game/2").kind, cause) << web->LastCause("/api/game/2").Describe().toStdString();
        EXPECT_LE(backend.received().size(), FaultProxy::Forwards(fault) ? 1u : 0u);
        const Outcome retry = send();
        EXPECT_EQ(retry.success, 1);
        EXPECT_TRUE(web->LastCause("/api/game/2").empty());
        EXPECT_GE(backend.received().size(), 1u);
        EXPECT_LE(backend.received().size(), FaultProxy::Forwards(fault) ? 2u : 1u);
        engine::Http::PumpUntil([] { return false; }, 0.02);
        backend.Stop();
    }
    web->requestTimeLimitSeconds = limit;
}
