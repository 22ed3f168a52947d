#include "tasks/questionnaire/questionnaire_manager.h"

#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/localisation/arabic_fixer.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "storage/date_time.h"
#include "storage/questionaire_storage.h"

namespace veska {

using engine::AnimationCurve;
using S = Strings::S;

// ---- sliding elements ---------------------------------------------------------------------

std::shared_ptr<const engine::AnimatorController> SlideInOut::Controller() {
    // Built on the first call and shared by all sliding elements; what differs per element is the
    // state of its own animator and its from and to offsets.
    static const std::shared_ptr<const engine::AnimatorController> c = [] {
        auto ctl = std::make_shared<engine::AnimatorController>();
        ctl->AddBool("On");
        auto& l = ctl->AddLayer("Base");
        const auto smooth = [](std::vector<engine::Keyframe> k) {
            return AnimationCurve(std::move(k), AnimationCurve::Interpolation::Smooth);
        };
        l.AddState("Hidden", 1, true).Track("alpha", AnimationCurve::Constant(0)).Track("offset", AnimationCurve::Constant(-1));
        // Alpha is full at 0.3 s while the offset needs 0.4 s, so the element is already opaque
        // for the last part of its slide.
        l.AddState("In", 0.4f).Track("alpha", smooth({{0, 0}, {0.3f, 1}})).Track("offset", smooth({{0, -1}, {0.4f, 0}}));
        l.AddState("Shown", 1, true).Track("alpha", AnimationCurve::Constant(1)).Track("offset", AnimationCurve::Constant(0));
        l.AddState("Out", 0.25f).Track("alpha", smooth({{0, 1}, {0.25f, 0}})).Track("offset", smooth({{0, 0}, {0.25f, 1}}));
        l.SetDefaultState("Hidden");
        // From-state transitions only: an element that is shown stays put while "On" holds.
        l.AddTransition("Hidden", "In").If("On");
        l.AddTransition("In", "Shown").ExitTime(1);
        l.AddTransition("In", "Out").IfNot("On");
        l.AddTransition("Shown", "Out").IfNot("On");
        l.AddTransition("Out", "Hidden").ExitTime(1);
        l.AddTransition("Out", "In").If("On");
        return std::shared_ptr<const engine::AnimatorController>(ctl);
    }();
    return c;
}

// Prefers components already on the object and adds one only when none is found, so an animator
// attached beforehand, as the scene builder does, is the one whose bool is read.
void SlideInOut::lookUp() {
    if (!animator) animator = gameObject()->GetComponent<engine::Animator>();
    if (!animator) animator = gameObject()->AddComponent<engine::Animator>(Controller());
    if (!group) group = gameObject()->GetComponent<engine::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<engine::CanvasGroup>();
}

void SlideInOut::Awake() { lookUp(); }

// Takes the resting position before any offset has been applied; taken later it would include part
// of the slide. The direct LateUpdate call then applies the animated place and opacity at once.
void SlideInOut::Start() {
    base_ = gameObject()->anchoredPosition();
    baseKnown_ = true;
    LateUpdate();
}

void SlideInOut::LateUpdate() {
    lookUp();
    const bool on = animator->GetBool("On");
    // Input follows the bool at once: a hidden button never takes a tap, even mid-animation.
    group->interactable = on;
    group->blocksRaycasts = on;
    group->setAlpha(animator->Sample("alpha", on ? 1.0f : 0.0f));
    if (!baseKnown_) return;
    const float t = animator->Sample("offset", 0);
    // The sign picks the side: with from at (0, -60), t = -0.5 gives an offset of (0, -30), and t
    // = 0 leaves the element at base_.
    const QVector2D off = t < 0 ? from * -t : to * t;
    const QVector2D p = base_ + off;
    if (p != gameObject()->anchoredPosition()) gameObject()->setAnchoredPosition(p);
}

// ---- progress -----------------------------------------------------------------------------

void ProgressBar::setValue(float v) { value_ = std::clamp(v, 0.0f, 1.0f); }

void ProgressBar::LateUpdate() {
    if (!fill) return;
    // Ease the fill towards the value over about a quarter of a second.
    const float k = std::min(1.0f, engine::Time::unscaledDeltaTime * 12.0f);
    // At 60 frames a second k is 0.2, so a step from 0 to 0.25 shows 0.05 after one frame. The cap
    // at 1 keeps a long frame from overshooting, and the 0.001 snap ends an approach that would
    // otherwise only creep closer.
    shown_ = std::abs(value_ - shown_) < 0.001f ? value_ : shown_ + (value_ - shown_) * k;
    const float w = trackWidth * shown_;
    if (fill->sizeDelta().x() != w) fill->setSizeDelta(w, fill->sizeDelta().y());
    fill->SetActive(w > 0.5f);
}

// ---- the questionnaire ----------------------------------------------------------------------

void QuestionnaireManager::Awake() {
    const QString n = gameObject()->name();
    if ((n == "CanvasSTD" && AppManager::UsePhoneVisuals) || (n == "CanvasPhone" && !AppManager::UsePhoneVisuals)) {
        engine::Destroy(gameObject());
        return;
    }
    const S questionKeys[6] = {S::QuestionZero, S::QuestionOne, S::QuestionTwo, S::QuestionThree, S::QuestionFour, S::QuestionFive};
    for (int i = 0; i < 6; ++i)
        if (questionTexts[size_t(i)]) questionTexts[size_t(i)]->setText(AppManager::GetString(questionKeys[i]));
    const S answerKeys[5] = {S::Never, S::Rarely, S::Sometimes, S::Often, S::AlmostAlways};
    for (int i = 0; i < 5; ++i)
        if (answerTexts[size_t(i)]) answerTexts[size_t(i)]->setText(AppManager::GetString(answerKeys[i]));
    if (introButtonText) introButtonText->setText(AppManager::GetString(S::OK));
    if (outroButtonText) outroButtonText->setText(AppManager::GetString(S::OK));
    if (introBlurb) introBlurb->setText(AppManager::GetString(S::QuestionnaireIntroBlurb));
    if (outroBlurb) outroBlurb->setText(AppManager::GetString(S::QuestionnaireOutroBlurb));
    if (qName) qName->setText(AppManager::GetString(S::Questionnaire));

    if (CurrentLanguageRunsRightToLeft()) {
        if (introBlurb) introBlurb->setAlignment(engine::Text::Right | engine::Text::VCenter);
        RegisterMethod("FixArabicText", [this] { FixArabicText(); });
        Invoke("FixArabicText", 0.1f);
    }
}

void QuestionnaireManager::SetOn(engine::GameObject* g, bool on) {
    if (!g) return;
    if (auto* a = g->GetComponent<engine::Animator>()) a->SetBool("On", on);
}

void QuestionnaireManager::setButtonsOn(bool on) {
    for (engine::Button* b : questionButtons) SetOn(b, on);
}

void QuestionnaireManager::Start() {
    if (introAnimator) introAnimator->SetBool("On", true);
    if (introFrameAnimator) introFrameAnimator->SetBool("On", true);
    SetOn(outroBlurb, false);
    SetOn(outroButton, false);
    setButtonsOn(false);
    SetOn(introButton, true);
    storage = std::make_shared<QuestionaireStorage>();
    // Taken while the introduction is showing, so the time between start and completion includes
    // reading it.
    storage->TimeStarted = DateTime::Now();
}

// Stage 0 is the introduction, 1 to 5 are the questions, 6 is the closing text and 7 hands the
// record over.
void QuestionnaireManager::IncrementStage() {
    stage += 1;
    answersFrom_ = engine::Time::time + ANSWER_LOCK_SECONDS;
    // Turns the new question on and the previous one off in one pass; at stage 6 no index matches,
    // so the last question leaves too.
    for (int i = 1; i <= 5; ++i) SetOn(questionTexts[size_t(i)], i == stage);
    switch (stage) {
        case 1:
            setButtonsOn(true);
            SetOn(questionTexts[0], true);
            SetOn(introButton, false);
            if (introAnimator) introAnimator->SetBool("On", false);
            if (introFrameAnimator) introFrameAnimator->SetBool("On", false);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            // Stage 2 gives 0.25 and stage 5 gives 1, so the bar is full while the last question
            // is still open.
            if (scrollBar) scrollBar->setValue(0.25f * float(stage - 1));
            break;
        case 6:
            setButtonsOn(false);
            SetOn(questionTexts[0], false);
            SetOn(outroButton, true);
            SetOn(outroBlurb, true);
            break;
        case 7:
            storage->TimeCompleted = DateTime::Now();
            if (AppManager* app = AppManager::Instance()) app->GameOver(storage);
            break;
        default: break;
    }
}

// Callers must already be past stage 0, because the current stage becomes the trial number. It is
// read before IncrementStage changes it.
void QuestionnaireManager::SubmitAnswer(int answer) {
    // A second tap on the last answer lands here after stage 5: it must not add a sixth item.
    if (stage > 5) return;
    QuestionStorage q;
    q.TrialNumber = stage;
    // Index 2 becomes AnswerId 3; an index outside 0 to 4 is stored as NotAnswered and still moves
    // the survey on.
    q.Id = answer >= 0 && answer <= 4 ? AnswerId(answer + 1) : AnswerId::NotAnswered;
    storage->Trials.push_back(q);
    IncrementStage();
}

void QuestionnaireManager::AnswerTapped(int answer) {
    // A question that came up at 10.0 s takes answers from 10.3 s on; earlier taps are dropped,
    // not queued.
    if (stage < 1 || stage > 5 || engine::Time::time < answersFrom_) return;
    SubmitAnswer(answer);
}

void QuestionnaireManager::IntroOkTapped() {
    if (stage == 0) IncrementStage();
}

void QuestionnaireManager::OutroOkTapped() {
    // A second tap finds stage 7 and does nothing, so tapping hands the record over once.
    if (stage == 6) IncrementStage();
}

void QuestionnaireManager::FixArabicText() {
    if (!answerTexts[2]) return;
    // Authored already shaped: held in display order, never shaped again.
    answerTexts[2]->setText(ArabicFixer::ForDisplay(ArabicSometimes + "\n" + ArabicSometimesCount));
}

}  // namespace veska
