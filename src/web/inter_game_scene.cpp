#include "web/inter_game_scene.h"

#include <algorithm>

#include "app/ui/menu_screen.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/session_storage.h"
#include "web/kivra_data.h"
#include "web/web_flow.h"
#include "web/web_submission.h"

namespace veska {

namespace {
WebFlowContext& ctx() { return WebFlowContext::Current(); }
}  // namespace

int& InterGameScene::Stage() { return ctx().stage; }
QString& InterGameScene::CauseOf(int part) { return ctx().causes[std::size_t(std::clamp(part, 1, 5) - 1)]; }

InterGameScene* InterGameScene::Current() {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    const auto found = w->FindObjectsOfType<InterGameScene>(false);
    return found.empty() ? nullptr : found.front();
}

void InterGameScene::ResetSession() {
    ctx().stage = 0;
    ctx().outcomes.fill(QString());
    ctx().causes.fill(QString());
}

void InterGameScene::Awake() {
    RegisterMethod("Animate", [this] { Animate(); });
    RegisterMethod("NextScene", [this] { NextScene(); });
}

void InterGameScene::OnDestroy() {}

void InterGameScene::Start() {
    if (screen) screen->On();
    if (resendingIndicator) resendingIndicator->SetActive(false);
    Invoke("Animate", introWaitDuration);
    if (ctx().stage <= 4) {
        if (border) border->setEnabled(false);
        if (endButton) endButton->SetActive(false);
        Invoke("NextScene", introWaitDuration + scaleDuration + outroWaitDuration);
    } else {
        if (border) border->setEnabled(true);
        if (gameInfoPanel) gameInfoPanel->setAnchoredPosition(0, 110);
        // The summary shows whatever is known already; later outcomes update it.
        SetText();
    }
    ShowOutcomes();
}

void InterGameScene::Update() {
    // While a part is still on its way (or being retried) the indicator turns and the end
    // button waits, so the participant never ends on an unknown outcome.
    bool unknown = false;
    for (const QString& o : ctx().outcomes) unknown = unknown || o.isNull();
    const bool pending = ctx().stage >= 5 && unknown;
    if (ctx().stage >= 5 && !resending && endButton && resendingIndicator) {
        endButton->SetActive(!pending);
        resendingIndicator->SetActive(pending);
    }
    if (resendingIndicator && resendingIndicator->activeSelf()) {
        spin_ -= 240.0f * engine::Time::deltaTime;
        resendingIndicator->setLocalRotation(spin_);
    }
}

engine::GameObject* InterGameScene::TileOf(int s) const {
    switch (s) {
        case 0: return q;
        case 1: return c;
        case 2: return n;
        case 3: return d;
        case 4: return t;
    }
    // Stage 5 has no tile, which makes Animate return without doing anything on the summary.
    return nullptr;
}

void InterGameScene::Animate() {
    engine::GameObject* tile = TileOf(ctx().stage);
    if (!tile) return;
    const QVector2D from = tile->anchoredPosition();
    engine::Tween::Vec2(from, {from.x(), 100}, scaleDuration, [tile](QVector2D p) { tile->setAnchoredPosition(p); })
        .ease(easeType)
        .owner(tile);
    engine::Tween::Scale(tile, {1.2f, 1.2f}, scaleDuration).ease(easeType);
}

void InterGameScene::NextScene() {
    engine::SceneManager::LoadScene(ctx().stage == 0 ? "Questionnaire" : "InstructionsScene");
    ++ctx().stage;
}

void InterGameScene::End() {
    if (DataSentOK()) {
        engine::SceneManager::LoadScene("WebOutro");
        return;
    }
    // A press while a retry is running is ignored, so two retries never overlap.
    if (!resending) StartRetry();
}

bool InterGameScene::DataSentOK() {
    for (const QString& o : ctx().outcomes)
        if (o != dataSent) return false;
    return true;
}

void InterGameScene::SetText() {
    if (ctx().stage != 5) return;
    ShowOutcomes();
    if (const SessionStorage* s = WebFlow::Session().get()) {
        if (qText) qText->setText("Completed");
        if (cText && s->CRT())
            cText->setText(QString::number(s->CRT()->CalculatedCorrectResponses()) + " out of " + QString::number(s->CRT()->TrialCount()));
        if (nText && s->NBack()) nText->setText(QString::number(s->NBack()->CalculatedCorrectResponses()) + " Correct");
        if (dText && s->DSST()) dText->setText(QString::number(s->DSST()->CalculatedCorrectResponses()) + " Complete");
        if (tText && s->TMT()) tText->setText(QString::number(s->TMT()->CalculatedTimeCompleteGameInMillisecs() / 1000) + " Seconds");
    }
    if (DataSentOK()) {
        if (submissionEnd) submissionEnd->setText("Test completed!\nThank you for participating.");
        if (endButtonText) endButtonText->setText("End Test");
    } else if (!resending) {
        QString cause;
        for (const QString& c : ctx().causes)
            if (cause.isEmpty() && !c.isEmpty()) cause = "\n(" + c + ")";
        if (submissionEnd) submissionEnd->setText("Results submission failed.\nPlease check your internet connection and retry." + cause);
        if (endButtonText) endButtonText->setText("Retry Submission");
    }
}

void InterGameScene::ShowOutcomes() {
    engine::Text* lines[] = {qOutcome, cOutcome, nOutcome, dOutcome, tOutcome};
    for (int part = 1; part <= 5; ++part) {
        engine::Text* line = lines[part - 1];
        if (!line) continue;
        const QString& o = OutcomeOf(part);
        line->setText(o);
        // An unknown outcome takes the failure colour too, but its text is empty, so nothing
        // shows.
        line->color = o == dataSent ? QColor(0x3c, 0xc4, 0x7c) : QColor(0xff, 0x8a, 0x8d);
    }
}

QString& InterGameScene::OutcomeOf(int part) { return ctx().outcomes[std::size_t(std::clamp(part, 1, 5) - 1)]; }

int InterGameScene::RefusedCount() {
    int n = 0;
    for (const QString& o : ctx().outcomes) n += !o.isNull() && o != dataSent ? 1 : 0;
    return n;
}

void InterGameScene::Outcome(int part, bool accepted) {
    OutcomeOf(part) = accepted ? dataSent : dataSendFailed;
    if (InterGameScene* live = Current()) {
        live->ShowOutcomes();
        live->SetText();
    }
}

void InterGameScene::QSuccess() { Outcome(1, true); }
void InterGameScene::QFail() { Outcome(1, false); }
void InterGameScene::CSuccess() { Outcome(2, true); }
void InterGameScene::CFail() { Outcome(2, false); }
void InterGameScene::NSuccess() { Outcome(3, true); }
void InterGameScene::NFail() { Outcome(3, false); }
void InterGameScene::DSuccess() { Outcome(4, true); }
void InterGameScene::DFail() { Outcome(4, false); }
void InterGameScene::TSuccess() { Outcome(5, true); }
void InterGameScene::TFail() { Outcome(5, false); }

void InterGameScene::StartRetry() {
    resending = true;
    if (resendingIndicator) resendingIndicator->SetActive(true);
    retryHandle_ = StartCoroutine(RetrySubmission());
    StartCoroutine(RetrySubmissionMonitor());
}

engine::Routine InterGameScene::RetrySubmission() {
    if (endButton) endButton->SetActive(false);
    WebSubmission* web = WebSubmission::Instance();
    const std::shared_ptr<SessionStorage> session = WebFlow::Session();
    for (int part = 1; part <= 5; ++part) {
        if (OutcomeOf(part) == dataSent) continue;
        if (web && session) {
            // Unknown again until the backend answers: the scene never ends on an outcome
            // that a late answer would contradict.
            OutcomeOf(part) = QString();
            CauseOf(part).clear();
            ShowOutcomes();
            WebFlow::SubmitPart(*web, *session, part);
        }
        while (OutcomeOf(part) != dataSent) co_await engine::NextFrame{};
    }
    resending = false;
    if (resendingIndicator) resendingIndicator->SetActive(false);
    if (endButton) endButton->SetActive(true);
    SetText();
}

engine::Routine InterGameScene::RetrySubmissionMonitor() {
    timeoutTime = engine::WallClock::Now().addMSecs(timeLimitMs);
    while (true) {
        if (DataSentOK()) co_return;
        if (engine::WallClock::Now() < timeoutTime) {
            co_await engine::NextFrame{};
            continue;
        }
        StopCoroutine(retryHandle_);
        resending = false;
        if (resendingIndicator) resendingIndicator->SetActive(false);
        if (endButton) endButton->SetActive(true);
        SetText();
        co_return;
    }
}

}  // namespace veska
