// The engine's HTTP requests against a scripted local peer: outcomes, failure texts, headers,
// bodies, time limits and broken answers.
#include <gtest/gtest.h>

#include <optional>

#include "engine/http.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "http/raw_server.h"

using engine::Http::PumpUntil;
using engine::WebRequest;
using engine::WWWForm;
using testing_support::RawHttpServer;
using testing_support::RawRequest;

namespace {

// Sends and waits (bounded) for the outcome on the main loop.
void run(WebRequest& req, double maxSeconds = 10) {
    bool called = false;
    req.Send([&](const WebRequest& r) {
        called = true;
        EXPECT_TRUE(r.isDone());
    });
    // A fatal failure here returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(PumpUntil([&] { return called; }, maxSeconds));
}

}  // namespace

// The answer body contains 410 in every case, whatever the real status is, so a code or error text
// taken from the body instead of the status line would show up.
TEST(WebRequest, StatusCodesAndFailureTexts) {
    struct Case {
        int status;
        QByteArray reason;  // what the server sends on its status line (null: none at all)
        bool success;
        QString error;
    };
    const Case cases[] = {
        {200, "OK", true, ""},
        {201, "Created", true, ""},
        {401, "Unauthorized", false, "401 Unauthorized"},
        {409, "Conflict", false, "409 Conflict"},
        {410, "Gone", false, "410 Gone"},
        {422, "Schema Mismatch", false, "422 Schema Mismatch"},  // the server's own phrase
        {409, QByteArray(), false, "409 Conflict"},             // none sent: the standard one
        {500, "Internal Server Error", false, "500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case has its own server on its own port, and the script lives no longer than the
        // case it refers to.
        RawHttpServer server([&](const RawRequest&) { return RawHttpServer::Answer(c.status, c.reason, "{\"a\":\"410\"}"); });
        auto req = WebRequest::Get(server.base() + "/x");
        run(req);
        EXPECT_EQ(req.success(), c.success);
        EXPECT_EQ(req.responseCode(), c.status);
        EXPECT_EQ(req.error(), c.error);
        EXPECT_EQ(req.text(), "{\"a\":\"410\"}");  // the body of a failed answer stays readable
    }
}

TEST(WebRequest, SendsHeadersAndReadsAnswerHeaders) {
    RawHttpServer server([](const RawRequest&) {
        return RawHttpServer::Answer(200, "OK", "fine", {{"X-Trace", "abc"}, {"Set-Thing", "1"}, {"Set-Thing", "2"}});
    });
    auto req = WebRequest::Get(server.base() + "/api/subjects/u1");
    req.SetRequestHeader("Authorization", "Bearer first");
    // Header names differ only in case here and still mean the same header, so this replaces the
    // first value.
    req.SetRequestHeader("authorization", "Bearer second");  // the last value counts
    req.SetRequestHeader("Content-Type", "application/json");
    run(req);
    // Fatal when it fails, because the next line takes the first request.
    ASSERT_EQ(server.requests().size(), 1);
    const RawRequest& got = server.requests()[0];
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/api/subjects/u1");
    EXPECT_EQ(got.headers.value("authorization"), "Bearer second");
    EXPECT_EQ(got.headers.value("content-type"), "application/json");

    EXPECT_TRUE(req.success());
    EXPECT_EQ(req.GetResponseHeader("x-trace"), "abc");
    // A header sent more than once is read as one value, joined with a comma and a space in the
    // order sent.
    EXPECT_EQ(req.GetResponseHeader("Set-Thing"), "1, 2");
    const auto all = req.GetResponseHeaders();
    EXPECT_EQ(all.value("X-Trace"), "abc");
    // The status line is listed among the answer headers under a name of its own.
    EXPECT_EQ(all.value("STATUS"), "HTTP/1.1 200 OK");
}

TEST(WebRequest, PostsFormsAndRawBodies) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Answer(200, "OK", "{}"); });

    WWWForm form;
    form.AddField("grant_type", "refresh_token");
    // The value is made of characters that carry meaning in a form body. Unescaped, the & would
    // start a new field and the + would be read as a space.
    form.AddField("refresh_token", "a+b/c= d&e");
    auto formReq = WebRequest::Post(server.base() + "/oauth/token", form);
    run(formReq);

    // The ë takes two bytes in UTF-8, so a body length counted in characters would cut off the
    // last byte.
    const QByteArray json = QString("{\"name\":\"Zoë\"}").toUtf8();
    auto rawReq = WebRequest::Post(server.base() + "/kafka/topics/t", json, "application/vnd.kafka.avro.v1+json");
    run(rawReq);

    // The type given to Post is only the starting value; a header set afterwards takes its place.
    auto overridden = WebRequest::Post(server.base() + "/x", "abc", "text/plain");
    overridden.SetRequestHeader("Content-Type", "application/json");
    run(overridden);

    // run() waits for each answer, so the requests are recorded in the order they were made.
    ASSERT_EQ(server.requests().size(), 3);
    const RawRequest& f = server.requests()[0];
    EXPECT_EQ(f.method, "POST");
    EXPECT_EQ(f.headers.value("content-type"), "application/x-www-form-urlencoded");
    // The space becomes %20 and not +, and the separators inside the value are escaped: + as %2B,
    // / as %2F, = as %3D and & as %26.
    EXPECT_EQ(f.body, "grant_type=refresh_token&refresh_token=a%2Bb%2Fc%3D%20d%26e");
    EXPECT_EQ(server.requests()[1].body, json);
    EXPECT_EQ(server.requests()[1].headers.value("content-type"), "application/vnd.kafka.avro.v1+json");
    EXPECT_EQ(server.requests()[2].headers.value("content-type"), "application/json");
}

