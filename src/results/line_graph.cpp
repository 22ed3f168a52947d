#include "results/line_graph.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "app/app_manager.h"
#include "app/localisation/strings.h"
#include "app/ui/ui_kit.h"
#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "results/graph_area.h"
#include "results/score_history.h"

namespace veska {

namespace {

constexpr float kPointSize = 5.5f;
constexpr float kSegmentWidth = 2;
// Slightly taller than the 75-unit plot: centred on the canvas, a date line spans −40 to 40 while
// the points stay within −37.5 to 37.5.
constexpr float kDateLineHeight = 80;

struct SeriesResource {
    const char* path;
    Games game;
};
// GenerateGraph asks for these paths by the same spelling, so a path changed in one place must
// change in the other; otherwise Instantiate returns null and that series is skipped. The game is
// used just to pick the colour.
constexpr SeriesResource kResources[] = {{"Graph/GraphLineQUESTIONNAIRE", Games::Questionnaire},
                                         {"Graph/GraphLineCRT", Games::CRT},
                                         {"Graph/GraphLineNBACK", Games::NBack},
                                         {"Graph/GraphLineTMT", Games::TMT},
                                         {"Graph/GraphLineDSST", Games::DSST}};

// Slots 0 to 6 lie at x = −75, −50, −25, 0, 25, 50 and 75. Points, date labels and date lines all
// take their x from here, which keeps them aligned.
float SlotX(int i) { return GraphAssets::kFirstSlot + GraphAssets::kSlotSpacing * float(i); }

engine::GameObject* SeriesLine(engine::GameObject* parent, const QString& name, QColor colour) {
    engine::GameObject* root = parent->CreateChild(name);
    auto* line = root->AddComponent<GraphLine>();
    for (int j = 0; j < 6; ++j) {
        engine::GameObject* s = root->CreateChild("Segment" + QString::number(j));
        s->setSizeDelta(kSegmentWidth, 0);
        auto* img = s->AddComponent<engine::Image>();
        img->color = colour;
        img->raycastTarget = false;
        s->SetActive(false);
        line->segments.push_back(s);
    }
    for (int i = 0; i < 7; ++i) {
        engine::GameObject* c = root->CreateChild("Circle" + QString::number(i));
        c->setSizeDelta(kPointSize, kPointSize);
        c->setLocalPosition(SlotX(i), GraphLine::GraphOffset);
        auto* img = c->AddComponent<engine::Image>();
        img->circle = true;
        img->color = colour;
        // A dark rim keeps touching points of different series apart.
        img->outlineColor = ui::Style::panel;
        img->outlineWidth = 0.9f;
        img->raycastTarget = false;
        c->SetActive(false);
        line->circles.push_back(c);
    }
    // An invalid game is a marked gap: a hollow ring on the zero line, no point and no segments.
    for (int i = 0; i < 7; ++i) {
        engine::GameObject* g = root->CreateChild("Gap" + QString::number(i));
        g->setSizeDelta(kPointSize, kPointSize);
        g->setLocalPosition(SlotX(i), GraphLine::GraphOffset);
        auto* img = g->AddComponent<engine::Image>();
        img->circle = true;
        img->color = ui::Style::panel;
        img->outlineColor = colour;
        img->outlineWidth = 1.1f;
        img->raycastTarget = false;
        g->SetActive(false);
        line->gaps.push_back(g);
    }
    return root;
}

}  // namespace

// ---- GraphLine ----------------------------------------------------------------------------

QVector3D GraphLine::target(int i) const {
    // Valid only for a point that shows(i) accepts, since inputs is indexed without a check. Only
    // the height changes: an input of 0.75 gives −37.5 + 0.75 × 75 = 18.75.
    const QVector3D p = circles[size_t(i)]->localPosition();
    return {p.x(), GraphOffset + inputs[size_t(i)] * GraphHeight, p.z()};
}

void GraphLine::SetInputs(std::vector<float> values, bool animate) {
    inputs = std::move(values);
    ShowGaps();
    if (!animate) SnapCirclesToPosition();
    GraphAreaState::TouchAt(gameObject());
}

void GraphLine::SetVisible(bool visible) {
    // Hides through opacity rather than by deactivating, so the points keep their positions and
    // inputs for when the series is shown again.
    gameObject()->setOpacity(visible ? 1.0f : 0.0f);
    GraphAreaState::TouchAt(gameObject());
}

bool GraphLine::visible() const { return gameObject()->opacity() > 0; }

void GraphLine::ShowGaps() {
    for (int i = 0; i < int(gaps.size()); ++i) {
        const bool gap = i < int(inputs.size()) && inputs[size_t(i)] < 0;
        if (gaps[size_t(i)]->activeSelf() != gap) gaps[size_t(i)]->SetActive(gap);
    }
}

void GraphLine::SnapCirclesToPosition() {
    ShowGaps();
    for (int i = 0; i < int(circles.size()); ++i) {
        engine::GameObject* c = circles[size_t(i)];
        if (shows(i)) {
            c->setLocalPosition(target(i));
            c->SetActive(true);
        } else {
            c->SetActive(false);
        }
    }
    SetSegments();
}

void GraphLine::AnimateCirclesToPosition() {
    // Distance allowed this frame, which makes the speed independent of the frame rate: at 100
    // units per second, a 0.02 s frame moves a point by at most 2 units.
    const float step = animSpeed * float(engine::Time::deltaTime);
    bool moved = false;
    for (int i = 0; i < int(circles.size()); ++i) {
        engine::GameObject* c = circles[size_t(i)];
        if (!shows(i)) {
            if (c->activeSelf()) moved = true;
            c->SetActive(false);
            continue;
        }
        if (!c->activeSelf()) {
            c->SetActive(true);
            moved = true;
        }
        const QVector3D p = c->localPosition(), t = target(i);
        const QVector3D d = t - p;
        const float dist = d.length();
        // A point already at its target needs no move, and skipping it also avoids dividing by
        // zero below.
        if (dist <= 0) continue;
        // Landing exactly on the target when it is within one step prevents overshoot and lets the
        // movement come to an end.
        c->setLocalPosition(dist <= step ? t : p + d / dist * step);
        moved = true;
    }
    // Reported only on frames where something changed, so a graph at rest does not keep touching
    // its area.
    if (moved) GraphAreaState::TouchAt(gameObject());
}

void GraphLine::SetSegments() {
    for (int j = 0; j < int(segments.size()); ++j) {
        engine::GameObject* s = segments[size_t(j)];
        // Both ends need a valid value, so one gap removes the segments on either side: inputs
        // 0.5, −1, 0.7 show neither segment 0 nor segment 1. For n valid values in a row, n − 1
        // segments are shown.
        const bool shown = int(inputs.size()) > j + 1 && inputs[size_t(j)] >= 0 && inputs[size_t(j + 1)] >= 0;
        s->SetActive(shown);
        if (shown) ShowLine(s, circles[size_t(j)]->localPosition(), circles[size_t(j + 1)]->localPosition());
    }
}

// The segment is an upright bar, so its length goes into the height and 90 degrees are taken off
// the slope angle. From (−75, −37.5) to (−50, −12.5) the slope is 45 degrees and the rotation −45.
// The arcsine only covers −90 to 90 degrees, so start must not lie to the right of end; slots
// rising from left to right ensure that.
void GraphLine::ShowLine(engine::GameObject* line, QVector3D start, QVector3D end) {
    const QVector3D d = end - start;
    const float length = QVector2D(d.x(), d.y()).length();
    line->setLocalPosition((start + end) / 2);
    line->setSizeDelta(kSegmentWidth, length);
    // The clamp keeps rounding from pushing the ratio outside the arcsine's domain, which would
    // give NaN; a zero length skips the division.
    const float theta = length > 0 ? float(qRadiansToDegrees(std::asin(std::clamp(d.y() / length, -1.0f, 1.0f)))) : 0.0f;
    line->setLocalRotation(theta - 90);
}

void GraphLine::Update() {
    // Circles move first, because the segments are then fitted to where the circles are in this
    // frame.
    AnimateCirclesToPosition();
    SetSegments();
}

// ---- resources ----------------------------------------------------------------------------

engine::GameObject* GraphAssets::Instantiate(const QString& path, engine::GameObject* parent) {
    // The child is named after the part of the path behind the first slash, for example
    // "GraphLineCRT".
    for (const SeriesResource& r : kResources)
        if (path == QLatin1String(r.path)) return SeriesLine(parent, path.section('/', 1), SeriesColour(r.game));
    if (path == QLatin1String("Graph/DateLine")) {
        engine::GameObject* g = parent->CreateChild("DateLine");
        g->setSizeDelta(2, kDateLineHeight);
        auto* img = g->AddComponent<engine::Image>();
        img->color = QColor(255, 255, 255, 14);
        img->raycastTarget = false;
        return g;
    }
    engine::Debug::LogWarning("No graph resource named " + path);
    return nullptr;
}

// ---- LineGraphController ------------------------------------------------------------------

ScoreHistory& LineGraphController::source() const { return history ? *history : ScoreHistory::Shared(); }

engine::GameObject* LineGraphController::canvas() const {
    return graphContainer ? graphContainer->Find("Canvas") : nullptr;
}

void LineGraphController::touch() { GraphAreaState::TouchAt(graphContainer ? graphContainer : gameObject()); }

void LineGraphController::showNoData(bool shown) {
    if (!noDataDisplay) return;
    // The text is fetched on each showing, so it follows the language in use at that moment.
    if (shown)
        if (auto* t = noDataDisplay->GetComponent<engine::Text>()) t->setText(AppManager::GetString(Strings::S::NotEnoughData));
    noDataDisplay->SetActive(shown);
    touch();
}

// negativeIndex is a positive count of sessions to step back from the newest. With 20 stored
// sessions, 0 reads from index 13 and 7 reads from index 6, seven sessions each. The start stays
// at or above 0 as long as negativeIndex is no more than N − n. A series whose flag is false keeps
// an empty list, which GenerateGraph takes as hidden.
void LineGraphController::GraphFromSessions(bool animate, int negativeIndex, bool questionaire, bool crt, bool tbt, bool tmt,
                                            bool dss) {
    const ScoreHistory& h = source();
    const int N = h.SessionCount();
    if (N <= 0) {
        showNoData(true);
        CleanUpGraphContainer();
        return;
    }
    showNoData(false);
    const int n = std::min(N, 7);
    std::vector<DateTime> times;
    std::vector<int> q, c, t, m, d;
    for (const SessionScores& s : h.Sessions(N - negativeIndex - n, n)) {
        if (questionaire) q.push_back(s.questionnaire);
        if (crt) c.push_back(s.crt);
        if (tbt) t.push_back(s.nback);
        if (tmt) m.push_back(s.tmt);
        if (dss) d.push_back(s.dsst);
        times.push_back(s.timeCompleted);
    }
    GenerateGraph(times, q, c, t, m, d, animate);
}

// Uses the same window arithmetic as GraphFromSessions, but counts results of one kind under the
// given retrievalID. The scores go into the one list that matches kind and the other four stay
// empty, so the other series are hidden.
void LineGraphController::AdvancedDataGraph(Games kind, int negativeIndex, RetrievalId retrievalID) {
    CleanUpGraphContainer();
    const ScoreHistory& h = source();
    const int N = h.GameCount(kind, retrievalID);
    if (N <= 0) {
        showNoData(true);
        CleanUpGraphContainer();
        return;
    }
    showNoData(false);
    const int n = std::min(N, 7);
    std::vector<DateTime> times;
    std::vector<int> scores;
    for (const ScorePoint& p : h.GameScores(kind, N - negativeIndex - n, n, retrievalID)) {
        scores.push_back(p.score);
        times.push_back(p.timeCompleted);
    }
    const std::vector<int> none;
    GenerateGraph(times, kind == Games::Questionnaire ? scores : none, kind == Games::CRT ? scores : none,
                  kind == Games::NBack ? scores : none, kind == Games::TMT ? scores : none, kind == Games::DSST ? scores : none,
                  true);
}

void LineGraphController::GenerateGraph(const std::vector<DateTime>& times, const std::vector<int>& questionnaire,
                                        const std::vector<int>& crt, const std::vector<int>& tbt, const std::vector<int>& tmt,
                                        const std::vector<int>& dss, bool animate) {
    CleanUpGraphContainer();
    struct Series {
        const char* key;
        const char* resource;
        engine::Toggle* toggle;
        const std::vector<int>& values;
        int& prevCount;
        bool questionnaire;
    };
    Series series[] = {{"questionnaire", "Graph/GraphLineQUESTIONNAIRE", questionnaireToggle, questionnaire, prevCountQuestionnaire, true},
                       {"crt", "Graph/GraphLineCRT", crtToggle, crt, prevCountCrt, false},
                       {"tbt", "Graph/GraphLineNBACK", tbtToggle, tbt, prevCountTbt, false},
                       {"tmt", "Graph/GraphLineTMT", tmtToggle, tmt, prevCountTmt, false},
                       {"dss", "Graph/GraphLineDSST", dssToggle, dss, prevCountDss, false}};
    engine::GameObject* parent = canvas();
    for (Series& s : series) {
        bool drawn = false;
        if (!s.values.empty()) {
            // A task series without a switch counts as switched on; the questionnaire needs its own.
            if (s.questionnaire) drawn = s.toggle && (s.toggle->isOn() || !animate);
            else drawn = AppManager::UsePhoneVisuals || !s.toggle || s.toggle->isOn() || !animate;
        }
        const QString key = QString::fromLatin1(s.key);
        auto it = lines.find(key);
        if (!drawn) {
            if (it != lines.end()) it->second->SetVisible(false);
            continue;
        }
        std::vector<float> values;
        values.reserve(s.values.size());
        for (int v : s.values) values.push_back(float(v) / float(highest));
        if (it != lines.end() && s.prevCount != int(s.values.size())) {
            RemoveNow(it->second->gameObject());
            lines.erase(it);
            it = lines.end();
        }
        if (it == lines.end()) {
            if (!parent) continue;
            engine::GameObject* g = GraphAssets::Instantiate(QString::fromLatin1(s.resource), parent);
            if (!g) continue;
            g->setPosition(GraphPos);
            SetLayerRecursively(g, parent->layer());
            it = lines.emplace(key, g->GetComponent<GraphLine>()).first;
        }
        it->second->SetInputs(std::move(values), animate);
        it->second->SetVisible(true);
    }

    for (engine::Text* t : timeTexts)
        if (t) t->setText(QString());
    if (!times.empty() && times.size() <= 7) {
        const QLocale locale = LocaleForLanguage(Strings::CurrentLanguage());
        for (size_t j = 0; j < times.size() && j < timeTexts.size(); ++j) {
            if (!timeTexts[j]) continue;
            // Sessions on one day are told apart by their time, under the date.
            const QString day = FormatMonthDay(times[j], locale);
            bool shared = false;
            for (size_t k = 0; k < times.size(); ++k)
                shared = shared || (k != j && FormatMonthDay(times[k], locale) == day);
            timeTexts[j]->setText(shared && !day.isEmpty() ? day + u'\n' + FormatTime(times[j], locale) : day);
        }
    }

    if (useDateLines && parent && !times.empty()) {
        for (size_t j = 0; j < times.size(); ++j) {
            engine::GameObject* g = GraphAssets::Instantiate(QStringLiteral("Graph/DateLine"), parent);
            dateLines.push_back(g);
            g->setPosition(QVector3D(SlotX(int(j)), float(parent->position().y()), 0));
            g->SetAsFirstSibling();
            g->setSizeDelta(2, kDateLineHeight);
            g->setLayer(parent->layer());
        }
    }

    for (Series& s : series) s.prevCount = int(s.values.size());
    touch();
}

// Removes the date lines, the date texts and series lines that the lines map does not hold. Lines
// in the map survive, which lets GenerateGraph call this first and still animate them from their
// old positions.
void LineGraphController::CleanUpGraphContainer() {
    if (graphContainer) {
        for (GraphLine* l : graphContainer->GetComponentsInChildren<GraphLine>(true)) {
            const bool held = std::any_of(lines.begin(), lines.end(), [l](const auto& e) { return e.second == l; });
            if (!held) RemoveNow(l->gameObject());
        }
    }
    // Drops entries whose line is gone, so GenerateGraph creates a new one instead of using a
    // destroyed object.
    std::erase_if(lines, [](const auto& e) { return !e.second || e.second->gameObject()->destroyed(); });
    for (engine::GameObject* g : dateLines) RemoveNow(g);
    dateLines.clear();
    for (engine::Text* t : timeTexts)
        if (t) t->setText(QString());
    touch();
}

void LineGraphController::ClearGraph() {
    // Emptying the map first leaves no line held, so the cleanup removes every series line in the
    // container. The previous counts can stay, as they matter only for a series that still has an
    // entry.
    lines.clear();
    CleanUpGraphContainer();
}

// ---- the area -----------------------------------------------------------------------------

LineGraphArea BuildLineGraphArea(engine::World& world, const QString& name, float y, int layer) {
    LineGraphArea a;
    a.root = world.Create(name);
    a.root->setLocalPosition(0, y);
    a.root->AddComponent<GraphAreaState>();
    engine::GameObject* container = a.root->CreateChild("GraphContainer");
    container->CreateChild("Canvas");

    // Score axis: faint lines every 1000 with their values at the left.
    constexpr int kCentre = engine::Text::HCenter | engine::Text::VCenter;
    engine::GameObject* axis = a.root->CreateChild("Axis");
    for (int k = 0; k <= 4; ++k) {
        const float gy = GraphLine::GraphOffset + GraphLine::GraphHeight * float(k) / 4;
        engine::GameObject* line = axis->CreateChild("Grid" + QString::number(k));
        line->setSizeDelta(166, k == 0 ? 0.5f : 0.3f);
        line->setLocalPosition(0, gy);
        auto* img = line->AddComponent<engine::Image>();
        img->color = QColor(255, 255, 255, k == 0 ? 70 : 30);
        img->raycastTarget = false;
        line->SetAsFirstSibling();
        WorldText(axis, "Tick" + QString::number(k), {-94, gy}, {16, 6}, 4.6f, ui::Style::textDim,
                  engine::Text::Right | engine::Text::VCenter)
            ->setText(QString::number(k * 1000));
    }

    a.controller = a.root->AddComponent<LineGraphController>();
    a.controller->graphContainer = container;
    a.controller->GraphPos = QVector3D(0, y, 0);
    for (int i = 0; i < 7; ++i)
        a.controller->timeTexts.push_back(
            WorldText(a.root, "Date" + QString::number(i), {SlotX(i), -50}, {24, 11}, 5.4f, ui::Style::textDim, kCentre));
    engine::Text* noData = WorldText(a.root, "NoData", {0, 0}, {150, 22}, 7.0f, ui::Style::text, kCentre);
    a.controller->noDataDisplay = noData->gameObject();
    a.controller->noDataDisplay->SetActive(false);

    // Switches that stay on, for graphs without switches on screen (the history screen wires its own).
    engine::GameObject* switches = a.root->CreateChild("Switches");
    switches->SetActive(false);
    engine::Toggle** slotPtrs[] = {&a.controller->questionnaireToggle, &a.controller->crtToggle, &a.controller->tbtToggle,
                                &a.controller->tmtToggle, &a.controller->dssToggle};
    for (engine::Toggle** slot : slotPtrs) {
        *slot = switches->CreateChild("Switch")->AddComponent<engine::Toggle>();
        (*slot)->SetIsOnWithoutNotify(true);
    }

    engine::GameObject* camObj = a.root->CreateChild("Camera");
    camObj->setLocalPosition(-5, -5, -10);
    a.camera = camObj->AddComponent<engine::Camera>();
    a.camera->isMain = false;
    a.camera->orthographicSize = 52;
    a.camera->backgroundColor = ui::Style::panel;
    a.camera->cullingMask = 1u << layer;
    SetLayerRecursively(a.root, layer);
    return a;
}

}  // namespace veska
