// The scene "GamificationScene": the results screen in a tablet and a phone layout ("CanvasSTD",
// "CanvasPhone"; the one this device does not use removes itself). Each layout: a soft glow and
// confetti in the task's accent, the task icon and title, three gauge slots (caption, number,
// metric name), the total score in a pill, and the continue and replay buttons.
#include "results/results_scene.h"

#include "app/app_manager.h"
#include "app/ui/ui_kit.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/task_identity.h"
#include "results/gamification.h"
#include "results/results_scene_curtain.h"

namespace veska {

namespace {

using engine::GameObject;
using engine::Text;

constexpr float kDialInside = 176;  // diameter free of ring and ticks on every gauge

// Under the red −1 of an invalid game, why it has no score: the pill opens to a second line.
class InvalidGameNote : public engine::Behaviour {
public:
    Gamification* screen = nullptr;
    GameObject* pill = nullptr;
    Text* score = nullptr;
    Text* reason = nullptr;

    void LateUpdate() override {
        if (!screen || !pill || !score || !reason || shown_) return;
        if (screen->totalScoreMax != -1 || screen->metricsToShow().size() < 3) return;
        shown_ = true;
        // A Spotter game is invalid with no correct answer or with ten errors or more.
        const bool noCorrect = screen->comparisons[1].current == 0;
        reason->setText(AppManager::GetString(noCorrect ? Strings::S::InvalidNoCorrectAnswer : Strings::S::InvalidTooManyErrors));
        reason->setRightToLeft(Strings::CurrentLanguage() == QLatin1String("Arabic"));
        reason->gameObject()->SetActive(true);
        pill->setAnchoredPosition(pill->anchoredPosition().x(), kOpenY);
        pill->setSizeDelta(kOpenSize);
        score->gameObject()->setAnchoredPosition(0, 24);
        score->gameObject()->setSizeDelta(560, 64);
    }
    static constexpr float kOpenY = -346;
    static inline const QVector2D kOpenSize{760, 124};

private:
    bool shown_ = false;
};

engine::Image* glow(GameObject* parent, const QString& name, QVector2D pos, QVector2D size, int alpha) {
    GameObject* g = ui::Rect(parent, name, {0.5f, 0.5f}, pos, size);
    auto* img = g->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("results/glow.svg"));
    img->color = QColor(255, 255, 255, alpha);
    img->raycastTarget = false;
    return img;
}

// Small tilted flecks around the title, some gold, some white, most in the accent.
void confetti(GameObject* parent, Gamification* screen) {
    struct Fleck {
        float x, y, w, h, angle;
        int colour;  // 0 accent, 1 gold, 2 white
    };
    static constexpr Fleck flecks[] = {
        {-620, 430, 26, 12, 20, 0}, {-540, 350, 14, 14, 45, 1}, {-470, 470, 22, 10, -30, 2},
        {-390, 395, 12, 24, 15, 0}, {-300, 480, 16, 16, 45, 1}, {-250, 330, 24, 10, -55, 0},
        {250, 335, 24, 10, 50, 0},  {300, 470, 16, 16, 45, 2},  {385, 400, 12, 24, -20, 1},
        {470, 480, 22, 10, 35, 0},  {545, 355, 14, 14, 45, 2},  {625, 440, 26, 12, -15, 0},
        {-760, 300, 12, 12, 45, 0}, {760, 300, 12, 12, 45, 1},  {-700, 490, 10, 20, 60, 1},
        {700, 495, 10, 20, -60, 0},
    };
    int i = 0;
    for (const Fleck& f : flecks) {
        const QColor c = f.colour == 1 ? GaugeAssets::gold : f.colour == 2 ? QColor(255, 255, 255, 150) : QColor(255, 255, 255, 220);
        engine::Image* img = ui::Panel(parent, "Confetti" + QString::number(i++), {0.5f, 0.5f}, {f.x, f.y}, {f.w, f.h}, c, 3);
        img->gameObject()->setLocalRotation(f.angle);
        img->raycastTarget = false;
        screen->celebration.push_back(img->gameObject());
        if (f.colour == 0) screen->accentImages.push_back(img);
    }
}

void BuildScreen(engine::World& w, const QString& canvasName, bool phone, bool devicePhoneVisuals) {
    GameObject* canvas = w.Create(canvasName);
    auto* c = canvas->AddComponent<engine::Canvas>();
    c->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
    canvas->AddComponent<engine::AudioSource>();
    auto* screen = canvas->AddComponent<Gamification>(devicePhoneVisuals);
    if (!canvas->activeSelf()) return;  // the other device's layout, already on its way out
    canvas->AddComponent<ResultsCurtain>();

    screen->average = engine::AudioClip::Load("sounds/average");
    screen->better = engine::AudioClip::Load("sounds/better");
    screen->best = engine::AudioClip::Load("sounds/best");
    screen->tick = engine::AudioClip::Load("sounds/tick");
    screen->crtIcon = engine::Sprite::Load(Identity(Games::CRT).icon);
    screen->tbtIcon = engine::Sprite::Load(Identity(Games::NBack).icon);
    screen->dssIcon = engine::Sprite::Load(Identity(Games::DSST).icon);
    screen->tmtIcon = engine::Sprite::Load(Identity(Games::TMT).icon);

    // Backdrop: a wide soft glow behind the gauges and a brighter one behind the icon.
    GameObject* backdrop = ui::Stretch(canvas, "Backdrop");
    screen->accentImages.push_back(glow(backdrop, "Glow", {0, -10}, {2000, 1000}, 34));
    screen->accentImages.push_back(glow(backdrop, "IconGlow", {0, 462}, {380, 380}, 70));
    confetti(backdrop, screen);

    const float lift = phone ? 40 : 0;
    GameObject* icon = ui::Rect(canvas, "GameIcon", {0.5f, 0.5f}, {0, 462}, {100, 100});
    screen->gameIcon = icon->AddComponent<engine::Image>();
    screen->gameIcon->preserveAspect = true;
    screen->gameIcon->raycastTarget = false;
    screen->gameIcon->shadowColor = QColor(0, 0, 0, 90);
    screen->gameIcon->color = Qt::transparent;  // until the task's icon is put in
    screen->gameTitle = ui::Label(canvas, "GameTitle", "", {0.5f, 0.5f}, {0, 372}, {1200, 76}, 60, Text::HCenter | Text::VCenter,
                                  ui::Style::text, true);
    screen->gameTitle->setWrap(false);

    // Three slots over the gauge positions; each fades in with its gauge.
    const float xs[3] = {-500, 0, 500};
    for (int k = 0; k < 3; ++k) {
        GameObject* slot = ui::Rect(canvas, "Slot" + QString::number(k), {0.5f, 0.5f}, {xs[k], lift}, {470, 640});
        slot->setSortingOrder(1);
        auto* group = slot->AddComponent<engine::CanvasGroup>();
        group->setAlpha(0);
        group->blocksRaycasts = false;
        screen->slotGroups.push_back(group);
        Text* caption = ui::Label(slot, "BestOrAverage", "", {0.5f, 0.5f}, {0, 256}, {460, 60}, 44,
                                  Text::HCenter | Text::VCenter, GaugeAssets::gold, true);
        caption->setWrap(false);
        // The number sits inside the dial: the circle within the ring's stroke and the timer's ticks.
        Text* number = ui::Label(slot, "Statistic", "0", {0.5f, 0.5f}, {0, 0}, {kDialInside, kDialInside}, 92,
                                 Text::HCenter | Text::VCenter, ui::Style::text, true);
        number->setWrap(false);
        number->setBestFit(true, 20);
        number->setFitInEllipse(true);
        Text* name = ui::Label(slot, "Metric", "", {0.5f, 0.5f}, {0, -262}, {450, 80}, 36, Text::HCenter | Text::VCenter,
                               ui::Style::textDim);
        screen->bestOrAverage.push_back(caption);
        screen->statistic.push_back(number);
        screen->metric.push_back(name);
    }

    // The total score on its pill.
    engine::Image* pill = ui::Panel(canvas, "TotalScore", {0.5f, 0.5f}, {0, -352}, {600, 84}, ui::Style::panelLight, 42);
    pill->raycastTarget = false;
    pill->gameObject()->setSortingOrder(1);
    screen->totalScorePill = pill->gameObject();
    screen->totalScoreText = ui::Label(pill->gameObject(), "TotalScoreText", "", {0.5f, 0.5f}, {0, 0}, {560, 76}, 48,
                                       Text::HCenter | Text::VCenter, ui::Style::text, true);
    screen->totalScoreText->setWrap(false);
    Text* reason = ui::Label(pill->gameObject(), "InvalidReason", "", {0.5f, 0.5f}, {0, -30}, {720, 46}, 30,
                             Text::HCenter | Text::VCenter, QColor(255, 160, 160));
    reason->setWrap(false);
    reason->gameObject()->SetActive(false);
    auto* note = pill->gameObject()->AddComponent<InvalidGameNote>();
    note->screen = screen;
    note->pill = pill->gameObject();
    note->score = screen->totalScoreText;
    note->reason = reason;

    ui::ButtonParts ok = ui::MakeButton(canvas, "OKButton", "", {0.5f, 0.5f}, {0, -466}, {400, 96},
                                        [screen] { screen->NextButtonPressed(); });
    ok.object->setSortingOrder(1);
    screen->okButton = ok.object;
    screen->okBtnText = ok.label;
    ui::ButtonParts replay = ui::MakeButton(canvas, "ReplayButton", "", {0.5f, 0.5f}, {-Gamification::kButtonOffset, -466},
                                            {400, 96}, [screen] { screen->ReplayButtonPressed(); }, ui::Style::panelLight);
    replay.object->setSortingOrder(1);
    replay.object->SetActive(false);
    screen->replayButton = replay.object;
    screen->replayBtnText = replay.label;
}

void BuildGamificationScene(engine::World& w, bool phoneVisuals) {
    AppManager::Ensure();
    engine::CreateMainCamera(w, ui::Style::background)->gameObject()->AddComponent<engine::AudioListener>();
    BuildScreen(w, "CanvasSTD", false, phoneVisuals);
    BuildScreen(w, "CanvasPhone", true, phoneVisuals);
}

}  // namespace

void RegisterResultsScene(bool phoneVisuals) {
    engine::SceneManager::Register("GamificationScene", [phoneVisuals](engine::World& w) { BuildGamificationScene(w, phoneVisuals); });
}

}  // namespace veska
