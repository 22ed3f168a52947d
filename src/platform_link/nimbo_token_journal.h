#pragma once
// The one-use refresh token of an enrolment, kept safe across the moment it is replaced. The
// platform spends the old token when it answers a refresh; the new one is then the only key to
// the enrolment. The journal is opened before the request goes, so that once the answer is in,
// a single append of the new pair (no new file, no rename) puts it out of reach of a crash of the
// app; the preferences are written after it, and the journal is emptied once they hold the pair.
// On start-up an entry still in the journal is newer than what the preferences hold.
#include <QString>
#include <optional>

namespace veska {

class NimboTokenJournal {
public:
    struct Entry {
        QString accessToken, refreshToken;
        double accessExpires = 0;
    };
    // The journal beside the preferences of the app's home.
    static QString Path();
    // The newest whole entry of the journal; nothing when it is absent, empty or cut short.
    static std::optional<Entry> Newest();
    // Removes the journal (the preferences hold the pair, or the enrolment is gone).
    static void Discard();

    NimboTokenJournal() = default;
    ~NimboTokenJournal();
    NimboTokenJournal(const NimboTokenJournal&) = delete;
    NimboTokenJournal& operator=(const NimboTokenJournal&) = delete;

    // Before the exchange: the file is opened (created when absent). False when it cannot be;
    // the pair then goes to the preferences only.
    bool Open();
    // After the answer, before anything else: the pair, appended and flushed. False when it
    // could not be written whole.
    bool Append(const Entry& e);
    void Close();

private:
    int fd_ = -1;
};

}  // namespace veska
