// Enrolment and submission against the local research platform (OAuth, JWTs, Avro-validating
// Kafka REST proxy), in process and through the veska binary.
#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/test_support.h"
#include "devservers/platform_server.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/http.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/nimbo_session_submission.h"
#include "storage/delivery_record.h"
#include "platform_link/nimbo_submission_handler.h"
#include "platform_link/qr_image.h"
#include "script_server.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

using namespace veska;
using namespace platform_test;
using W = NimboRegistrationHandler::Warnings;
using E = NimboRegistrationHandler::Errors;
using State = NimboSubmissionHandler::State;

namespace {

class LocalPlatform : public ::testing::Test {
protected:
    // The app keeps connections alive; the local server would wait for them when it stops.
    void CloseConnections() {
        for (auto* m : QCoreApplication::instance()->findChildren<QNetworkAccessManager*>()) m->clearConnectionCache();
        engine::Http::PumpUntil([] { return false; }, 0.02);
    }
    void TearDown() override {
        CloseConnections();
        server.reset();
    }
    void Start(devservers::PlatformServer::Options options = {}) {
        if (server) CloseConnections();
        server = std::make_unique<devservers::PlatformServer>(options);
        QString error;
        ASSERT_TRUE(server->Start(0, &error)) << error.toStdString();
        ASSERT_TRUE(devservers::MergeSettings(home.path() + "/settings.json", "nimbo", server->settings(), &error));
        NimboConfig::Load();
        NimboPrefs::Init();
    }

    struct Outcome {
        int calls = 0;
        std::optional<W> warning;
        std::optional<E> error;
    };
    Outcome Register(const std::function<void(NimboRegistrationHandler*, NimboRegistrationHandler::Success,
                                              NimboRegistrationHandler::Failure)>& start) {
        auto out = std::make_shared<Outcome>();
        start(NimboRegistrationHandler::Instance(), [out](W w) { ++out->calls, out->warning = w; },
              [out](E e) { ++out->calls, out->error = e; });
        RunFrames(rt, [&] { return out->calls > 0; }, 5000);
        return *out;
    }
    Outcome TextLogin() {
        return Register([&](auto* h, auto ok, auto fail) { h->Register(server->baseUrl(), server->metaToken(), ok, fail); });
    }

    // A stored session as the test-data generator makes them, with a full Trails path.
    std::shared_ptr<SessionStorage> StoredSession() {
        MasterStorage storage(0);
        testing_support::GenerateSessions(storage, 11);
        return storage.GetSessions(storage.GetTotalSessionsCount() - 1, 1).front();
    }

    // Sends every waiting session of user 0 as the submit screen does; nothing waiting is DONE
    // without a request.
    State Submit(std::optional<int> only = std::nullopt) {
        MasterStorage storage(0);
        auto entries = NimboQueue::Waiting(storage, only);
        if (entries.empty()) return State::DONE;
        NimboDelivery* d = NimboDelivery::Create();
        bool finished = false;
        d->onFinished = [&] { finished = true; };
        d->Send(std::move(entries), storage.GetTotalSessionsCount());
        EXPECT_TRUE(RunFrames(rt, [&] { return finished; }, 5000));
        lastCause = d->cause();
        return d->state();
    }
    // What the device holds about a stored session's parts (questionnaire … Trails).
    std::array<bool, 5> Accepted(const SessionStorage& session) {
        MasterStorage storage(0);
        const auto r = DeliveryRecord::Load(DeliveryRecord::PathFor(storage, session));
        return r ? r->platform : std::array<bool, 5>{};
    }
    DeliveryCause lastCause;

    std::vector<std::string> ReceivedTopics() const {
        std::vector<std::string> out;
        for (const auto& e : server->received()) out.push_back(e["topic"].get<std::string>());
        return out;
    }

