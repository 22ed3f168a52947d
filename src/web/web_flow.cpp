#include "web/web_flow.h"

#include <algorithm>
#include <set>
#include <exception>
#include <stdexcept>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/menu/user_select.h"
#include "app/ui/choice_popup.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/scene.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "web/inter_game_scene.h"
#include "web/kivra_data.h"
#include "web/web_submission.h"

namespace veska {

WebFlowContext* WebFlowContext::current_ = nullptr;

WebFlowContext::WebFlowContext() : previous_(current_) { current_ = this; }

WebFlowContext::~WebFlowContext() {
    if (current_ == this) current_ = previous_;
}

WebFlowContext& WebFlowContext::Current() {
    if (!current_) qFatal("the web edition's flow is used, but the entry point owns no context for it");
    return *current_;
}

namespace {
WebFlowContext& ctx() { return WebFlowContext::Current(); }
// "<session start in ticks>:<accepted parts>": what the backend accepted of the session being
// taken, so that continuing it after a restart sends only what is missing.
constexpr const char* kAcceptedKey = "WebAcceptedParts";

bool HasPart(const SessionStorage& s, int part) {
    switch (part) {
        case 1: return s.Questionaire() != nullptr;
        case 2: return s.CRT() != nullptr;
        case 3: return s.NBack() != nullptr;
        case 4: return s.DSST() != nullptr;
        case 5: return s.TMT() != nullptr;
    }
    return false;
}
}  // namespace

WebFlow::Edition WebFlow::CurrentEdition() { return ctx().edition; }

void WebFlow::Install(Edition edition) {
    ctx().edition = edition;
    if (AppManager* app = AppManager::Ensure()) {
        app->editionFlow.partStored = [](Games part) { PartStored(part); };
        app->editionFlow.homeScene = IntroScene();
    }
}

QString WebFlow::IntroScene() { return ctx().edition == Edition::Kivra ? QStringLiteral("KivraIntro") : QStringLiteral("WebIntro"); }

std::shared_ptr<SessionStorage> WebFlow::Session() { return ctx().session; }

// A value outside the listed tasks gives 0, which SubmitPart ignores.
int WebFlow::PartOf(Games game) {
    switch (game) {
        case Games::Questionnaire: return 1;
        case Games::CRT: return 2;
        case Games::NBack: return 3;
        case Games::DSST: return 4;
        case Games::TMT: return 5;
    }
    return 0;
}

// Both the preference key and a stored user are required; if either is missing, a participant is
// added and selected.
void WebFlow::EnsureParticipant() {
    using engine::PlayerPrefs;
    if (PlayerPrefs::HasKey("SelectedUser") && MasterStorage::Instance().HasUser()) return;
    UserSelectController::AddAndSelectParticipant();
}

void WebFlow::Begin() {
    AppManager* app = AppManager::Ensure();
    if (!app) return;
    std::shared_ptr<SessionStorage> unfinished;
    try {
        EnsureParticipant();
        MasterStorage& storage = MasterStorage::Instance();
        unfinished = storage.ActiveSessionShared();
        if (!unfinished && storage.HasPendingSession()) {
            try {
                storage.RestoreTemporarySession();
                unfinished = storage.ActiveSessionShared();
            } catch (const std::exception& e) {
                // Nothing of it can be read back: there is nothing to continue.
                engine::Debug::LogError(QString("Could not read the unfinished session: ") + e.what());
            }
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not start the session: ") + e.what());
        return;
    }
    // What earlier sessions still owe the backend goes first, in the background.
    SendWaiting();
    if (!unfinished) return StartNew();
    using S = Strings::S;
    ChoicePopup::Show("ContinueSessionPopup", AppManager::GetString(S::ContinueSessionPopup),
                      AppManager::GetString(AppManager::NameOfPart(AppManager::FirstUnfinished(*unfinished))),
                      {"StartNewSessionButton", AppManager::GetString(S::StartNewSession), [] { StartNew(); }},
                      {"ContinueSessionButton", AppManager::GetString(S::ContinueSession), [] { Continue(); }});
}

int WebFlow::SendWaiting() {
    std::set<std::pair<std::int64_t, int>>& onTheirWay = ctx().onTheirWay;
    WebSubmission* web = WebSubmission::Instance();
    if (!web) return 0;
    std::vector<std::shared_ptr<SessionStorage>> sessions;
    try {
        MasterStorage& storage = MasterStorage::Instance();
        if (!storage.HasUser()) return 0;
        const int total = storage.GetTotalSessionsCount();
        if (total > 0) sessions = storage.GetSessions(0, total);
        if (!sessions.empty() && !ctx().sending) {
            QString problem;
            ctx().sending = DeliveryLock::TryTake(storage, &problem);
            if (!ctx().sending) {
                // They go the next time the participant begins.
                engine::Debug::LogError("The waiting results are not sent now: " +
                                        (problem.isEmpty() ? QStringLiteral("another sender holds them") : problem));
                return 0;
            }
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not read the stored sessions: ") + e.what());
        return 0;
    }
    // The queue goes back once nothing of it is on its way.
    auto arrived = [](const std::pair<std::int64_t, int>& id) {
        ctx().onTheirWay.erase(id);
        if (ctx().onTheirWay.empty()) ctx().sending.reset();
    };
    int sent = 0;
    for (const std::shared_ptr<SessionStorage>& s : sessions) {
        if (ctx().session && ctx().session->TimeStarted.Ticks() == s->TimeStarted.Ticks()) continue;  // the scene sends its own
        const int accepted = AcceptedParts(*s);
        for (int part = 1; part <= 5; ++part) {
            const std::pair<std::int64_t, int> id{s->TimeStarted.Ticks(), part};
            if ((accepted & (1 << (part - 1))) || onTheirWay.count(id)) continue;
            auto kept = std::make_shared<SessionStorage>();
            kept->TimeStarted = s->TimeStarted;
            try {
                onTheirWay.insert(id);
                web->Submit(KivraData::Part(*s, part), [kept, part, id, arrived] {
                    NoteAccepted(*kept, part);
                    arrived(id);
                }, [id, arrived] { arrived(id); });
                ++sent;
            } catch (const std::exception& e) {
                onTheirWay.erase(id);
                engine::Debug::LogError(QString("Could not build part ") + QString::number(part) + ": " + e.what());
            }
        }
    }
    if (onTheirWay.empty()) ctx().sending.reset();
    return sent;
}

WebFlow::Counts WebFlow::WaitingCounts() {
    Counts c;
    std::vector<std::shared_ptr<SessionStorage>> sessions;
    try {
        MasterStorage& storage = MasterStorage::Instance();
        if (!storage.HasUser()) return c;
        const int total = storage.GetTotalSessionsCount();
        if (total > 0) sessions = storage.GetSessions(0, total);
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not read the stored sessions: ") + e.what());
        return c;
    }
    for (const std::shared_ptr<SessionStorage>& s : sessions) {
        const int accepted = AcceptedParts(*s);
        bool waits = false, stuck = false;
        for (int part = 1; part <= 5; ++part) {
            if (accepted & (1 << (part - 1))) continue;
            try {
                KivraData::Part(*s, part);
                waits = true;
            } catch (const std::exception&) {
                stuck = true;
            }
        }
        c.waiting += waits ? 1 : 0;
        c.cannotBeSent += stuck ? 1 : 0;
    }
    return c;
}

void WebFlow::StartNew() {
    AppManager* app = AppManager::Ensure();
    if (!app) return;
    try {
        EnsureParticipant();
        app->freePlay = false;
        SessionStorage& session = MasterStorage::Instance().CreateNewSession();
        session.stage = Games::Questionnaire;
        ctx().session = MasterStorage::Instance().ActiveSessionShared();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not start the session: ") + e.what());
        return;
    }
    InterGameScene::ResetSession();
    engine::SceneManager::LoadScene("WebInterGameScene");
}

void WebFlow::Continue() {
    AppManager* app = AppManager::Ensure();
    if (!app) return;
    MasterStorage& storage = MasterStorage::Instance();
    std::shared_ptr<SessionStorage> s = storage.ActiveSessionShared();
    try {
        if (!s && storage.HasPendingSession()) {
            storage.RestoreTemporarySession();
            s = storage.ActiveSessionShared();
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not read the unfinished session: ") + e.what());
    }
    if (!s) return StartNew();
    app->freePlay = false;
    // Left and continued in the same run, a part without an outcome is still on its way; its
    // answer will come, and sending it again would deliver it twice.
    const bool sameRun = ctx().session == s;
    bool onItsWay[5];
    for (int part = 1; part <= 5; ++part) onItsWay[part - 1] = sameRun && InterGameScene::OutcomeOf(part).isNull();
    ctx().session = s;
    const std::optional<Games> next = AppManager::FirstUnfinished(*s);
    // With every result there, only sending the rest and the completion were left.
    s->stage = next.value_or(Games::TMT);
    InterGameScene::ResetSession();
    InterGameScene::Stage() = next ? PartOf(*next) - 1 : 5;
    const int accepted = AcceptedParts(*s);
    WebSubmission* web = WebSubmission::Instance();
    for (int part = 1; part <= 5; ++part) {
        if (!HasPart(*s, part)) continue;
        if (accepted & (1 << (part - 1))) InterGameScene::OutcomeOf(part) = InterGameScene::dataSent;
        else if (web && !onItsWay[part - 1]) SubmitPart(*web, *s, part);
    }
    try {
        if (next) storage.SaveTemporarySession();
        else storage.SaveCompletedSession();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not store the continued session: ") + e.what());
    }
    engine::SceneManager::LoadScene("WebInterGameScene");
}

int WebFlow::AcceptedParts(const SessionStorage& session) {
    int parts = 0;
    try {
        MasterStorage& storage = MasterStorage::Instance();
        if (const auto r = DeliveryRecord::Load(DeliveryRecord::PathFor(storage, session)))
            for (int i = 0; i < DeliveryRecord::kParts; ++i) parts |= r->web[std::size_t(i)] ? 1 << i : 0;
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not read what the backend accepted: ") + e.what());
    }
    // What an older version of the app kept in the preferences, for its last session only.
    const QStringList kept = engine::PlayerPrefs::GetString(kAcceptedKey, "").split(':');
    if (kept.size() == 2 && kept[0] == QString::number(session.TimeStarted.Ticks())) parts |= kept[1].toInt();
    return parts;
}

bool WebFlow::NoteAccepted(const SessionStorage& session, int part, QString* problem) {
    // The session's own delivery file, written at once: an accepted part is never sent again,
    // whichever session comes later.
    try {
        MasterStorage& storage = MasterStorage::Instance();
        const QString path = DeliveryRecord::PathFor(storage, session);
        if (path.isEmpty()) throw std::runtime_error("no user is selected");
        DeliveryRecord r = DeliveryRecord::Load(path).value_or(DeliveryRecord{});
        r.sessionStarted = session.TimeStarted.Ticks();
        r.web[std::size_t(part - 1)] = true;
        r.Save(path);
        return true;
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("Could not note what the backend accepted: ") + e.what());
        if (problem) *problem = QString::fromUtf8(e.what());
        return false;
    }
}

void WebFlow::SubmitPart(WebSubmission& web, const SessionStorage& session, int part) {
    using S = InterGameScene;
    static void (*const success[])() = {S::QSuccess, S::CSuccess, S::NSuccess, S::DSuccess, S::TSuccess};
    static void (*const failure[])() = {S::QFail, S::CFail, S::NFail, S::DFail, S::TFail};
    if (part < 1 || part > 5) return;
    const std::int64_t started = session.TimeStarted.Ticks();
    // An answer about another session than the one on screen (one started again meanwhile)
    // says nothing about this one's parts.
    auto current = [started] { return ctx().session && ctx().session->TimeStarted.Ticks() == started; };
    auto kept = std::make_shared<SessionStorage>();
    kept->TimeStarted = session.TimeStarted;
    const QString endpoint = "/api/game/" + QString::number(part);
    auto refused = [part, current, endpoint] {
        if (!current()) return;
        if (WebSubmission* w = WebSubmission::Instance()) InterGameScene::CauseOf(part) = w->LastCause(endpoint).Describe();
        failure[part - 1]();
    };
    // A part on its way holds the user's queue like the waiting ones do, so a `web submit` run
    // meanwhile cannot send it a second time. When another sender holds the queue the part is
    // not sent now: the stage offers to try again.
    const std::pair<std::int64_t, int> id{started, part};
    if (!ctx().sending) {
        QString problem;
        ctx().sending = DeliveryLock::TryTake(MasterStorage::Instance(), &problem);
        if (!ctx().sending && problem.isEmpty()) {
            web.NoteCause(endpoint, DeliveryCause::Of(DeliveryCause::Kind::Busy, QString()));
            refused();
            return;
        }
    }
    auto arrived = [id] {
        ctx().onTheirWay.erase(id);
        if (ctx().onTheirWay.empty()) ctx().sending.reset();
    };
    ctx().onTheirWay.insert(id);
    auto accepted = [kept, part, current, arrived] {
        NoteAccepted(*kept, part);
        arrived();
        if (current()) {
            InterGameScene::CauseOf(part).clear();
            success[part - 1]();
        }
    };
    auto refusedNow = [refused, arrived] {
        arrived();
        refused();
    };
    try {
        web.Submit(KivraData::Part(session, part), accepted, refusedNow);
    } catch (const std::exception& e) {
        arrived();
        // A part that cannot even be built is refused like one the backend turned down.
        engine::Debug::LogError(QString("Could not build part ") + QString::number(part) + ": " + e.what());
        web.NoteCause(endpoint, DeliveryCause::Of(DeliveryCause::Kind::CannotBuild, QString::fromUtf8(e.what())));
        refused();
    }
}

void WebFlow::PartStored(Games part) {
    MasterStorage& storage = MasterStorage::Instance();
    const std::shared_ptr<SessionStorage> session = storage.ActiveSessionShared();
    if (!session) return;
    ctx().session = session;
    // No results screen here: the stage moves on as soon as a task is stored.
    switch (part) {
        case Games::CRT: session->stage = Games::NBack; break;
        case Games::NBack: session->stage = Games::DSST; break;
        case Games::DSST: session->stage = Games::TMT; break;
        default: break;
    }
    if (part != Games::Questionnaire && part != Games::TMT) {
        try {
            storage.SaveTemporarySession();
        } catch (const std::exception& e) {
            engine::Debug::LogError(QString("Could not save the pending session: ") + e.what());
        }
    }
    if (WebSubmission* web = WebSubmission::Instance()) SubmitPart(*web, *session, PartOf(part));
    if (part == Games::TMT) {
        try {
            storage.SaveCompletedSession();
        } catch (const std::exception& e) {
            // The session stays pending on disk; nothing of it is lost.
            engine::Debug::LogError(QString("Could not store the completed session: ") + e.what());
        }
    }
    engine::SceneManager::LoadScene("WebInterGameScene");
}

}  // namespace veska
