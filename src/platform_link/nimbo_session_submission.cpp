#include "platform_link/nimbo_session_submission.h"


#include "app/localisation/dates.h"
#include "app/localisation/strings.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_data.h"

namespace veska {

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

NimboSessionSubmission NimboSessionSubmission::Start(NimboSubmissionHandler& handler, const SessionStorage& session) {
    NimboSessionSubmission s;
    bool allSent = true;
    for (NimboPart p : NimboPartPrefs::All) allSent = allSent && NimboPartPrefs::Sent(p, 1);
    s.partial = !allSent;
    if (!s.partial)
        for (NimboPart p : NimboPartPrefs::All) NimboPartPrefs::Set(p, false);
    for (NimboPart p : NimboPartPrefs::All) s.attempted[std::size_t(p)] = !s.partial || !NimboPartPrefs::Sent(p, 0);

    // Builds one part's record when it is to be sent; a result that cannot be sent is noted.
    auto build = [&](NimboPart part, auto make) -> std::optional<decltype(make())> {
        if (!s.attempted[std::size_t(part)]) return std::nullopt;
        try {
            return make();
        } catch (const NimboDataError& e) {
            s.attempted[std::size_t(part)] = false;
            s.unbuildable.push_back({part, QString::fromUtf8(e.what())});
            engine::Debug::LogError("NIMBO: " + NimboPartPrefs::Topic(part).topicName + " cannot be sent: " + e.what());
            return std::nullopt;
        }
    };
    auto pdq = build(NimboPart::Questionnaire, [&] { return NimboData::QuestionnaireData(session); });
    auto codeBreaker = build(NimboPart::CodeBreaker, [&] { return NimboData::DSSTData(session); });
    auto spotter = build(NimboPart::Spotter, [&] { return NimboData::CRTData(session); });
    auto trails = build(NimboPart::Trails, [&] { return NimboData::TMTData(session); });
    auto symbolCheck = build(NimboPart::SymbolCheck, [&] { return NimboData::NBackData(session); });
    handler.SubmitData(std::move(pdq), std::move(codeBreaker), std::move(spotter), std::move(trails), std::move(symbolCheck));
    return s;
}

bool NimboSessionSubmission::Finish(const NimboSubmissionHandler& handler, int totalStoredSessions) const {
    const auto state = handler.GetState();
    if (state == NimboSubmissionHandler::State::ERROR_REGISTRATION || state == NimboSubmissionHandler::State::SUBMITTING)
        return false;
    auto unbuilt = [&](NimboPart p) {
        for (const Unbuildable& u : unbuildable)
            if (u.part == p) return true;
        return false;
    };
    for (NimboPart p : NimboPartPrefs::All) {
        if (unbuilt(p)) NimboPartPrefs::Set(p, false);
        else if (state == NimboSubmissionHandler::State::DONE) NimboPartPrefs::Set(p, true);
        else NimboPartPrefs::Set(p, NimboPartPrefs::Done(handler, p));
    }
    if (state != NimboSubmissionHandler::State::DONE || !unbuildable.empty()) return false;
    const QDateTime now = engine::WallClock::Now().toLocalTime();
    engine::PlayerPrefs::SetInt("NimboSentSessionsCount", totalStoredSessions);
    // Shown as they are on the start screen: in the interface language's own form.
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedAt", dates::Time(now.time(), Strings::currentLanguage));
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedOn", dates::Date(now.date(), Strings::currentLanguage));
    return true;
}

}  // namespace veska