    testing_support::TempHome home;
    std::unique_ptr<devservers::PlatformServer> server;
    engine::Runtime rt;
};

TEST_F(LocalPlatform, EveryKindOfLoginStoresTheFiveValues) {
    Start();
    const std::pair<const char*, std::function<Outcome()>> logins[] = {
        {"text", [&] { return TextLogin(); }},
        {"meta-token address",
         [&] { return Register([&](auto* h, auto ok, auto fail) { h->Register(server->metaTokenAddress(), ok, fail); }); }},
        {"refresh token", [&] {
             const QString qr = QString(R"({"refreshToken":"%1"})").arg(server->IssueRefreshToken());
             return Register([&](auto* h, auto ok, auto fail) { h->Register(qr, ok, fail); });
         }},
    };
    for (const auto& [name, login] : logins) {
        SCOPED_TRACE(name);
        testing_support::TempHome fresh;
        NimboPrefs::Init();
        const Outcome out = login();
        EXPECT_EQ(out.calls, 1);
        ASSERT_TRUE(out.warning);
        EXPECT_FALSE(NimboPrefs::AccessToken().isEmpty());
        EXPECT_TRUE(DecodeAccessToken(NimboPrefs::AccessToken()));
        EXPECT_FALSE(engine::PlayerPrefs::GetString("NIMBO:RefreshToken").isEmpty());
        EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:SubID"), server->subjectId());
        EXPECT_FALSE(engine::PlayerPrefs::GetString("NIMBO:SourceID").isEmpty());
        EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:ProjectId"), server->projectName());
    }
}

TEST_F(LocalPlatform, ASecondEnrolmentAdoptsTheExistingSource) {
    Start();
    EXPECT_EQ(TextLogin().warning, W::NONE);
    const QString source = NimboPrefs::SourceId();
    testing_support::TempHome otherDevice;
    NimboPrefs::Init();
    // The meta-token is one-time in real portals, not here: the same code enrols again.
    EXPECT_EQ(TextLogin().warning, W::CODE409);
    EXPECT_EQ(NimboPrefs::SourceId(), source);
}

TEST_F(LocalPlatform, MetaTokenStatusesFromThePortal) {
    Start({.metaStatus = 409});
    const Outcome accepted = TextLogin();  // retried for ten seconds, then taken
    EXPECT_EQ(accepted.warning, W::NONE);
    const QString enrolledWith = server->baseUrl();
    EXPECT_EQ(NimboPrefs::BaseURL(), enrolledWith);

    // A login that fails leaves the device's enrolment as it was.
    Start({.metaStatus = 410});
    EXPECT_EQ(TextLogin().error, E::CODE410);
    EXPECT_EQ(NimboPrefs::BaseURL(), enrolledWith);
    EXPECT_TRUE(NimboPrefs::Enrolled());
}

TEST_F(LocalPlatform, AGeneratedSessionIsAcceptedTopicByTopic) {
    Start();
    ASSERT_TRUE(TextLogin().warning);
    const auto session = StoredSession();
    EXPECT_EQ(Submit(), State::DONE);
    const std::vector<std::string> order = {"veskait_pdq5", "veskait_code_breaker", "veskait_spotter", "veskait_trails",
                                            "veskait_symbol_check"};
    EXPECT_EQ(ReceivedTopics(), order);
    const auto received = server->received();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0]["key"]["projectId"]["string"], server->projectName().toStdString());
    EXPECT_EQ(received[0]["key"]["userId"], server->subjectId().toStdString());
    EXPECT_EQ(received[2]["value"]["quarterSummaryThree"]["inputType"].is_string(), true);
    EXPECT_EQ(received[0]["value"]["score"], session->Questionaire()->Score());
    EXPECT_EQ(Accepted(*session), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("NimboSentSessionsCount"), 1);

    // Nothing waiting: nothing is sent again.
    EXPECT_EQ(Submit(), State::DONE);
    EXPECT_EQ(server->received().size(), 5u);
}

