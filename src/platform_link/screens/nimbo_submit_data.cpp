#include "platform_link/screens/nimbo_submit_data.h"

#include <QDir>
#include <cmath>
#include <exception>

#include "app/localisation/dates.h"
#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "storage/crt_storage.h"
#include "storage/dsst_storage.h"
#include "platform_link/nimbo_prefs.h"
#include "storage/master_storage.h"
#include "storage/nback_storage.h"
#include "storage/session_storage.h"
#include "storage/tmt_storage.h"

namespace veska {

using S = Strings::S;
using State = NimboSubmissionHandler::State;

namespace {
QString text(S key) { return AppManager::GetString(key); }
void set(engine::Text* t, const QString& s) {
    if (t) t->setText(s);
}
void show(engine::GameObject* g, bool on) {
    if (g) g->SetActive(on);
}
}  // namespace

void NimboSubmitDataController::Awake() {
    // SubmissionFail calls this by name through Invoke, so the string must be the same in both
    // places.
    RegisterMethod("DeleteUser", [this] { DeleteUser(); });
}

void NimboSubmitDataController::OnDestroy() {
    if (delivery) engine::Destroy(delivery->gameObject());
    delivery = nullptr;
}

namespace {
QString waitingLine(int n) { return NimboQueue::WaitingLine(n); }
}  // namespace

void NimboSubmitDataController::Setup() {
    // A new run each time the screen is shown; the one of an earlier showing goes with it.
    if (monitor_ >= 0) StopCoroutine(monitor_);
    monitor_ = -1;
    if (delivery) engine::Destroy(delivery->gameObject());
    delivery = NimboDelivery::Create();
    outcome_ = Outcome::None;
    waiting_ = 0;

    session.reset();
    totalSessions_ = 0;
    try {
        MasterStorage& storage = MasterStorage::Instance();
        totalSessions_ = storage.GetTotalSessionsCount();
        if (totalSessions_ > 0) session = storage.GetSessions(totalSessions_ - 1, 1).front();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("NIMBO: the newest session cannot be read: ") + e.what());
    }

    if (session) {
        // The time and date as the interface language writes them (its month names and order).
        const QDateTime completed = session->TimeCompleted.ToQDateTime();
        const QString language = Strings::CurrentLanguage();
        set(titleText, text(S::NIMBOTestCompletedAt) + " " + dates::Time(completed.time(), language) + " " + text(S::NIMBOOn) + " " +
                           dates::Date(completed.date(), language));
    } else {
        set(titleText, QString());
    }
    set(retryBtnText, text(S::NIMBORetrySubmission));
    set(finishBtnText, text(S::OK));
    set(statusText, QString());
    set(contactText, text(S::NIMBOContact));
    const S names[] = {S::Questionnaire, S::Spotter, S::SymbolCheck, S::CodeBreaker, S::Trails};
    for (size_t i = 0; i < partNames.size() && i < 5; ++i) set(partNames[i], text(names[i]));
    if (statusText) statusText->setRightToLeft(CurrentLanguageRunsRightToLeft());
    show(waitingIndicator, false);
    show(finishBtn, false);
    show(retryBtn, false);

    const auto number = [](int n) { return QString::number(n); };
    set(qText, session && session->Questionaire() ? text(S::NIMBOCompleted) : QString());
    set(cText, session && session->CRT() ? number(session->CRT()->CalculatedCorrectResponses()) + " " + text(S::NIMBOOutOf) + " " +
                                               number(session->CRT()->TrialCount())
                                         : QString());
    set(nText, session && session->NBack() ? number(session->NBack()->CalculatedCorrectResponses()) + " " + text(S::NIMBOCorrect)
                                           : QString());
    set(dText, session && session->DSST() ? number(session->DSST()->CalculatedCorrectResponses()) + " " + text(S::NIMBOComplete)
                                          : QString());
    set(tText, session && session->TMT()
                   ? number(session->TMT()->CalculatedTimeCompleteGameInMillisecs() / 1000) + " " + text(S::NIMBOSeconds)
                   : QString());

    const bool rtl = CurrentLanguageRunsRightToLeft();
    for (engine::GameObject* row : partRows) {
        show(row, session != nullptr);
        // Right to left the icon and name come first from the right, the value after them.
        for (engine::GameObject* part : row->children()) {
            const float x = std::abs(part->anchoredPosition().x());
            const bool first = part->name() != "Value";
            part->setAnchoredPosition((first != rtl ? -x : x), part->anchoredPosition().y());
            if (auto* t = part->GetComponent<engine::Text>()) {
                const bool hugRight = first != rtl;
                t->setAlignment((hugRight ? engine::Text::Right : engine::Text::Left) | engine::Text::VCenter);
                t->setRightToLeft(rtl);
            }
        }
    }
    start();
}

void NimboSubmitDataController::Submit() { start(); }

void NimboSubmitDataController::SubmitPartial() { start(); }