TEST(WebRequest, BrokenAnswersAreFailuresAndNothingIsSentTwice) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString error;  // empty: any failure text
    };
    const QByteArray big(2 * 1024 * 1024, 'x');
    const Case cases[] = {
        {"closes mid-answer", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"access_token\":",
         "Connection closed before the answer was complete"},
        {"chunked, cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"offsets\":[{\"p\r\n",
         "Connection closed before the answer was complete"},
        {"closes inside the headers", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnec",
         "Connection closed before the answer was complete"},
        {"chunked, no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n",
         "Connection closed before the answer was complete"},
        {"larger than the cap (framed)", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big,
         "Answer larger than 1048576 bytes"},
        {"larger than the cap (chunked)", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                              QByteArray::number(big.size(), 16) + "\r\n" + big + "\r\n0\r\n\r\n",
         "Answer larger than 1048576 bytes"},
        {"garbage", "this is not http at all\r\n\r\n", ""},
        {"closes without a word", "", "Connection closed before any answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpServer server([&](const RawRequest&) { return RawHttpServer::Reply{c.bytes}; });
        // A POST: a stack that silently tries again would store the record twice.
        auto req = WebRequest::Post(server.base() + "/kafka", "{}", "application/json");
        run(req);
        EXPECT_FALSE(req.success());
        if (c.error.isEmpty()) EXPECT_FALSE(req.error().isEmpty());
        else EXPECT_EQ(req.error(), c.error);
        PumpUntil([] { return false; }, 0.05);  // room for a second attempt, were there one
        EXPECT_EQ(server.requests().size(), 1);
    }
}

TEST(WebRequest, TheAnswerCapCanBeRaised) {
    const QByteArray body(3000, 'y');
    RawHttpServer server([&](const RawRequest&) { return RawHttpServer::Answer(200, "OK", body); });
    auto small = WebRequest::Get(server.base() + "/");
    small.SetMaxAnswerBytes(2999);
    run(small);
    EXPECT_EQ(small.error(), "Answer larger than 2999 bytes");
    auto enough = WebRequest::Get(server.base() + "/");
    enough.SetMaxAnswerBytes(3000);
    run(enough);
    EXPECT_TRUE(enough.success());
    EXPECT_EQ(enough.data(), body);
}

