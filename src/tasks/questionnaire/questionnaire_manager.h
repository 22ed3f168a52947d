#pragma once
// The PDQ-5 questionnaire of the scene "Questionnaire": an introduction, five questions answered on
// a five-step frequency scale, a closing text, then the record goes to the app manager. Every
// element it shows slides in and out through its animator's "On" bool.
#include <QString>
#include <QVector2D>
#include <array>
#include <memory>

#include "engine/animator.h"
#include "engine/object.h"

namespace engine {
class Button;
class CanvasGroup;
class Image;
class Text;
}  // namespace engine

namespace veska {

class QuestionaireStorage;

// Moves, fades and locks one element as its animator says: "On" slides it in from `from` (an
// offset in reference pixels), off slides it out towards `to`. While off it takes no input.
class SlideInOut : public engine::Behaviour {
public:
    engine::Animator* animator = nullptr;
    engine::CanvasGroup* group = nullptr;
    QVector2D from{0, -60};
    QVector2D to{0, 60};

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // "On" (bool); states Hidden, In, Shown, Out; tracks "alpha" and "offset" (−1 coming, 0 in
    // place, 1 leaving).
    static std::shared_ptr<const engine::AnimatorController> Controller();

private:
    void lookUp();
    QVector2D base_;
    bool baseKnown_ = false;
};

// The progress bar through the five questions: a track and a fill that eases to its value.
class ProgressBar : public engine::Behaviour {
public:
    engine::GameObject* fill = nullptr;  // anchored at the track's left edge
    float trackWidth = 900;

    float value() const { return value_; }
    void setValue(float v);
    void LateUpdate() override;

private:
    float value_ = 0;
    float shown_ = 0;
};

class QuestionnaireManager : public engine::Behaviour {
public:
    // -- scene-set --
    ProgressBar* scrollBar = nullptr;
    engine::Animator* introAnimator = nullptr;
    engine::Animator* introFrameAnimator = nullptr;  // optional
    engine::Text* qName = nullptr;                   // optional
    engine::Text* introBlurb = nullptr;
    engine::Text* introButtonText = nullptr;
    engine::Text* outroBlurb = nullptr;
    engine::Text* outroButtonText = nullptr;
    engine::Button* introButton = nullptr;
    engine::Button* outroButton = nullptr;
    std::array<engine::Button*, 5> questionButtons{};
    std::array<engine::Text*, 6> questionTexts{};  // 0: the standing heading, 1..5: the questions
    std::array<engine::Text*, 5> answerTexts{};

    // -- working --
    int stage = 0;
    std::shared_ptr<QuestionaireStorage> storage;

    void Awake() override;
    void Start() override;

    // Bound to the five answer buttons with 0..4.
    void SubmitAnswer(int answer);
    // Bound to the introduction's and the closing text's OK buttons.
    void IncrementStage();
    // The middle answer in Arabic, as it was authored: shaped and in display order.
    void FixArabicText();

    // What the buttons call. A tap counts only on the stage its button belongs to, and an answer
    // only once the question it answers has had time to slide in, so a double tap or a second
    // finger never answers a question nobody has read.
    void AnswerTapped(int answer);
    void IntroOkTapped();
    void OutroOkTapped();
    static constexpr float ANSWER_LOCK_SECONDS = 0.3f;

    static inline const QString ArabicSometimes = QStringLiteral(u"ثﺪﺤﻳ ﺎﻣ ﺎﻧﺎﻴﺣأ");
    // Held in display order, so the range is written as it is read, 3 to 5, like every other
    // language's answer (written "5-3" it showed the range reversed).
    static inline const QString ArabicSometimesCount = QStringLiteral(u"(تاﺮﻣ 3-5)");

private:
    static void SetOn(engine::GameObject* g, bool on);
    static void SetOn(engine::Component* c, bool on) {
        if (c) SetOn(c->gameObject(), on);
    }
    void setButtonsOn(bool on);
    double answersFrom_ = 0;
};

// Registers the scene "Questionnaire".
void RegisterQuestionnaireScene();

}  // namespace veska
