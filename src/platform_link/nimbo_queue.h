#pragma once
// The sessions waiting for the research platform, and the run that sends them.
//
// Every stored session carries its own delivery state (storage/delivery_record.h): which parts
// the platform accepted and the enrolment key (project, subject, source) its records go under,
// fixed when the session is first queued. Every session not wholly accepted waits, oldest
// first, across restarts; nothing of it is deleted because a server refused something.
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/delivery_cause.h"
#include "engine/object.h"
#include "platform_link/nimbo_session_submission.h"
#include "platform_link/nimbo_submission_handler.h"
#include "storage/delivery_record.h"

namespace veska {

class MasterStorage;
class SessionStorage;

struct NimboQueue {
    struct Entry {
        std::shared_ptr<SessionStorage> session;
        int number = 0;  // the stored session's number
        QString path;    // its delivery file
        DeliveryRecord record;
        // Parts whose stored result lacks what the record needs, with the reason (never sent).
        std::array<QString, 5> cannotBuild;
    };
    // Every stored session of `storage` the platform has not wholly accepted, oldest first
    // (`onlyNumber`: that session only, waiting or not): those that wait, and those stuck with
    // a part that cannot be sent (kept in the list, so that every run says so again). A session met for the first time gets
    // its delivery file: the enrolment stored now as its key, and what an older version of the
    // app recorded ("NimboSentSessionsCount", and the part preferences for its newest session).
    static std::vector<Entry> Waiting(MasterStorage& storage, std::optional<int> onlyNumber = std::nullopt);
    static int WaitingCount(MasterStorage& storage);
    struct Counts {
        int waiting = 0;  // sessions with a part that can still be sent
        int stuck = 0;    // sessions with a part that never can (invalid stored data)
    };
    static Counts Count(MasterStorage& storage);
    // Stored sessions that are not wholly accepted and can be: what the screens call waiting.
    static bool IsWaiting(const Entry& e);
    // A part is not accepted and its stored result cannot become a record: no run sends it,
    // and every run says so.
    static bool IsStuck(const Entry& e);
    // "Sessions waiting to be sent: N" in the current language; empty for none.
    static QString WaitingLine(int count);
    // "Sessions that cannot be sent: N"; empty for none.
    static QString CannotBeSentLine(int count);
    // The two lines the screens show under their own text, each only when its count is not 0.
    static QString CountLines(const Counts& counts);
    // Makes the app's "unsent data" question (which first screen the menu shows) ask the queue.
    static void InstallWaitingCheck();
};

// Sends queued sessions one after the other, each with the key it was recorded under, saving
// each accepted part at once. Stops at the first failure; what was not accepted stays queued.
class NimboDelivery : public engine::Behaviour {
public:
    enum class PartOutcome { AlreadySent, Sent, Failed, NotAttempted, CannotBeSent };
    struct SessionReport {
        int number = 0;
        std::array<PartOutcome, 5> parts{};
        std::array<QString, 5> reasons;  // English, for the command line
    };
    // A scene object "NimboDelivery" with a new run.
    static NimboDelivery* Create();

    // `totalStoredSessions`: how many sessions the user has (kept as the sent count when all
    // went through, for older readers of the preferences).
    void Send(std::vector<NimboQueue::Entry> entries, int totalStoredSessions = -1);
    bool running() const { return running_; }
    // DONE when every entry was accepted; else the state the failing session stopped in.
    NimboSubmissionHandler::State state() const { return state_; }
    const DeliveryCause& cause() const { return cause_; }
    const std::vector<SessionReport>& reports() const { return reports_; }
    // How many of the entries are still waiting (not wholly accepted, and can be).
    int remaining() const;
    // How many of the entries hold a part that cannot be sent.
    int stuck() const;
    std::function<void()> onFinished;

    static const char* Name(PartOutcome o);

    void OnDestroy() override;

private:
    engine::Routine Run_CR();
    // The user's queue, held for the run: another sender (the app and a `submit`, two
    // `submit`s) must not send the same waiting parts at the same time.
    std::unique_ptr<DeliveryLock> lock_;
    DeliveryCause lockProblem_;
    QString noteProblem_;  // why the last accepted part could not be noted
    std::vector<NimboQueue::Entry> entries_;
    std::vector<SessionReport> reports_;
    NimboSubmissionHandler* handler_ = nullptr;
    bool running_ = false;
    int totalStored_ = -1;
    NimboSubmissionHandler::State state_ = NimboSubmissionHandler::State::SUBMITTING;
    DeliveryCause cause_;
};

}  // namespace veska