TEST(WebRequest, AStallingServerEndsAtTheTimeLimit) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Reply{"HTTP/1.1 200 OK\r\n", RawHttpServer::Then::Stall}; });
    auto req = WebRequest::Post(server.base() + "/slow", "{}", "application/json");
    EXPECT_EQ(req.timeout(), 30.0);
    req.SetTimeout(0.25);
    run(req);
    EXPECT_FALSE(req.success());
    EXPECT_EQ(req.error(), "Request timed out after 0.25 s");
    EXPECT_TRUE(req.timedOut());
    EXPECT_TRUE(PumpUntil([&] { return server.openConnections() == 0; }, 5));  // the connection is dropped
}

// A redirect is followed for the plain GET that stays on the same server. It is refused for a
// POST, and for a GET that carries credentials when it leads to another origin; another port is
// enough to make it another origin.
TEST(WebRequest, RedirectsAreRefusedForPostAndKeptInOriginForCredentials) {
    RawHttpServer elsewhere([](const RawRequest&) { return RawHttpServer::Answer(200, "OK", "elsewhere"); });
    // The script refers to elsewhere, which is declared first and so outlives this server.
    RawHttpServer server([&](const RawRequest& r) {
        if (r.target == "/moved") return RawHttpServer::Answer(302, "Found", "", {{"Location", "/here"}});
        if (r.target == "/away") return RawHttpServer::Answer(302, "Found", "", {{"Location", (elsewhere.base() + "/x").toUtf8()}});
        if (r.target == "/post") return RawHttpServer::Answer(307, "Temporary Redirect", "", {{"Location", "/here"}});
        return RawHttpServer::Answer(200, "OK", "here");
    });

    auto post = WebRequest::Post(server.base() + "/post", "{}", "application/json");
    run(post);
    EXPECT_FALSE(post.success());
    // The text names the status received and adds why the request stopped there.
    EXPECT_EQ(post.error(), "307 Temporary Redirect (redirect not followed)");

    auto get = WebRequest::Get(server.base() + "/moved");
    run(get);
    EXPECT_TRUE(get.success());
    EXPECT_EQ(get.text(), "here");

    auto withToken = WebRequest::Get(server.base() + "/away");
    withToken.SetRequestHeader("Authorization", "Bearer secret");
    run(withToken);
    EXPECT_FALSE(withToken.success());
    EXPECT_TRUE(elsewhere.requests().isEmpty());  // the bearer token never left the origin
    // A followed POST would have asked for /here once more and made this five.
    EXPECT_EQ(server.requests().size(), 4);  // post, moved, here, away
}

TEST(WebRequest, OnlyWebAddressesAndRefusedConnections) {
    for (const QString url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not an address", ""}) {
        SCOPED_TRACE(url.toStdString());
        auto req = WebRequest::Get(url);
        bool called = false;
        req.Send([&](const WebRequest&) { called = true; });
        EXPECT_FALSE(called);  // never from inside Send
        ASSERT_TRUE(PumpUntil([&] { return called; }, 5));
        EXPECT_FALSE(req.success());
        EXPECT_EQ(req.error(), "Only http and https addresses can be requested");
    }
    QString closedPort;
    {
        RawHttpServer gone([](const RawRequest&) { return RawHttpServer::Reply{}; });
        closedPort = gone.base();
    }
    auto refused = WebRequest::Get(closedPort + "/");
    run(refused);
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.responseCode(), 0);
    EXPECT_TRUE(refused.unreachable());
    EXPECT_EQ(refused.error(), "Connection refused");
}

TEST(WebRequest, DestroyingARunningRequestAbortsItSilently) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Reply{"", RawHttpServer::Then::Stall}; });
    bool called = false;
    {
        auto req = WebRequest::Get(server.base() + "/");
        req.Send([&](const WebRequest&) { called = true; });
        // Waits until the request has reached the server, so that leaving the block destroys one
        // that is really under way.
        ASSERT_TRUE(PumpUntil([&] { return !server.requests().isEmpty(); }, 5));
    }
    // Besides checking the dropped connection, this gives the loop time to run, in which a late
    // callback would show itself.
    EXPECT_TRUE(PumpUntil([&] { return server.openConnections() == 0; }, 5));
    EXPECT_FALSE(called);
}