TEST_F(LocalPlatform, APartlyFailedSessionAndANewOneReachThePlatformOnceEach) {
    Start({.failTopic = "veskait_spotter", .failTimes = 1});
    ASSERT_TRUE(TextLogin().warning);
    const auto first = StoredSession();
    EXPECT_EQ(Submit(), State::ERROR_OTHER);
    EXPECT_EQ(ReceivedTopics(), (std::vector<std::string>{"veskait_pdq5", "veskait_code_breaker"}));
    EXPECT_EQ(lastCause.kind, DeliveryCause::Kind::Refused);
    EXPECT_EQ(lastCause.status, 500);
    // Questionnaire and Code Breaker are the device's record of what went; the rest waits.
    EXPECT_EQ(Accepted(*first), (std::array<bool, 5>{true, false, false, true, false}));
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("NimboSentSessionsCount"));

    // A restart and a new session: the stored credentials and delivery states are all the
    // next attempt has; one clean submission sends what each session still lacks.
    engine::PlayerPrefs::Reload();
    NimboPrefs::Init();
    const auto second = StoredSession();
    EXPECT_EQ(Submit(), State::DONE);
    std::map<std::string, int> perTopic;
    std::set<std::string> values;
    for (const auto& e : server->received()) {
        ++perTopic[e["topic"].get<std::string>()];
        values.insert(e["topic"].get<std::string>() + e["value"].dump());
    }
    EXPECT_EQ(server->received().size(), 10u);
    EXPECT_EQ(values.size(), 10u);  // ten different records: nothing twice
    for (const auto& [topic, n] : perTopic) EXPECT_EQ(n, 2) << topic;
    EXPECT_EQ(Accepted(*first), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(Accepted(*second), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(Submit(), State::DONE);
    EXPECT_EQ(server->received().size(), 10u);
}

TEST_F(LocalPlatform, ARefusedRefreshTokenAsksForEnrolmentAndKeepsTheSessionWaiting) {
    Start();
    ASSERT_TRUE(TextLogin().warning);
    const QString spent = NimboPrefs::RefreshToken();
    const auto session = StoredSession();
    // Rotate once more, then put the spent token back: the portal no longer knows it.
    auto refreshed = std::make_shared<bool>(false);
    auto* h = NimboRegistrationHandler::Instance();
    h->StartCoroutine(h->RefreshRefreshToken([refreshed](W) { *refreshed = true; }, [](E) {}));
    RunFrames(rt, [&] { return *refreshed; });
    engine::PlayerPrefs::SetString("NIMBO:RefreshToken", spent);
    engine::PlayerPrefs::DeleteKey("NIMBO:AccessTokenExpires");
    NimboPrefs::Init();
    EXPECT_EQ(Submit(), State::ERROR_REGISTRATION);
    EXPECT_EQ(lastCause.kind, DeliveryCause::Kind::EnrolAgain);
    EXPECT_TRUE(ReceivedTopics().empty());
    EXPECT_EQ(Accepted(*session), (std::array<bool, 5>{}));

    // Enrolled again (the device forgot the old enrolment): the session goes under the key it
    // was recorded with.
    const DeliveryKey recorded{NimboPrefs::ProjectId(), NimboPrefs::UserID(), NimboPrefs::SourceId()};
    NimboPrefs::ForgetEnrolment();
    EXPECT_EQ(Submit(), State::ERROR_REGISTRATION);  // not enrolled: no request at all
    EXPECT_EQ(lastCause.kind, DeliveryCause::Kind::NotEnrolled);
    ASSERT_TRUE(TextLogin().warning);
    EXPECT_EQ(Submit(), State::DONE);
    ASSERT_EQ(server->received().size(), 5u);
    EXPECT_EQ(server->received()[0]["key"]["sourceId"], recorded.source.toStdString());
}

TEST_F(LocalPlatform, TheAccessTokenIsUsedUntilItRunsOut) {
    Start();
    ASSERT_TRUE(TextLogin().warning);
    const QString refresh = NimboPrefs::RefreshToken();
    StoredSession();
    EXPECT_EQ(Submit(), State::DONE);
    EXPECT_EQ(NimboPrefs::RefreshToken(), refresh);  // no refresh was needed
    StoredSession();
    engine::PlayerPrefs::SetString("NIMBO:AccessTokenExpires", "1");
    NimboPrefs::Init();
    EXPECT_EQ(Submit(), State::DONE);
    EXPECT_NE(NimboPrefs::RefreshToken(), refresh);
    // Rotated and on the device before anything else happened.
    engine::PlayerPrefs::Reload();
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:RefreshToken"), NimboPrefs::RefreshToken());
    EXPECT_EQ(server->received().size(), 10u);
}

TEST(Submission, APartWhoseRequestNeverAnswersFailsAtTheTimeLimit) {
    testing_support::TempHome home;
    ScriptServer platform([](const Request& r) {
        if (r.path.endsWith("/oauth/token"))
            return Reply::Json(200, R"({"access_token":")" + Jwt(R"({"user_name":"s"})") + R"(","refresh_token":"R2"})");
        return Reply::Never();
    });
    testing_support::WriteFile(home.path() + "/settings.json",
                               QString(R"({"nimbo": {"serverURL": "%1", "requestTimeLimitSeconds": 0.3}})").arg(platform.base()).toUtf8());
    NimboConfig::Load();
    NimboPrefs::Init();
    NimboPrefs::SetRefreshToken("R1");
    engine::Runtime rt;
    NimboSubmissionHandler* h = NimboSubmissionHandler::GetNimboSubmissionHandler();
    h->SubmitData(NimboSchemas::PDQ_Data{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(h->GetState(), State::SUBMITTING);
    EXPECT_TRUE(RunFrames(rt, [&] { return h->GetState() != State::SUBMITTING; }, 20000));
    EXPECT_EQ(h->GetState(), State::ERROR_OTHER);
    EXPECT_EQ(h->failedTopic(), "veskait_pdq5");
    EXPECT_EQ(h->lastCause().Describe(), "the server 127.0.0.1:" + QString::number(QUrl(platform.base()).port()) +
                                             " did not answer within 0.3 s");
    EXPECT_TRUE(h->sendStatus.refreshDone);
    EXPECT_EQ(platform.requestsTo("/kafka/topics/veskait_pdq5").value(0).headers["content-type"], "application/vnd.kafka.avro.v1+json");
    EXPECT_EQ(platform.requestsTo("/kafka/topics/veskait_pdq5").value(0).headers["authorization"],
              "Bearer " + Jwt(R"({"user_name":"s"})"));

    // With nothing to send only the refresh runs.
    h->SubmitData(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const int topicsBefore = int(platform.requestsTo("/kafka/").size());
    EXPECT_TRUE(RunFrames(rt, [&] { return h->GetState() != State::SUBMITTING; }));
    EXPECT_EQ(h->GetState(), State::DONE);
    EXPECT_EQ(int(platform.requestsTo("/kafka/").size()), topicsBefore);
}

}  // namespace

// What an older version of the app recorded: its sent count covers the sessions before it, and
// its part flags apply to its newest session only, read once.
TEST_F(LocalPlatform, AnOlderDevicesPreferencesApplyToItsNewestSessionOnlyAndOnce) {
    struct Case {
        const char* what;
        std::map<QString, int> prefs;
        std::vector<std::string> sent;  // what goes to the platform next
    };
    const Case cases[] = {
        {"a partly sent newest session",
         {{"NimboSentSessionsCount", 1}, {"qOK", 1}, {"dsstOK", 1}, {"crtOK", 0}, {"nbackOK", 0}, {"tmtOK", 0}},
         {"veskait_spotter", "veskait_trails", "veskait_symbol_check"}},
        // Every flag at 1 is what the earlier session's success left: the newest goes whole.
        {"flags of the session before",
         {{"NimboSentSessionsCount", 1}, {"qOK", 1}, {"dsstOK", 1}, {"crtOK", 1}, {"nbackOK", 1}, {"tmtOK", 1}},
         {"veskait_pdq5", "veskait_code_breaker", "veskait_spotter", "veskait_trails", "veskait_symbol_check"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome device;
        Start();
        QString error;
        ASSERT_TRUE(devservers::MergeSettings(device.path() + "/settings.json", "nimbo", server->settings(), &error));
        NimboConfig::Load();
        NimboPrefs::Init();
        ASSERT_TRUE(TextLogin().warning);
        StoredSession();
        StoredSession();
        for (const auto& [key, value] : c.prefs) engine::PlayerPrefs::SetInt(key, value);
        EXPECT_EQ(Submit(), State::DONE);
        EXPECT_EQ(ReceivedTopics(), c.sent);
        for (const char* key : {"qOK", "crtOK", "nbackOK", "dsstOK", "tmtOK"}) EXPECT_FALSE(engine::PlayerPrefs::HasKey(key)) << key;
        // A third session later is not taken for the old flags' session.
        StoredSession();
        EXPECT_EQ(Submit(), State::DONE);
        EXPECT_EQ(server->received().size(), c.sent.size() + 5);
    }
}
