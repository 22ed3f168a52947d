// One fault at a time between the app and the local platform, then a clean retry: what the
// platform holds (each part at most once per attempt, every part after the retry), what the
// device still holds, the state and the cause it reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "common/test_support.h"
#include "devservers/fault_proxy.h"
#include "devservers/platform_server.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/http.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/nimbo_registration_handler.h"
#include "script_server.h"
#include "storage/atomic_file.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

using namespace veska;
using devservers::FaultProxy;
using Fault = FaultProxy::Fault;
using Kind = FaultProxy::Kind;
using Cause = DeliveryCause::Kind;
using State = NimboSubmissionHandler::State;

namespace {

const char* const kTopics[] = {"veskait_pdq5", "veskait_spotter", "veskait_symbol_check", "veskait_code_breaker", "veskait_trails"};

struct Row {
    Kind kind;
    Fault fault;
    State first;   // the state of the faulted attempt
    Cause cause;   // and its cause
};

// A device (its own home) enrolled with a platform of its own, behind the proxy, holding one
// stored session.
struct Rig {
    testing_support::TempHome home;
    devservers::PlatformServer server;
    std::unique_ptr<FaultProxy> proxy;
    std::shared_ptr<SessionStorage> session;
    ~Rig() {
        engine::Http::PumpUntil([] { return false; }, 0.02);
        server.Stop();
    }
};

class DeliveryFaults : public ::testing::Test {
protected:
    void SetUp() override { NewRig(); }

    void NewRig() {
        rig.reset();
        rig = std::make_unique<Rig>();
        QString error;
        ASSERT_TRUE(rig->server.Start(0, &error)) << error.toStdString();
        rig->proxy = std::make_unique<FaultProxy>(rig->server.baseUrl());
        const QString settings = rig->home.path() + "/settings.json";
        ASSERT_TRUE(devservers::MergeSettings(settings, "nimbo", rig->server.settings(), &error));
        ASSERT_TRUE(devservers::MergeSettings(settings, "nimbo",
                                              {{"serverURL", rig->proxy->base().toStdString()}, {"requestTimeLimitSeconds", 1.0}}, &error));
        NimboConfig::Load();
        NimboPrefs::Init();
        Enrol();
        MasterStorage storage(0);
        testing_support::GenerateSessions(storage, 3);
        rig->session = storage.GetSessions(0, 1).front();
    }
    void TearDown() override { rig.reset(); }

    void Enrol() { ASSERT_TRUE(platform_test::EnrolWithRefreshToken(rt, rig->server.IssueRefreshToken())); }
    // The login of a meta-token address, through the proxy; whether it succeeded.
    bool Login() {
        bool done = false, ok = false;
        NimboRegistrationHandler::Instance()->Register(rig->proxy->base() + "managementportal/api/meta-token/" + rig->server.metaToken(),
                                                       [&](auto) { done = ok = true; }, [&](auto) { done = true; });
        return platform_test::RunFrames(rt, [&] { return done; }, 20000) && ok;
    }

    State Submit() {
        bool finished = false;
        NimboDelivery* d = platform_test::SendWaiting(rt, &finished);
        if (!d) return State::DONE;
        EXPECT_TRUE(finished);
        cause = d->cause();
        return d->state();
    }

    std::map<std::string, int> Held() const {
        std::map<std::string, int> out;
        for (const auto& e : rig->server.received()) ++out[e["topic"].get<std::string>()];
        return out;
    }
    std::array<bool, 5> Accepted() const {
        MasterStorage storage(0);
        const auto r = DeliveryRecord::Load(DeliveryRecord::PathFor(storage, *rig->session));
        return r ? r->platform : std::array<bool, 5>{};
    }
    // Nothing the device counts as accepted is missing on the platform; nothing is there more
    // often than allowed.
    void ExpectNothingLostOrDoubled(int allowedPerTopic) {
        const auto held = Held();
        const auto accepted = Accepted();
        for (int i = 0; i < 5; ++i) {
            const auto it = held.find(kTopics[i]);
            const int n = it == held.end() ? 0 : it->second;
            if (accepted[std::size_t(i)]) {
                EXPECT_GE(n, 1) << kTopics[i] << " counted as sent but not on the platform";
            }
            EXPECT_LE(n, allowedPerTopic) << kTopics[i];
        }
        MasterStorage storage(0);
        EXPECT_EQ(storage.GetTotalSessionsCount(), 1);
    }