namespace {
// Fetches one address from a routine and keeps either the answer or the error text, so a failed
// fetch shows its reason in the comparison. The url has to be set before Fetch starts.
struct Fetcher : engine::Behaviour {
    QString url, got;
    bool finished = false;
    engine::Routine Fetch() {
        // The request lives in the routine's own frame and so stays alive across the wait below.
        auto req = WebRequest::Get(url);
        co_await req.SendWebRequest();
        got = req.success() ? req.text() : req.error();
        finished = true;
    }
};
}  // namespace

TEST(WebRequest, ARoutineWaitsForTheAnswerWithoutHoldingFrames) {
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Answer(200, "OK", "answer"); });
    engine::Runtime rt;
    auto* f = rt.world().Create("fetch")->AddComponent<Fetcher>();
    f->url = server.base() + "/";
    rt.loop().tick(0);
    f->StartCoroutine(f->Fetch());
    rt.loop().tick(1.0 / 60);  // a frame passes while the request is out
    EXPECT_FALSE(f->finished);
    // The condition advances a frame each time it is checked, so network events and the routine
    // both move forward while waiting.
    ASSERT_TRUE(PumpUntil([&] {
        rt.loop().tick(1.0 / 60);
        return f->finished;
    }, 10));
    EXPECT_EQ(f->got, "answer");
}

TEST(WebRequest, ARequestDroppedWhileAwaitedEndsTheWait) {
    struct Holder : engine::Behaviour {
        // Kept outside the routine, so the test can destroy the request while the routine is
        // suspended on it.
        std::optional<WebRequest> req;
        bool resumed = false;
        engine::Routine Fetch() {
            co_await req->SendWebRequest();
            resumed = true;
        }
    };
    RawHttpServer server([](const RawRequest&) { return RawHttpServer::Reply{"", RawHttpServer::Then::Stall}; });
    engine::Runtime rt;
    auto* h = rt.world().Create("holder")->AddComponent<Holder>();
    h->req = WebRequest::Get(server.base() + "/");
    rt.loop().tick(0);
    h->StartCoroutine(h->Fetch());
    // The request has to be under way before it is dropped, otherwise the wait being ended would
    // not be one for an answer.
    ASSERT_TRUE(PumpUntil([&] { return !server.requests().isEmpty(); }, 5));
    rt.loop().tick(1.0 / 60);
    EXPECT_FALSE(h->resumed);
    h->req.reset();  // aborted: the routine must not wait for it forever, nor look at freed memory
    // The routine is resumed by a frame, not from inside reset().
    rt.loop().tick(1.0 / 60);
    EXPECT_TRUE(h->resumed);
}

// A relative reference replaces whatever follows the last slash of the base. That is why /radar
// disappears while /a/b/ keeps its b until ../ steps out of it, giving /a/x.
TEST(Addresses, ReferenceResolutionAndBase64Url) {
    struct Case {
        QString base, ref, expected;
    };
    const Case cases[] = {
        {"https://host.example/", "managementportal/api/meta-token/T1", "https://host.example/managementportal/api/meta-token/T1"},
        {"https://host.example/radar", "managementportal/api/meta-token/T1", "https://host.example/managementportal/api/meta-token/T1"},
        {"https://host.example/a/b/", "../x", "https://host.example/a/x"},
    };
    for (const Case& c : cases) {
        const auto r = engine::ResolveAddress(c.base, c.ref);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->toString(), c.expected);
    }
    // An address that does not parse gives no value instead of a partly resolved one.
    EXPECT_FALSE(engine::ResolveAddress("https://ho st/%zz", "x").has_value());

    // The text has 26 characters and no = padding, so input whose length is not a multiple of four
    // must be accepted.
    EXPECT_EQ(engine::DecodeBase64Url("eyJ1c2VyX25hbWUiOiJ1LTEifQ").value_or("?"), "{\"user_name\":\"u-1\"}");
    // The three characters stand for 63, 62 and 60, together 18 bits: the bytes ff and ef with two
    // zero bits left over. Both characters special to this alphabet are covered.
    EXPECT_EQ(engine::DecodeBase64Url("_-8").value_or("?"), QByteArray("\xff\xef", 2));
    EXPECT_FALSE(engine::DecodeBase64Url("ab$c").has_value());
    EXPECT_FALSE(engine::DecodeBase64Url("a+b/").has_value());  // the standard alphabet is not base64url
}
