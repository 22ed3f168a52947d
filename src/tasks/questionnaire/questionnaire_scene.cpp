// The scene "Questionnaire": a header with the progress bar, the introduction in its frame, the
// standing heading over one question at a time, five answer buttons in scale order, and the
// closing text. The canvas is wired while inactive so its components wake with their fields set.
#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "app/ui/reading_order.h"
#include "app/ui/ui_kit.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/task_identity.h"
#include "task_framework/pieces.h"
#include "tasks/questionnaire/questionnaire_manager.h"

namespace veska {

namespace {

using engine::GameObject;
using ui::Style;

// Makes `g` an element that slides in from `from` and out towards `to`.
engine::Animator* Sliding(GameObject* g, QVector2D from, QVector2D to) {
    auto* anim = g->AddComponent<engine::Animator>(SlideInOut::Controller());
    auto* slide = g->AddComponent<SlideInOut>();
    slide->from = from;
    slide->to = to;
    return anim;
}

void BuildQuestionnaire(engine::World& w) {
    AppManager::Ensure();
    const QColor accent = Palette::questionnaire;

    engine::CreateMainCamera(w, Style::background);

    GameObject* canvas = w.Create("CanvasSTD");
    canvas->SetActive(false);
    canvas->AddComponent<engine::Canvas>()->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;

    // Header: the questionnaire's icon and name, and the progress through the five questions.
    GameObject* header = ui::Rect(canvas, "Header", {0.5f, 1}, {0, -80}, {1920, 120});
    GameObject* icon = ui::Rect(header, "Icon", {0, 0.5f}, {110, 0}, {72, 72});
    auto* iconImg = icon->AddComponent<engine::Image>();
    iconImg->setSprite(engine::Sprite::Load(Identity(Games::Questionnaire).icon));
    iconImg->preserveAspect = true;
    engine::Text* qName = ui::Label(header, "QName", "", {0, 0.5f}, {390, 0}, {440, 80}, 40,
                                    engine::Text::Left | engine::Text::VCenter, Style::text, true);
    GameObject* track = ui::Panel(header, "ScrollBar", {0.5f, 0.5f}, {40, 0}, {760, 16}, Style::panelLight, 8)->gameObject();
    auto* bar = track->AddComponent<ProgressBar>();
    bar->trackWidth = 760;
    GameObject* fill = ui::Panel(track, "Fill", {0, 0.5f}, {0, 0}, {0, 16}, accent, 8)->gameObject();
    fill->setRect({0, 0.5f}, {0, 0}, {0, 16}, {0, 0.5f});
    fill->GetComponent<engine::Image>()->raycastTarget = false;
    bar->fill = fill;

    auto* m = canvas->AddComponent<QuestionnaireManager>();
    m->scrollBar = bar;
    m->qName = qName;

    // Introduction in its frame.
    engine::Image* frame = ui::Panel(canvas, "IntroFrame", {0.5f, 0.5f}, {0, -20}, {1400, 660}, Style::panel, 36);
    frame->shadowColor = QColor(0, 0, 0, 80);
    m->introFrameAnimator = Sliding(frame->gameObject(), {0, -40}, {0, 40});
    GameObject* intro = ui::Rect(canvas, "Intro", {0.5f, 0.5f}, {0, 60}, {1240, 420});
    m->introAnimator = Sliding(intro, {0, -40}, {0, 40});
    m->introBlurb = ui::Label(intro, "IntroBlurb", "", {0.5f, 0.5f}, {0, 0}, {1240, 420}, 50);
    ui::ButtonParts ok = ui::MakeButton(canvas, "IntroButton", "", {0.5f, 0.5f}, {0, -250}, {380, 120},
                                        [m] { m->IntroOkTapped(); }, accent, 48);
    Sliding(ok.object, {0, -60}, {0, -60});
    m->introButton = ok.button;
    m->introButtonText = ok.label;

    // The standing heading and the five questions, one at a time.
    m->questionTexts[0] = ui::Label(canvas, "Heading", "", {0.5f, 0.5f}, {0, 330}, {1700, 90}, 46,
                                    engine::Text::HCenter | engine::Text::VCenter, Style::textDim);
    Sliding(m->questionTexts[0]->gameObject(), {0, 30}, {0, 30});
    for (int i = 1; i <= 5; ++i) {
        engine::Text* q = ui::Label(canvas, "Question" + QString::number(i), "", {0.5f, 0.5f}, {0, 150}, {1640, 250}, 68,
                                    engine::Text::HCenter | engine::Text::VCenter, Style::text, true);
        Sliding(q->gameObject(), {160, 0}, {-160, 0});
        m->questionTexts[size_t(i)] = q;
    }

    // Five answers in scale order, never to very often: a row in reading order, so "never" is on
    // the right in Arabic (the scene is built in the language it is shown in).
    const float readingDirection = ui::ReadingOrderRow::RightToLeft() ? -1.0f : 1.0f;
    for (int i = 0; i < 5; ++i) {
        ui::ButtonParts b = ui::MakeButton(canvas, "Answer" + QString::number(i), "", {0.5f, 0.5f},
                                           {readingDirection * (-720.0f + 360.0f * float(i)), -230}, {330, 260},
                                           [m, i] { m->AnswerTapped(i); }, Style::panelLight, 40);
        b.background->outlineColor = accent;
        b.background->outlineWidth = 3;
        b.label->setWrap(true);
        b.label->setBestFit(true, 24);
        b.label->gameObject()->setSizeDelta(300, 230);
        Sliding(b.object, {0, -90}, {0, -90});
        m->questionButtons[size_t(i)] = b.button;
        m->answerTexts[size_t(i)] = b.label;
    }

    // Closing text.
    m->outroBlurb = ui::Label(canvas, "OutroBlurb", "", {0.5f, 0.5f}, {0, 90}, {1300, 320}, 56);
    Sliding(m->outroBlurb->gameObject(), {0, -40}, {0, 40});
    ui::ButtonParts done = ui::MakeButton(canvas, "OutroButton", "", {0.5f, 0.5f}, {0, -200}, {380, 120},
                                          [m] { m->OutroOkTapped(); }, accent, 48);
    Sliding(done.object, {0, -60}, {0, -60});
    m->outroButton = done.button;
    m->outroButtonText = done.label;

    // Arabic paragraphs run right to left (a leading ellipsis, say, belongs on the right).
    if (CurrentLanguageRunsRightToLeft())
        for (engine::Text* t : canvas->GetComponentsInChildren<engine::Text>(true)) t->setRightToLeft(true);

    canvas->SetActive(true);

    // Screens for screenshots: "Intro", "Question1".."Question5" (answering "Sometimes" on the
    // way), "Outro".
    SetScreenSelector([](const QString& name) {
        engine::World* world = engine::World::current();
        QuestionnaireManager* m = world ? world->FindObjectOfType<QuestionnaireManager>() : nullptr;
        if (!m) return false;
        int target = -1;
        if (name == "Intro") target = 0;
        else if (name == "Outro") target = 6;
        else if (name.startsWith("Question")) {
            bool ok = false;
            target = name.mid(8).toInt(&ok);
            if (!ok || target < 1 || target > 5) return false;
        }
        if (target < 0 || target < m->stage) return false;
        while (m->stage < target) {
            if (m->stage == 0) m->IncrementStage();
            else m->SubmitAnswer(2);
        }
        return true;
    });
}

}  // namespace

void RegisterQuestionnaireScene() { engine::SceneManager::Register("Questionnaire", BuildQuestionnaire); }

}  // namespace veska
