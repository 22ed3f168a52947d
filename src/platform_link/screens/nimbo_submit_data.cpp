#include "platform_link/screens/nimbo_submit_data.h"

#include <QDir>
#include <cmath>
#include <exception>

#include "app/localisation/dates.h"
#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "storage/crt_storage.h"
#include "storage/dsst_storage.h"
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
    RegisterMethod("DeleteUser", [this] { DeleteUser(); });
}

void NimboSubmitDataController::OnDestroy() {
    if (submissionHandler) engine::Destroy(submissionHandler->gameObject());
    submissionHandler = nullptr;
}

void NimboSubmitDataController::Setup() {
    // A new handler each time the screen is shown; the one of an earlier showing goes with it.
    if (monitor_ >= 0) StopCoroutine(monitor_);
    monitor_ = -1;
    if (submissionHandler) engine::Destroy(submissionHandler->gameObject());
    submissionHandler = NimboSubmissionHandler::GetNimboSubmissionHandler();
    plan_.reset();
    outcome_ = Outcome::None;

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
        const QString language = Strings::currentLanguage;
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
    if (!session) {
        // Nothing stored to send: the participant can only go on.
        show(finishBtn, true);
        return;
    }
    bool allSent = true;
    for (NimboPart p : NimboPartPrefs::All) allSent = allSent && NimboPartPrefs::Sent(p, 1);
    if (allSent) Submit();
    else SubmitPartial();
}

void NimboSubmitDataController::Submit() { start(); }

void NimboSubmitDataController::SubmitPartial() { start(); }

// Both ways start the same: the plan reads the part preferences and sends every part when none
// is pending (setting them to 0 first), else only the pending ones.
void NimboSubmitDataController::start() {
    if (!submissionHandler || !session) return;
    show(retryBtn, false);
    show(waitingIndicator, true);
    plan_ = NimboSessionSubmission::Start(*submissionHandler, *session);
    watch();
}

void NimboSubmitDataController::Retry() {
    if (!submissionHandler || !plan_) return;
    show(retryBtn, false);
    show(waitingIndicator, true);
    outcome_ = Outcome::None;
    submissionHandler->Retry();
    watch();
}

void NimboSubmitDataController::watch() {
    if (monitor_ >= 0) StopCoroutine(monitor_);
    monitor_ = StartCoroutine(SubmissionMonitor());
}

engine::Routine NimboSubmitDataController::SubmissionMonitor() {
    set(statusText, text(S::NIMBOSubmittingData));
    for (;;) {
        const State state = submissionHandler ? submissionHandler->GetState() : State::ERROR_OTHER;
        if (state == State::SUBMITTING) {
            co_await engine::NextFrame{};
            continue;
        }
        monitor_ = -1;
        if (state == State::DONE) SubmissionSuccess();
        else SubmissionFail(state);
        co_return;
    }
}

void NimboSubmitDataController::SubmissionSuccess() {
    // The part preferences, the sent count and the time of this submission.
    const bool whole = plan_ && submissionHandler && plan_->Finish(*submissionHandler, MasterStorage::Instance().GetTotalSessionsCount());
    show(waitingIndicator, false);
    show(finishBtn, true);
    if (!whole) {
        // A result of the session could not be turned into a record: sending it again cannot
        // help, and saying "sent" would be untrue.
        outcome_ = Outcome::Incomplete;
        set(statusText, text(S::NIMBOResultsIncomplete));
        return;
    }
    outcome_ = Outcome::Sent;
    set(statusText, text(S::NIMBODataSubmitted) + QStringLiteral(" \u2714"));
    if (statusText) statusText->setFontSize(statusText->fontSize() + 10);
}

void NimboSubmitDataController::SubmissionFail(State state) {
    show(waitingIndicator, false);
    if (state == State::ERROR_REGISTRATION) {
        outcome_ = Outcome::RegistrationFailed;
        set(statusText, text(S::NIMBOResultsNotSubmittedQR));
        Invoke("DeleteUser", kDeleteUserDelay);
        return;
    }
    outcome_ = Outcome::ConnectionFailed;
    // Each part accepted so far is 1, the rest 0: the next attempt sends only those.
    if (plan_ && submissionHandler) plan_->Finish(*submissionHandler, totalSessions_);
    set(statusText, text(S::NIMBOResultsNotSubmittedConnection));
    show(retryBtn, true);
}

void NimboSubmitDataController::DeleteUser() {
    QDir data(engine::Application::persistentDataPath());
    if (!data.removeRecursively()) engine::Debug::LogError("Could not remove every file in " + data.path());
    engine::PlayerPrefs::DeleteAll();
    engine::PlayerPrefs::Save();
    MasterStorage::NewInstance();
    // A fresh start, as on the very first launch: language selection comes first.
    MenuManager::isFirstLoad = true;
    MenuManager::currentScreen.clear();
    MenuManager::prevScreen.clear();
    engine::SceneManager::LoadScene("NimboMenu");
}

}  // namespace veska
