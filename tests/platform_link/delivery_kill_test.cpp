// The app killed at every file step of a submission (a refresh and five parts): the enrolment
// and every part not yet accepted survive, and a part counted as sent is never sent again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "common/test_support.h"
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
using State = NimboSubmissionHandler::State;

namespace {

const char* const kTopics[] = {"veskait_pdq5", "veskait_spotter", "veskait_symbol_check", "veskait_code_breaker", "veskait_trails"};

struct Device {
    testing_support::TempHome home;
    devservers::PlatformServer server;
    std::shared_ptr<SessionStorage> session;
    ~Device() {
        engine::Http::PumpUntil([] { return false; }, 0.02);
        server.Stop();
    }
};

class DeliveryKill : public ::testing::Test {
protected:
    void NewDevice() {
        device.reset();
        device = std::make_unique<Device>();
        QString error;
        ASSERT_TRUE(device->server.Start(0, &error)) << error.toStdString();
        ASSERT_TRUE(devservers::MergeSettings(device->home.path() + "/settings.json", "nimbo", device->server.settings(), &error));
        NimboConfig::Load();
        NimboPrefs::Init();
        Enrol();
        // The access token has run out: the submission starts with a refresh.
        engine::PlayerPrefs::SetString(NimboPrefs::AccessTokenExpiresKey, "1");
        engine::PlayerPrefs::Save();
        NimboPrefs::Init();
        MasterStorage storage(0);
        testing_support::GenerateSessions(storage, 4);
        device->session = storage.GetSessions(0, 1).front();
    }
    void TearDown() override { device.reset(); }

    void Enrol() { ASSERT_TRUE(platform_test::EnrolWithRefreshToken(rt, device->server.IssueRefreshToken())); }

    State Submit() {
        bool finished = false;
        NimboDelivery* d = platform_test::SendWaiting(rt, &finished);
        return d ? d->state() : State::DONE;
    }
    std::map<std::string, int> Held() const {
        std::map<std::string, int> out;
        for (const auto& e : device->server.received()) ++out[e["topic"].get<std::string>()];
        return out;
    }
    std::array<bool, 5> Accepted() const {
        MasterStorage storage(0);
        const auto r = DeliveryRecord::Load(DeliveryRecord::PathFor(storage, *device->session));
        return r ? r->platform : std::array<bool, 5>{};
    }

    std::unique_ptr<Device> device;
    engine::Runtime rt;
};

TEST_F(DeliveryKill, AKillAtAnyFileStepOfASubmissionLosesNeitherTheEnrolmentNorAPart) {
    int killedRuns = 0, reEnrolments = 0;
    for (int killAt = 1; killAt < 200; ++killAt) {
        SCOPED_TRACE("killed at file step " + std::to_string(killAt));
        NewDevice();
        if (HasFatalFailure()) return;
        const pid_t pid = fork();
        if (pid == 0) {
            int step = 0;
            const QByteArray note = (device->home.path() + "/killed-at").toLocal8Bit();
            file_faults::SetHook([&](file_faults::Step, const QString& path) {
                if (++step != killAt) return;
                // Which file was being written, noted beside the home without a file step.
                const QByteArray p = path.toLocal8Bit();
                const int fd = ::open(note.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0 && ::write(fd, p.constData(), size_t(p.size())) >= 0) ::close(fd);
                _exit(9);
            });
            _exit(Submit() == State::DONE ? 0 : 4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_NE(code, 4) << "the submission failed without a kill";

        // The app starts again with what reached the disk.
        engine::PlayerPrefs::Reload();
        NimboPrefs::Init();
        const auto before = Held();
        const auto accepted = Accepted();
        for (int i = 0; i < 5; ++i)
            if (accepted[std::size_t(i)]) {
                EXPECT_EQ(before.count(kTopics[i]), 1u) << kTopics[i] << " counted as sent but not on the platform";
            }
        const QString killedWhile = QString::fromLocal8Bit(testing_support::ReadFile(device->home.path() + "/killed-at"));
        State state = Submit();
        if (state == State::ERROR_REGISTRATION && code != 0) {
            // The platform spent the old refresh token, and the app was killed before the one
            // append of the new pair to the token journal. Nothing is lost; the device enrols
            // again and sends what waits.
            ++reEnrolments;
            EXPECT_TRUE(killedWhile.endsWith("nimbo-tokens.journal")) << "enrolment lost while writing " << killedWhile.toStdString();
            Enrol();
            state = Submit();
        }
        EXPECT_EQ(state, State::DONE) << "the enrolment did not survive; killed while writing " << killedWhile.toStdString();
        const auto after = Held();
        for (int i = 0; i < 5; ++i) {
            const auto it = after.find(kTopics[i]);
            ASSERT_NE(it, after.end()) << kTopics[i];
            // A part counted as sent is not sent again; the one in flight at the kill may be.
            EXPECT_LE(it->second, accepted[std::size_t(i)] ? 1 : 2) << kTopics[i];
        }
        EXPECT_EQ(Accepted(), (std::array<bool, 5>{true, true, true, true, true}));
        if (code == 0) break;  // the whole submission ran before this step: every step was tried
        ++killedRuns;
    }
    EXPECT_GT(killedRuns, 10);
    // Only a kill right before the one append of the rotated pair costs the enrolment.
    EXPECT_LE(reEnrolments, 1);
}

}  // namespace
