#include "results/snapshot_graph.h"

#include <algorithm>
#include <cmath>

#include "app/app_manager.h"
#include "app/localisation/strings.h"
#include "app/ui/ui_kit.h"
#include "engine/camera.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "results/graph_area.h"
#include "results/score_history.h"
#include "storage/session_storage.h"

namespace veska {

namespace {
using S = Strings::S;
constexpr float kBarWidth = 132;
constexpr float kBaseline = -200;
constexpr float kCapGap = 40;  // the label rides this far above its bar's top
// Scales the root and the camera's view alike, so the framing of the picture does not depend on
// it.
constexpr float kAreaScale = 0.2f;
constexpr float kEpsilon = 1e-4f;

int ScoreOr(const auto& record) { return record ? record->CalculatedScore() : -1; }
}  // namespace

// ---- material and shader ------------------------------------------------------------------

QVector2D GraphMaterial::GetTextureOffset(const QString& name) const {
    auto it = offsets_.find(name);
    return it == offsets_.end() ? QVector2D() : it->second;
}

void GraphMaterial::SetTextureOffset(const QString& name, QVector2D offset) {
    // A new name starts at {0, 0}, so setting that value first raises no change.
    QVector2D& v = offsets_[name];
    if (v == offset) return;
    v = offset;
    if (changed) changed();
}

void BarMaskShader::Apply() {
    if (!material) return;
    for (int k = 0; k < 5; ++k) {
        engine::GameObject* bar = bars[size_t(k)];
        if (!bar) continue;
        const QVector2D o = material->GetTextureOffset(SnapshotGraphController::kMasks[k]);
        const float x = -o.x() * float(kGraphImageSize.width());
        // A score of 2600 has level −0.15: its label sits at 76.8, the bar's top 40 lower at 36.8,
        // and the bar is 236.8 high.
        const float top = -SnapshotGraphController::textMax * o.y() - kCapGap;
        // An offset of exactly −1, the level of a missing score, fails the first test. The lowest
        // real level, 0.3, gives a top of −193.6, so a bar 6.4 high still shows.
        const bool shown = std::abs(o.y()) < 1 && top > kBaseline;
        bar->SetActive(shown);
        if (shown) {
            // The bar is placed by its centre, so position and height must change together to keep
            // its foot on kBaseline.
            bar->setAnchoredPosition(x, (top + kBaseline) / 2);
            bar->setSizeDelta(kBarWidth, top - kBaseline);
        }
    }
    GraphAreaState::TouchAt(gameObject());
}

// ---- no-data overlay ----------------------------------------------------------------------

void NoDataOverlay::Awake() { gameObject()->setOpacity(0); }

void NoDataOverlay::SetTrigger(const QString& trigger) {
    // The text is looked up on each "In", not once at the start. An unknown trigger leaves the
    // target as it was.
    if (trigger == QLatin1String("In")) {
        if (text) text->setText(AppManager::GetString(S::NotEnoughData));
        target_ = 1;
    } else if (trigger == QLatin1String("Out")) {
        target_ = 0;
    }
    GraphAreaState::TouchAt(gameObject());
}

void NoDataOverlay::Update() {
    const float a = gameObject()->opacity();
    if (a == target_) return;
    // Opacity changes by 4 a second, so a full fade takes a quarter of a second. The min and max
    // below stop at the target instead of passing it.
    const float step = 4 * engine::Time::deltaTime;
    gameObject()->setOpacity(a < target_ ? std::min(target_, a + step) : std::max(target_, a - step));
    GraphAreaState::TouchAt(gameObject());
}

void SteppingSlider::set(float v) {
    // Clamping comes first, so a step past an end changes nothing and calls no listener. The value
    // is stored before the call, so the listener can already read it.
    v = std::clamp(v, minValue, maxValue);
    if (v == value) return;
    value = v;
    if (onValueChanged) onValueChanged(value);
}

// ---- controller ---------------------------------------------------------------------------

float SnapshotGraphController::LevelFromScore(float s) {
    // −1 lies outside the range of real levels and marks a missing score. Otherwise 2600 / 4000 =
    // 0.65 becomes −0.15: the sign is turned because a higher bar needs a more negative offset.
    if (s == -1) return -1;
    return -(std::clamp(s / 4000.0f, 0.2f, 0.8f) - 0.5f);
}

float SnapshotGraphController::level(int k) const {
    const float p[] = {pos1, pos2, pos3, pos4, pos5};
    return p[std::clamp(k, 0, 4)];
}

engine::Text* SnapshotGraphController::label(int k) const {
    engine::Text* t[] = {text1, text2, text3, text4, text5};
    return t[std::clamp(k, 0, 4)];
}

void SnapshotGraphController::touch() { GraphAreaState::TouchAt(gameObject()); }

void SnapshotGraphController::stopAnimation() {
    // A routine_ of 0 means that none is held.
    if (routine_) StopCoroutine(routine_);
    routine_ = 0;
}

void SnapshotGraphController::ScoreGraphFromSession(const SessionStorage& s) {
    GenerateGraph(float(s.Questionaire() ? s.Questionaire()->Score() : -1), float(ScoreOr(s.CRT())), float(ScoreOr(s.NBack())),
                  float(ScoreOr(s.DSST())), float(ScoreOr(s.TMT())), true, s.TimeCompleted);
}

void SnapshotGraphController::ScoreGraphFromSession(const SessionScores& s) {
    GenerateGraph(float(s.questionnaire), float(s.crt), float(s.nback), float(s.dsst), float(s.tmt), true, s.timeCompleted);
}

void SnapshotGraphController::GenerateGraph(float input1, float input2, float input3, float input4, float input5, bool animate,
                                            const DateTime& dateTime) {
    stopAnimation();
    pos1 = LevelFromScore(input1);
    pos2 = LevelFromScore(input2);
    pos3 = LevelFromScore(input3);
    pos4 = LevelFromScore(input4);
    pos5 = LevelFromScore(input5);
    if (dateText) dateText->setText(FormatMonthDay(dateTime, LocaleForLanguage(Strings::CurrentLanguage()), true));
    touch();
    if (animate) routine_ = StartCoroutine(AnimateToPosition());
    else SnapToPosition();
}

float SnapshotGraphController::LabelLevel(float lv) { return lv == -1 ? kGapLevel : lv; }

void SnapshotGraphController::ShowGaps() {
    for (int k = 0; k < 5; ++k) {
        const bool gap = level(k) == -1;
        if (engine::GameObject* g = gaps[size_t(k)]; g && g->activeSelf() != gap) g->SetActive(gap);
        // No bar grows toward an invalid game's level: it is a gap at once.
        if (gap && graphMaterial) graphMaterial->SetTextureOffset(kMasks[k], {kColumns[k], -1});
    }
}

void SnapshotGraphController::SnapToPosition() {
    ShowGaps();
    for (int k = 0; k < 5; ++k) {
        const float lv = level(k);
        if (graphMaterial) graphMaterial->SetTextureOffset(kMasks[k], {kColumns[k], lv});
        if (engine::Text* t = label(k)) {
            engine::GameObject* g = t->gameObject();
            g->setAnchoredPosition(g->anchoredPosition().x(), -((LabelLevel(lv) + 0.5f) * textMax - textMax * 0.5f));
        }
    }
    touch();
}

engine::Routine SnapshotGraphController::AnimateToPosition() {
    ShowGaps();
    for (;;) {
        bool moved = false;
        for (int k = 0; k < 5; ++k) {
            const float lv = level(k);
            if (graphMaterial && lv != -1) {
                const QVector2D o = graphMaterial->GetTextureOffset(kMasks[k]);
                const QVector2D to(kColumns[k], lv);
                const QVector2D next = o + (to - o) * animSpeed;
                if ((next - o).length() > kEpsilon) moved = true;
                graphMaterial->SetTextureOffset(kMasks[k], next);
            }
            if (engine::Text* t = label(k)) {
                engine::GameObject* g = t->gameObject();
                const QVector2D p = g->anchoredPosition();
                const float to = -((LabelLevel(lv) + 0.5f) * textMax - textMax * 0.5f);
                const float y = p.y() + (to - p.y()) * animSpeed;
                if (std::abs(y - p.y()) > kEpsilon * textMax) moved = true;
                g->setAnchoredPosition(p.x(), y);
            }
        }
        if (moved) touch();
        co_await engine::NextFrame{};
    }
}

void SnapshotGraphController::ResetPositions() {
    for (int k = 0; k < 5; ++k) {
        // Level 0 is the height of a score of 2000, so the first animation starts from the middle.
        // The third mask's {0, 0} equals a fresh entry and raises no change, but the masks after
        // it do, and Apply goes through all five bars.
        if (graphMaterial) graphMaterial->SetTextureOffset(kMasks[k], {kColumns[k], 0});
        if (engine::Text* t = label(k)) t->gameObject()->setAnchoredPosition(t->gameObject()->anchoredPosition().x(), 0);
    }
    touch();
}

void SnapshotGraphController::SetupText() {
    const S keys[] = {S::Questionnaire, S::Spotter, S::SymbolCheck_MultiLine, S::CodeBreaker_MultiLine, S::Trails};
    for (int k = 0; k < 5; ++k)
        if (engine::Text* t = label(k)) t->setText(AppManager::GetString(keys[k]));
    for (engine::Text* t : gapTexts)
        if (t) t->setText(AppManager::GetString(S::InvalidGame));
    touch();
}

void SnapshotGraphController::Start() {
    // With doneSetup already true, bars and labels stay where they are.
    if (doneSetup) return;
    ResetPositions();
    SetupText();
    doneSetup = true;
}

void SnapshotGraphController::NextButtonPressed() {
    if (slider.value < slider.maxValue) slider.set(slider.value + 1);
}

void SnapshotGraphController::PrevButtonPressed() {
    if (slider.value > slider.minValue) slider.set(slider.value - 1);
}

// ---- the area -----------------------------------------------------------------------------

SnapshotGraphArea BuildSnapshotGraphArea(engine::World& world, const QString& name, float y, int layer) {
    SnapshotGraphArea a;
    constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;
    a.root = world.Create(name);
    a.root->setLocalPosition(0, y);
    a.root->setLocalScale(kAreaScale);
    a.root->setSizeDelta(float(kGraphImageSize.width()), float(kGraphImageSize.height()));
    a.root->AddComponent<GraphAreaState>();

    engine::GameObject* base = ui::Rect(a.root, "Baseline", {0.5f, 0.5f}, {0, kBaseline - 1.5f}, {960, 3});
    auto* baseImg = base->AddComponent<engine::Image>();
    baseImg->color = QColor(255, 255, 255, 70);
    baseImg->raycastTarget = false;

    engine::GameObject* barsObj = ui::Rect(a.root, "Bars", {0.5f, 0.5f}, {0, 0}, {1024, 512});
    auto* shader = barsObj->AddComponent<BarMaskShader>();
    shader->material = &shader->ownMaterial;
    const Games order[] = {Games::Questionnaire, Games::CRT, Games::NBack, Games::DSST, Games::TMT};
    a.controller = a.root->AddComponent<SnapshotGraphController>();
    engine::Text** labels[] = {&a.controller->text1, &a.controller->text2, &a.controller->text3, &a.controller->text4,
                               &a.controller->text5};
    for (int k = 0; k < 5; ++k) {
        const float x = -SnapshotGraphController::kColumns[k] * float(kGraphImageSize.width());
        engine::GameObject* bar = ui::Rect(barsObj, "Bar" + QString::number(k + 1), {0.5f, 0.5f}, {x, kBaseline}, {kBarWidth, 0});
        auto* img = bar->AddComponent<engine::Image>();
        img->color = SeriesColour(order[k]);
        img->cornerRadius = 14;
        img->raycastTarget = false;
        bar->SetActive(false);
        shader->bars[size_t(k)] = bar;
        engine::Text* t = ui::Label(a.root, "Label" + QString::number(k + 1), "", {0.5f, 0.5f}, {x, 0}, {196, 100}, 27, kCentre,
                                    ui::Style::text, true);
        t->raycastTarget = false;
        *labels[k] = t;
        // The gap an invalid game leaves: an empty outlined column on the baseline, named.
        constexpr float kGapHeight = 64;
        engine::Image* gap = ui::Panel(a.root, "Gap" + QString::number(k + 1), {0.5f, 0.5f}, {x, kBaseline + kGapHeight / 2},
                                       {kBarWidth + 40, kGapHeight}, QColor(0, 0, 0, 0), 14);
        gap->outlineColor = SeriesColour(order[k]);
        gap->outlineWidth = 3;
        gap->raycastTarget = false;
        engine::Text* gt = ui::Label(gap->gameObject(), "Text", "", {0.5f, 0.5f}, {0, 0}, {kBarWidth + 24, kGapHeight - 8}, 24,
                                     kCentre, ui::Style::textDim);
        gt->setWrap(false);
        gt->raycastTarget = false;
        gap->gameObject()->SetActive(false);
        a.controller->gaps[size_t(k)] = gap->gameObject();
        a.controller->gapTexts[size_t(k)] = gt;
    }
    shader->material->changed = [shader] { shader->Apply(); };
    a.controller->graphMaterial = shader->material;
    a.controller->dateText = ui::Label(a.root, "Date", "", {0.5f, 0.5f}, {0, -236}, {600, 52}, 28, kCentre, ui::Style::textDim);
    a.controller->dateText->raycastTarget = false;

    engine::GameObject* overlay = ui::Rect(a.root, "NoData", {0.5f, 0.5f}, {0, 0}, {900, 200});
    a.controller->noDataDisplay = overlay->AddComponent<NoDataOverlay>();
    a.controller->noDataDisplay->text = ui::Label(overlay, "Text", "", {0.5f, 0.5f}, {0, 0}, {900, 200}, 48, kCentre, ui::Style::text);

    engine::GameObject* camObj = a.root->CreateChild("Camera");
    camObj->setLocalPosition(0, 0, -10);
    a.camera = camObj->AddComponent<engine::Camera>();
    a.camera->isMain = false;
    a.camera->orthographicSize = float(kGraphImageSize.height()) * kAreaScale / 2;
    a.camera->backgroundColor = ui::Style::panel;
    a.camera->cullingMask = 1u << layer;
    SetLayerRecursively(a.root, layer);
    return a;
}

}  // namespace veska