// Every way in sends the same: each waiting session's parts not yet accepted.
void NimboSubmitDataController::start() {
    show(retryBtn, false);
    outcome_ = Outcome::None;
    std::vector<NimboQueue::Entry> entries;
    try {
        entries = NimboQueue::Waiting(MasterStorage::Instance());
        totalSessions_ = MasterStorage::Instance().GetTotalSessionsCount();
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("NIMBO: the waiting sessions cannot be read: ") + e.what());
    }
    waiting_ = stuck_ = 0;
    for (const NimboQueue::Entry& e : entries) {
        waiting_ += NimboQueue::IsWaiting(e) ? 1 : 0;
        stuck_ += NimboQueue::IsStuck(e) ? 1 : 0;
    }
    cannotBuild_ = stuck_ > 0;
    if (!delivery || waiting_ == 0) {
        // Nothing waiting: nothing is sent, and the participant can only go on. What can
        // never be sent is still said, every time.
        show(waitingIndicator, false);
        set(statusText, stuck_ > 0 ? text(S::NIMBOResultsIncomplete) + "\n" + NimboQueue::CannotBeSentLine(stuck_) : QString());
        if (stuck_ > 0) outcome_ = Outcome::Incomplete;
        show(finishBtn, true);
        return;
    }
    show(finishBtn, false);
    show(waitingIndicator, true);
    delivery->Send(std::move(entries), totalSessions_);
    watch();
}

void NimboSubmitDataController::Retry() {
    if (!delivery) return;
    start();
}

void NimboSubmitDataController::watch() {
    if (monitor_ >= 0) StopCoroutine(monitor_);
    monitor_ = StartCoroutine(SubmissionMonitor());
}

engine::Routine NimboSubmitDataController::SubmissionMonitor() {
    set(statusText, text(S::NIMBOSubmittingData) + (waiting_ > 1 ? "\n" + waitingLine(waiting_) : QString()));
    for (;;) {
        if (delivery && delivery->running()) {
            co_await engine::NextFrame{};
            continue;
        }
        monitor_ = -1;
        waiting_ = delivery ? delivery->remaining() : 0;
        stuck_ = delivery ? delivery->stuck() : 0;
        const State state = delivery ? delivery->state() : State::ERROR_OTHER;
        if (state == State::DONE) SubmissionSuccess();
        else SubmissionFail(state);
        co_return;
    }
}

void NimboSubmitDataController::SubmissionSuccess() {
    show(waitingIndicator, false);
    show(finishBtn, true);
    if (cannotBuild_) {
        // A result could not be turned into a record: sending it again cannot help, and
        // saying "sent" would be untrue.
        outcome_ = Outcome::Incomplete;
        set(statusText, text(S::NIMBOResultsIncomplete) + "\n" + NimboQueue::CannotBeSentLine(stuck_));
        return;
    }
    const QDateTime now = engine::WallClock::Now().toLocalTime();
    // Shown as they are on the start screen: in the interface language's own form.
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedAt", dates::Time(now.time(), Strings::CurrentLanguage()));
    engine::PlayerPrefs::SetString("NimboLastResultsSubmittedOn", dates::Date(now.date(), Strings::CurrentLanguage()));
    engine::PlayerPrefs::Save();
    outcome_ = Outcome::Sent;
    set(statusText, text(S::NIMBODataSubmitted) + QStringLiteral(" \u2714"));
    if (statusText) statusText->setFontSize(statusText->fontSize() + 10);
}

void NimboSubmitDataController::SubmissionFail(State state) {
    show(waitingIndicator, false);
    const DeliveryCause cause = delivery ? delivery->cause() : DeliveryCause{};
    if (state == State::ERROR_REGISTRATION) {
        outcome_ = Outcome::RegistrationFailed;
        set(statusText, text(S::NIMBOResultsNotSubmittedQR));
        Invoke("DeleteUser", kDeleteUserDelay);
        return;
    }
    outcome_ = Outcome::ConnectionFailed;
    QString status = cause.kind == DeliveryCause::Kind::Credentials ? cause.Localised()
                                                                     : text(S::NIMBOResultsNotSubmittedConnection);
    if (cause.kind != DeliveryCause::Kind::Credentials && !cause.empty()) status += "\n" + cause.Localised();
    if (waiting_ > 0 || stuck_ > 0) status += "\n" + NimboQueue::CountLines({waiting_, stuck_});
    set(statusText, status);
    show(retryBtn, true);
}

void NimboSubmitDataController::DeleteUser() {
    // The results are the study's: none is deleted. Only the enrolment goes, and the login
    // comes back; the waiting sessions keep the key they were recorded under.
    NimboPrefs::ForgetEnrolment();
    MenuManager::State().currentScreen.clear();
    MenuManager::State().prevScreen.clear();
    engine::SceneManager::LoadScene("NimboMenu");
}

}  // namespace veska
