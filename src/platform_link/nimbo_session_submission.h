#pragma once
// Sending the newest stored session the way the submit screen does it, with the part
// preferences ("qOK", "crtOK", "nbackOK", "dsstOK", "tmtOK") carrying a partly failed
// submission across restarts: only the parts still at 0 are sent next time.
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "platform_link/nimbo_submission_handler.h"
#include "storage/session_storage.h"

namespace veska {

enum class NimboPart { Questionnaire = 0, Spotter, SymbolCheck, CodeBreaker, Trails };

struct NimboPartPrefs {
    static constexpr std::array<NimboPart, 5> All = {NimboPart::Questionnaire, NimboPart::Spotter, NimboPart::SymbolCheck,
                                                     NimboPart::CodeBreaker, NimboPart::Trails};
    static QString Key(NimboPart part);  // "qOK", "crtOK", "nbackOK", "dsstOK", "tmtOK"
    static const PostSettings& Topic(NimboPart part);
    static bool Sent(NimboPart part, int defaultValue);
    static void Set(NimboPart part, bool sent);
    // The handler's flag of a part.
    static bool Done(const NimboSubmissionHandler& handler, NimboPart part);
};

struct NimboSessionSubmission {
    // Parts of the session that cannot be turned into a record (a missing or short result),
    // with the reason. They are not sent and stay pending.
    struct Unbuildable {
        NimboPart part;
        QString reason;
    };
    bool partial = false;  // an earlier attempt left parts pending: only those are sent
    std::array<bool, 5> attempted{};  // part in this submission
    std::vector<Unbuildable> unbuildable;

    // Starts sending `session` on `handler`: every part when none is pending from an earlier
    // attempt (all five preferences 1, absent reading 1; they are set to 0 first), else only
    // the parts whose preference is not 1.
    static NimboSessionSubmission Start(NimboSubmissionHandler& handler, const SessionStorage& session);

    // Writes what a finished run means for the preferences. DONE: the parts sent are 1, and the
    // session counts as sent ("NimboSentSessionsCount", "NimboLastResultsSubmittedAt"/"On") when
    // nothing of it is left pending. ERROR_OTHER: each part 1 when accepted, else 0.
    // ERROR_REGISTRATION: nothing changes. Returns whether the whole session is now sent.
    bool Finish(const NimboSubmissionHandler& handler, int totalStoredSessions) const;
};

}  // namespace veska
