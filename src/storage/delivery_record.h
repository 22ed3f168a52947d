#pragma once
// What has become of one stored session on its way out: per part, whether the research platform
// and the web backend accepted it, and the enrolment (project, subject, source) its records are
// sent under. One small file per session, beside the user's results ("Delivery/<start>.json",
// keyed by the session's start), written whole and flushed every time a part is accepted, so
// a crash never makes a sent part look unsent or the other way round.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace veska {

class MasterStorage;
class SessionStorage;

struct DeliveryKey {
    QString project, subject, source;
    bool empty() const { return subject.isEmpty() || source.isEmpty(); }
    bool operator==(const DeliveryKey&) const = default;
};

struct DeliveryRecord {
    // Parts in session order: questionnaire, Spotter, Symbol Check, Code Breaker, Trails.
    static constexpr int kParts = 5;
    std::int64_t sessionStarted = 0;
    DeliveryKey key;                        // empty until the session is first queued for the platform
    std::array<bool, kParts> platform{};    // accepted by the research platform
    std::array<bool, kParts> web{};         // accepted by the web backend

    bool PlatformDone() const;
    bool WebDone() const;

    // The file of `session` in the user's folder of `storage` (empty without a user).
    static QString PathFor(const MasterStorage& storage, const SessionStorage& session);
    // Nothing when the file is absent. An unreadable file is reported in the log and read as
    // nothing accepted: a part may then go twice, but none is ever taken for sent.
    static std::optional<DeliveryRecord> Load(const QString& path);
    // Written atomically and flushed; throws StorageError.
    void Save(const QString& path) const;
};

// Held while one process sends a user's waiting sessions: two senders at once would each send
// the parts neither has noted yet. An advisory lock on "Delivery/.lock" in the user's folder, so
// a holder that is killed frees it at once.
class DeliveryLock {
public:
    // The lock, or nullptr when another sender holds it, or when the lock file cannot be made
    // (then `problem` says why: nothing could be noted either).
    static std::unique_ptr<DeliveryLock> TryTake(const MasterStorage& storage, QString* problem = nullptr);
    // The same for the folder of the delivery files ("<user folder>/Delivery").
    static std::unique_ptr<DeliveryLock> TryTakeIn(const QString& deliveryFolder, QString* problem = nullptr);
    ~DeliveryLock();
    DeliveryLock(const DeliveryLock&) = delete;
    DeliveryLock& operator=(const DeliveryLock&) = delete;

private:
    explicit DeliveryLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace veska
