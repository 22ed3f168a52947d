#include "platform_link/nimbo_session_submission.h"

#include <QLocale>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_data.h"

namespace veska {

// The key is what ties a stored flag to its part, so changing one makes the earlier flag
// unreadable and Sent falls back to its default.
QString NimboPartPrefs::Key(NimboPart part) {
    switch (part) {
        case NimboPart::Questionnaire: return QStringLiteral("qOK");
        case NimboPart::Spotter: return QStringLiteral("crtOK");
        case NimboPart::SymbolCheck: return QStringLiteral("nbackOK");
        case NimboPart::CodeBreaker: return QStringLiteral("dsstOK");
        case NimboPart::Trails: return QStringLiteral("tmtOK");
    }
    return {};
}

const PostSettings& NimboPartPrefs::Topic(NimboPart part) {
    switch (part) {
        case NimboPart::Questionnaire: return NimboConfig::PS_PDQ5;
        case NimboPart::Spotter: return NimboConfig::PS_Spotter;
        case NimboPart::SymbolCheck: return NimboConfig::PS_SymbolCheck;
        case NimboPart::CodeBreaker: return NimboConfig::PS_CodeBreaker;
        case NimboPart::Trails: break;
    }
    return NimboConfig::PS_Trails;
}

// The default decides what a flag that was never stored means, and Start uses both readings: 1
// when looking for unfinished work, 0 when choosing parts.
bool NimboPartPrefs::Sent(NimboPart part, int defaultValue) { return engine::PlayerPrefs::GetInt(Key(part), defaultValue) == 1; }

void NimboPartPrefs::Set(NimboPart part, bool sent) { engine::PlayerPrefs::SetInt(Key(part), sent ? 1 : 0); }

bool NimboPartPrefs::Done(const NimboSubmissionHandler& h, NimboPart part) {
    switch (part) {
        case NimboPart::Questionnaire: return h.pdqDone();
        case NimboPart::Spotter: return h.spotterDone();
        case NimboPart::SymbolCheck: return h.symbolCheckDone();
        case NimboPart::CodeBreaker: return h.codeBreakerDone();
        case NimboPart::Trails: break;
    }
    return h.trailsDone();
}

std::optional<NimboPart> NimboPartPrefs::OfTopic(const QString& topicName) {
    for (NimboPart p : All)
        if (Topic(p).topicName == topicName) return p;
    return std::nullopt;
}

}  // namespace veska