    std::unique_ptr<Rig> rig;
    engine::Runtime rt;
    DeliveryCause cause;
};

TEST_F(DeliveryFaults, EachFaultThenACleanRetry) {
    const Row rows[] = {
        // Code Breaker, the second part sent, meets the fault.
        {Kind::Produce, Fault::Refuse, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::Stall, State::ERROR_OTHER, Cause::TimedOut},
        {Kind::Produce, Fault::Trickle, State::ERROR_OTHER, Cause::TimedOut},
        {Kind::Produce, Fault::Status5xx, State::ERROR_OTHER, Cause::Refused},
        {Kind::Produce, Fault::Status401, State::DONE, Cause::None},  // one refresh, one retry
        {Kind::Produce, Fault::Status400, State::ERROR_OTHER, Cause::Refused},
        {Kind::Produce, Fault::Malformed, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::Oversized, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::DropBefore, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::DropMidAnswer, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::AcceptThenDrop, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Produce, Fault::ErrorCode, State::ERROR_OTHER, Cause::RecordRefused},
        // The token refresh before the parts (the access token has run out).
        {Kind::Token, Fault::Refuse, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Token, Fault::Stall, State::ERROR_OTHER, Cause::TimedOut},
        {Kind::Token, Fault::Status5xx, State::ERROR_OTHER, Cause::Refused},
        {Kind::Token, Fault::Status401, State::ERROR_OTHER, Cause::Credentials},
        {Kind::Token, Fault::Status400, State::ERROR_REGISTRATION, Cause::EnrolAgain},
        {Kind::Token, Fault::Malformed, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Token, Fault::Oversized, State::ERROR_OTHER, Cause::BadAnswer},
        {Kind::Token, Fault::DropBefore, State::ERROR_OTHER, Cause::BadAnswer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(FaultProxy::Name(row.kind)) + ": " + FaultProxy::Name(row.fault));
        NewRig();  // a device and a platform of their own per row
        if (HasFatalFailure()) return;
        if (row.kind == Kind::Token) {
            engine::PlayerPrefs::SetString(NimboPrefs::AccessTokenExpiresKey, "1");
            NimboPrefs::Init();
        }
        rig->proxy->Inject(row.kind, row.fault, 1, row.kind == Kind::Produce ? 1 : 0);
        EXPECT_EQ(Submit(), row.first);
        EXPECT_EQ(cause.kind, row.cause) << cause.Describe().toStdString();
        if (row.cause != Cause::None) {
            EXPECT_FALSE(cause.Describe().isEmpty());
        }
        ExpectNothingLostOrDoubled(1);
        if (!FaultProxy::Forwards(row.fault)) {
            // The server never saw the spoilt request: the device's record matches it exactly.
            std::size_t accepted = 0;
            for (bool b : Accepted()) accepted += b ? 1 : 0;
            EXPECT_EQ(rig->server.received().size(), accepted);
        }

        EXPECT_EQ(Submit(), State::DONE) << cause.Describe().toStdString();
        ExpectNothingLostOrDoubled(FaultProxy::Forwards(row.fault) ? 2 : 1);
        EXPECT_EQ(Accepted(), (std::array<bool, 5>{true, true, true, true, true}));
        const auto held = Held();
        for (const char* topic : kTopics) EXPECT_TRUE(held.count(topic)) << topic;
        // Nothing waits now: nothing more goes.
        const std::size_t after = rig->server.received().size();
        EXPECT_EQ(Submit(), State::DONE);
        EXPECT_EQ(rig->server.received().size(), after);
    }
}

// A device whose enrolment was revoked, with a session recorded under it, logs in again with
// the code of a meta-token address; one kind of enrolment request meets a fault for the whole
// first attempt, then nothing does.
TEST_F(DeliveryFaults, EachEnrolmentFaultThenACleanRetry) {
    struct Target {
        Kind kind;
        int skip;  // requests of the kind let through first
    };
    const Target targets[] = {
        {Kind::MetaToken, 0},
        {Kind::Token, 0},  // the login's own token
        {Kind::Token, 1},  // the first refresh, after the source and the subject
        {Kind::Sources, 0},
        {Kind::Subject, 0},
    };
    const Fault faults[] = {Fault::Refuse,    Fault::Stall,     Fault::Trickle,    Fault::Status5xx,     Fault::Status401,
                            Fault::Status400, Fault::Malformed, Fault::Oversized,  Fault::DropBefore,    Fault::DropMidAnswer,
                            Fault::AcceptThenDrop};
    for (const Target& target : targets) {
        for (const Fault fault : faults) {
            SCOPED_TRACE(std::string(FaultProxy::Name(target.kind)) + " #" + std::to_string(target.skip + 1) + ": " +
                         FaultProxy::Name(fault));
            NewRig();
            if (HasFatalFailure()) return;
            const DeliveryKey recorded{NimboPrefs::ProjectId(), NimboPrefs::UserID(), NimboPrefs::SourceId()};
            {
                MasterStorage storage(0);
                ASSERT_EQ(NimboQueue::Waiting(storage).size(), 1u);  // the session takes its key
            }
            NimboPrefs::ForgetEnrolment();

            rig->proxy->Inject(target.kind, fault, -1, target.skip);
            // The source exists already: its 409 status line is enough, the subject names it.
            const bool harmless = target.kind == Kind::Sources && (fault == Fault::Trickle || fault == Fault::DropMidAnswer);
            const bool enrolled = Login();
            EXPECT_EQ(enrolled, harmless);
            if (enrolled) {
                EXPECT_EQ((DeliveryKey{NimboPrefs::ProjectId(), NimboPrefs::UserID(), NimboPrefs::SourceId()}), recorded);
                EXPECT_EQ(Submit(), State::DONE);
                EXPECT_EQ(rig->server.received().size(), 5u);
                continue;
            }
            const DeliveryCause failed = NimboRegistrationHandler::Instance()->lastCause();
            EXPECT_FALSE(failed.empty());
            EXPECT_FALSE(failed.Describe().isEmpty());
            // Nothing of the failed login reached the device, not even half of it.
            engine::PlayerPrefs::Reload();
            NimboPrefs::Init();
            for (const QString& key : {NimboPrefs::RefreshTokenKey, NimboPrefs::AccessTokenKey, NimboPrefs::UserIDKey,
                                       NimboPrefs::SourceIdKey, NimboPrefs::ProjectIdKey})
                EXPECT_FALSE(engine::PlayerPrefs::HasKey(key)) << key.toStdString();
            // The session still waits, and asks for a login rather than failing later.
            EXPECT_EQ(Submit(), State::ERROR_REGISTRATION);
            EXPECT_EQ(cause.kind, Cause::NotEnrolled);
            EXPECT_TRUE(rig->server.received().empty());

            rig->proxy->Inject(target.kind, Fault::None, 0);
            EXPECT_TRUE(Login());
            EXPECT_EQ(Submit(), State::DONE) << cause.Describe().toStdString();
            EXPECT_EQ(Accepted(), (std::array<bool, 5>{true, true, true, true, true}));
            ASSERT_EQ(rig->server.received().size(), 5u);
            for (const auto& e : rig->server.received()) {
                EXPECT_EQ(e["key"]["userId"], recorded.subject.toStdString());
                EXPECT_EQ(e["key"]["sourceId"], recorded.source.toStdString());
            }
        }
    }
}

TEST_F(DeliveryFaults, ATokenAnswerLostAfterTheServerRotatedAsksForEnrolmentAndLosesNothing) {
    engine::PlayerPrefs::SetString(NimboPrefs::AccessTokenExpiresKey, "1");
    NimboPrefs::Init();
    rig->proxy->Inject(Kind::Token, Fault::AcceptThenDrop);
    EXPECT_EQ(Submit(), State::ERROR_OTHER);
    // The refresh token the device holds was spent by the exchange whose answer never came.
    EXPECT_EQ(Submit(), State::ERROR_REGISTRATION);
    EXPECT_EQ(cause.kind, Cause::EnrolAgain);
    EXPECT_TRUE(rig->server.received().empty());
    EXPECT_EQ(Accepted(), (std::array<bool, 5>{}));
    Enrol();
    EXPECT_EQ(Submit(), State::DONE);
    EXPECT_EQ(rig->server.received().size(), 5u);
}

// Another sender on the device (a second `submit`, or the app while `submit` runs) holds the
// user's queue: this one sends nothing and says so; a queue read before that sender finished
// sends only what it left.
TEST_F(DeliveryFaults, OneSenderAtATime) {
    {
        MasterStorage storage(0);
        const auto other = DeliveryLock::TryTake(storage);
        ASSERT_TRUE(other);
        EXPECT_EQ(Submit(), State::ERROR_OTHER);
        EXPECT_EQ(cause.kind, Cause::Busy);
        EXPECT_TRUE(rig->server.received().empty());
    }
    MasterStorage storage(0);
    auto entries = NimboQueue::Waiting(storage);
    ASSERT_EQ(entries.size(), 1u);
    // Meanwhile the other sender had the questionnaire and Spotter accepted.
    DeliveryRecord noted = *DeliveryRecord::Load(entries.front().path);
    noted.platform[0] = noted.platform[1] = true;
    noted.Save(entries.front().path);
    NimboDelivery* d = NimboDelivery::Create();
    bool ended = false;
    d->onFinished = [&ended] { ended = true; };
    d->Send(std::move(entries));
    ASSERT_TRUE(platform_test::RunFrames(rt, [&] { return ended; }, 20000));
    EXPECT_EQ(d->state(), State::DONE);
    const auto held = Held();
    EXPECT_FALSE(held.count("veskait_pdq5"));
    EXPECT_FALSE(held.count("veskait_spotter"));
    EXPECT_EQ(rig->server.received().size(), 3u);
}

// The platform accepts a part but the device cannot note it (its storage is full): the run
// stops there and says so instead of sending every part and reporting DONE; the next run sends
// that one part again and the rest once.
TEST_F(DeliveryFaults, AnAcceptedPartThatCannotBeNotedStopsTheRun) {
    struct HookReset {
        ~HookReset() { file_faults::SetHook(nullptr); }
    } reset;
    file_faults::SetHook([](file_faults::Step step, const QString& path) {
        if (step == file_faults::Step::Write && path.contains("/Delivery/"))
            throw engine::FileError("No space left on device", ENOSPC, path);
    });
    EXPECT_EQ(Submit(), State::ERROR_OTHER);
    EXPECT_EQ(cause.kind, Cause::NotNoted);
    EXPECT_TRUE(cause.Describe().contains("No space left on device")) << cause.Describe().toStdString();
    ASSERT_EQ(rig->server.received().size(), 1u);
    EXPECT_EQ(Accepted(), (std::array<bool, 5>{}));

    file_faults::SetHook(nullptr);
    EXPECT_EQ(Submit(), State::DONE) << cause.Describe().toStdString();
    EXPECT_EQ(Accepted(), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(rig->server.received().size(), 6u);
    ExpectNothingLostOrDoubled(2);
}

}  // namespace
