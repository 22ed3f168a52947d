// The history and game-data screens, laid out in code: the graph pictures, tabs, legend
// switches, paging and export buttons (the reports add the exports' popups).
#include "results/history_scene.h"

#include <algorithm>

#include "app/app_manager.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_layout.h"
#include "app/menu/menu_manager.h"
#include "app/menu/tab_panels.h"
#include "app/persistent_audio.h"
#include "app/ui/menu_screen.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "results/graph_area.h"
#include "results/history_screens.h"
#include "results/line_graph.h"
#include "results/score_history.h"
#include "results/snapshot_graph.h"
#include "results/report_selection.h"

namespace veska {

namespace {

using engine::GameObject;
using namespace menu_layout;
using S = Strings::S;
using ui::Style;
constexpr int kLeft = engine::Text::Left | engine::Text::VCenter;
// The graphs' column: right of the navigation buttons, within the 1728 reference pixels a 16:10
// screen shows (the navigation ends at −494 there).
constexpr float kColumnX = 185;
// The seven-session graph leaves room at its right for the series switches.
constexpr float kLineGraphX = 20, kLegendX = 690;

// Where each graph area lies in the world (far below the menu's view) and its layer.
constexpr float kHistoryLineY = -1000, kSnapshotY = -1400, kAdvancedFirstY = -1800, kAdvancedStep = -400, kReportY = -4000;
// The five game-data graphs count up from layer 10 to 14 and the report's graph has 15, so a sixth
// game-data graph would land on the report's layer.
constexpr int kHistoryLineLayer = 8, kSnapshotLayer = 9, kAdvancedFirstLayer = 10, kReportLayer = 15;

GraphImageView* GraphPicture(GameObject* area, QVector2D pictureSize, engine::Camera* camera, GraphAreaState* state,
                             std::function<bool()> waitWhile) {
    engine::Image* frame = ui::Panel(area, "GraphFrame", {0.5f, 0.5f}, {0, 0}, area->sizeDelta(), Style::panel, 28);
    frame->outlineColor = QColor(255, 255, 255, 30);
    frame->outlineWidth = 2;
    frame->raycastTarget = false;
    GameObject* pic = ui::Rect(frame->gameObject(), "GraphImage", {0.5f, 0.5f}, {0, 0}, pictureSize);
    auto* img = pic->AddComponent<engine::Image>();
    img->raycastTarget = false;
    auto* view = pic->AddComponent<GraphImageView>();
    view->camera = camera;
    view->area = state;
    view->image = img;
    view->waitWhile = std::move(waitWhile);
    GameObject* waiting = ui::Rect(frame->gameObject(), "GraphWaiting", {0.5f, 0.5f}, {0, 0}, {200, 40});
    for (int i = 0; i < 3; ++i) {
        engine::Image* dot = ui::Panel(waiting, "Dot" + QString::number(i), {0.5f, 0.5f}, {-60.0f + 60.0f * float(i), 0}, {28, 28},
                                       Style::text, 14);
        dot->raycastTarget = false;
        view->waitingDots.push_back(dot);
    }
    waiting->SetActive(false);
    view->waitingMark = waiting;
    return view;
}

void TagCamera(engine::Camera* c, const QString& name) {
    c->gameObject()->setName(name);
    c->gameObject()->setTag(QStringLiteral("Graphs"));
}

// Previous at the left, Next at the right, both hidden until there is somewhere to go.
void PagingRow(GameObject* page, PageButtons& b, float y, float halfSpan, std::function<void()> previous,
               std::function<void()> next, PlaySound* sound) {
    // Makes one paging button and returns the group that fades it. The label goes out through
    // `text`, because PageButtons keeps group and label apart: the group for SetTargets and Fade,
    // the label for SetupText.
    auto make = [&](const QString& name, float x, std::function<void()> onClick, const char* arrow, bool arrowLeft,
                    engine::Text** text) {
        ui::ButtonParts p = ui::MakeButton(page, name, "", {0.5f, 0.5f}, {x, y}, {300, 96}, std::move(onClick), Style::panelLight, 36);
        // The label moves away from the arrow's side. In a button 300 wide the left arrow covers
        // 20 to 60 from the edge, and the label, 210 wide and shifted by 22, begins at 67.
        p.label->gameObject()->setRect({0.5f, 0.5f}, {arrowLeft ? 22.0f : -22.0f, 0}, {210, 80});
        GameObject* icon = ui::Rect(p.object, "Arrow", {arrowLeft ? 0.0f : 1.0f, 0.5f}, {arrowLeft ? 40.0f : -40.0f, 0}, {40, 40});
        auto* img = icon->AddComponent<engine::Image>();
        img->setSprite(engine::Sprite::Load(QString("art/") + arrow));
        img->preserveAspect = true;
        img->raycastTarget = false;
        auto* group = p.object->AddComponent<engine::CanvasGroup>();
        // The button starts invisible and takes no clicks; PageButtons::SetTargets later switches
        // the clicks and Fade raises the alpha.
        group->setAlpha(0);
        group->interactable = false;
        group->blocksRaycasts = false;
        *text = p.label;
        return group;
    };
    // The two buttons stand at equal distances from the column's middle: a half span of 330 puts
    // them at -145 and 515.
    b.minusButtonParentGroup = make("PreviousButton", kColumnX - halfSpan, std::move(previous), "arrow_left.svg", true, &b.minusText);
    b.plusButtonParentGroup = make("NextButton", kColumnX + halfSpan, std::move(next), "arrow_right.svg", false, &b.plusText);
    b.playSound = sound;
}

struct LegendSwitch {
    engine::Toggle* toggle = nullptr;
    engine::Text* label = nullptr;
};

// A series switch: the series' colour as a dot (filled while on) and its name.
LegendSwitch MakeLegendSwitch(GameObject* column, const QString& name, QVector2D pos, float width, QColor colour) {
    LegendSwitch s;
    GameObject* g = ui::Rect(column, name, {0.5f, 0.5f}, pos, {width, 72});
    // This background is what the pointer hits. The ring, dot and label all ignore raycasts, so a
    // press anywhere on the row reaches the toggle.
    auto* hit = g->AddComponent<engine::Image>();
    hit->color = Style::panel;
    hit->cornerRadius = 36;
    s.toggle = g->AddComponent<engine::Toggle>();
    s.toggle->targetGraphic = hit;
    GameObject* ring = ui::Rect(g, "Swatch", {0, 0.5f}, {38, 0}, {40, 40});
    auto* ringImg = ring->AddComponent<engine::Image>();
    ringImg->circle = true;
    // A fully transparent fill leaves just the coloured outline, so the ring remains as an empty
    // circle when the dot is hidden.
    ringImg->color = QColor(0, 0, 0, 0);
    ringImg->outlineColor = colour;
    ringImg->outlineWidth = 4;
    ringImg->raycastTarget = false;
    GameObject* dot = ui::Rect(ring, "Checkmark", {0.5f, 0.5f}, {0, 0}, {26, 26});
    auto* dotImg = dot->AddComponent<engine::Image>();
    dotImg->circle = true;
    dotImg->color = colour;
    dotImg->raycastTarget = false;
    // The toggle shows and hides its graphic with its state, so only the dot goes away and the
    // ring stays.
    s.toggle->graphic = dotImg;
    // The label runs from 72, right of the swatch, to 14 before the row's end. At width 290 it is
    // 204 wide and centred at 174, so it covers 72 to 276.
    s.label = ui::Label(g, "Label", "", {0, 0.5f}, {72 + (width - 86) / 2, 0}, {width - 86, 56}, 30, kLeft, Style::text);
    s.label->raycastTarget = false;
    // The start state is set without calling listeners, and the dot is then brought into line by
    // hand.
    s.toggle->SetIsOnWithoutNotify(true);
    s.toggle->UpdateGraphic();
    return s;
}

struct ExportRow {
    GameObject* exportButton = nullptr;
    GameObject* csvGroup = nullptr;
    engine::Text* report = nullptr;
    engine::Text* csv = nullptr;
    engine::Text* csvFull = nullptr;
};

// The report button on one side of the graphs' column, the two CSV buttons on the other; in
// Arabic they change sides. The whole-data button gets the most room: its caption is the longest
// in every language.
ExportRow MakeExportRow(GameObject* screen, float y, ExportButtonPlaces& places, const HistoryExports* exports) {
    constexpr float kGap = 20, kReport = 400, kCsv = 340, kFull = 560;
    constexpr float kLeft = kColumnX - (kReport + kCsv + kFull + 2 * kGap) / 2;
    constexpr float kGroup = kCsv + kGap + kFull;
    constexpr float kReportX = kLeft + kReport / 2, kGroupX = kLeft + kReport + kGap + kGroup / 2;
    ExportRow r;
    ui::ButtonParts report = ui::MakeButton(screen, "ExportButton", "", {0.5f, 0.5f}, {kReportX, y}, {kReport, 100},
                                            [exports] {
                                                if (exports->createAndSendReport) exports->createAndSendReport();
                                            },
                                            Style::primary, 36);
    r.exportButton = report.object;
    r.report = report.label;
    r.csvGroup = ui::Rect(screen, "ExportCSV", {0.5f, 0.5f}, {kGroupX, y}, {kGroup, 100});
    ui::ButtonParts csv = ui::MakeButton(r.csvGroup, "ExportCSVButton", "", {0.5f, 0.5f}, {(kCsv - kGroup) / 2, 0}, {kCsv, 100},
                                         [exports] {
                                             if (exports->createAndSendCSV) exports->createAndSendCSV();
                                         },
                                         Style::panelLight, 34);
    ui::ButtonParts full = ui::MakeButton(r.csvGroup, "ExportCSVFullButton", "", {0.5f, 0.5f}, {(kGroup - kFull) / 2, 0},
                                          {kFull, 100},
                                          [exports] {
                                              if (exports->createAndSendFullCSV) exports->createAndSendFullCSV();
                                          },
                                          Style::panelLight, 34);
    r.csv = csv.label;
    r.csvFull = full.label;
    places.exportButton = r.exportButton;
    places.exportCSVButton = r.csvGroup;
    // Mirrored about the graphs' column.
    places.arabicExportPos = QVector3D(2 * kColumnX - kReportX, y, 0);
    places.arabicCSVPos = QVector3D(2 * kColumnX - kGroupX, y, 0);
    return r;
}

ui::ButtonParts NavButton(GameObject* parent, const QString& name, float y, const QString& screen) {
    // The screen's name is copied into the handler, which is still needed long after the caller's
    // string is gone.
    return ui::MakeButton(parent, name, "", {0, 0.5f}, {200, y}, {340, 104}, [screen] { BtnActions::ShowScreen(screen); },
                          Style::panelLight, 36);
}

PlaySound* ClickSound(GameObject* screen) {
    auto* s = screen->AddComponent<PlaySound>();
    s->clip = engine::AudioClip::Load(QStringLiteral("sounds/click"));
    return s;
}

// ---- the history screen -------------------------------------------------------------------

void BuildHistory(GameObject* screen, MenuScreenAnimController* anim) {
    engine::World& w = *screen->world();
    auto* c = screen->AddComponent<HistoryController>();
    PlaySound* click = ClickSound(screen);

    Tabs tabs = MakeTabs(screen, {"SessionTab", "SingleSessionTab"}, {kColumnX, -92}, {460, 96}, {kColumnX, 90}, {1160, 600});
    tabs.pages[0]->setRect({0.5f, 0.5f}, {kLineGraphX, 100}, {980, 520});
    c->tabPanelController = tabs.panel;
    c->sevenTestIndex1 = tabs.tabs[0].off;
    c->sevenTestIndex2 = tabs.tabs[0].on;
    c->singleTestIndex1 = tabs.tabs[1].off;
    c->singleTestIndex2 = tabs.tabs[1].on;

    // Seven sessions.
    LineGraphArea line = BuildLineGraphArea(w, "HistoryLineGraph", kHistoryLineY, kHistoryLineLayer);
    TagCamera(line.camera, "HistoryLineGraphCamera");
    GraphPicture(tabs.pages[0], {960, 480}, line.camera, line.root->GetComponent<GraphAreaState>(), [c] { return c->loading(); });
    GameObject* sessionPage = tabs.pages[0]->parent();
    auto* sessionTab = sessionPage->AddComponent<SessionTab>();
    sessionTab->lineGraphController = line.controller;
    c->sessionTab = sessionTab;

    GameObject* legend = ui::Rect(sessionPage, "Legend", {0.5f, 0.5f}, {kLegendX, 100}, {290, 520});
    const struct {
        const char* name;
        Games game;
        engine::Text** label;
        engine::Toggle** slot;
    } series[] = {{"QuestionnaireSwitch", Games::Questionnaire, &sessionTab->moodText, &line.controller->questionnaireToggle},
                  {"SpotterSwitch", Games::CRT, &sessionTab->crtText, &line.controller->crtToggle},
                  {"SymbolCheckSwitch", Games::NBack, &sessionTab->tbtText, &line.controller->tbtToggle},
                  {"CodeBreakerSwitch", Games::DSST, &sessionTab->dssText, &line.controller->dssToggle},
                  {"TrailsSwitch", Games::TMT, &sessionTab->tmtText, &line.controller->tmtToggle}};
    // The master switch first, then one switch per series.
    GameObject* all = ui::Rect(legend, "AllSwitch", {0.5f, 0.5f}, {-97, 222}, {96, 72});
    auto* allBg = all->AddComponent<engine::Image>();
    allBg->color = Style::panel;
    allBg->cornerRadius = 36;
    c->toggleAll = all->AddComponent<engine::Toggle>();
    c->toggleAll->targetGraphic = allBg;
    GameObject* tick = ui::Rect(all, "Checkmark", {0.5f, 0.5f}, {0, 0}, {44, 44});
    auto* tickImg = tick->AddComponent<engine::Image>();
    tickImg->setSprite(engine::Sprite::Load(QStringLiteral("art/check.svg")));
    tickImg->preserveAspect = true;
    tickImg->raycastTarget = false;
    c->toggleAll->graphic = tickImg;
    c->toggleAll->SetIsOnWithoutNotify(true);
    c->toggleAll->UpdateGraphic();
    c->toggleAll->onValueChanged.AddListener([c](bool) { c->AllToggleChanged(); });
    for (int i = 0; i < 5; ++i) {
        LegendSwitch s = MakeLegendSwitch(legend, series[i].name, {0, 134 - 88.0f * float(i)}, 290, SeriesColour(series[i].game));
        *series[i].label = s.label;
        *series[i].slot = s.toggle;
        c->toggles.push_back(s.toggle);
        s.toggle->onValueChanged.AddListener([sessionTab](bool) { sessionTab->ShowSessionsGraph(false); });
    }
    PagingRow(sessionPage, sessionTab->buttons, -250, 330, [sessionTab] { sessionTab->MinusButtonPress(); },
              [sessionTab] { sessionTab->PlusButtonPress(); }, click);
    tabs.panel->subscreens[0]->onAction = [sessionTab] { sessionTab->ShowSessionsGraph(false); };

    // One session.
    SnapshotGraphArea snap = BuildSnapshotGraphArea(w, "HistorySnapshotGraph", kSnapshotY, kSnapshotLayer);
    TagCamera(snap.camera, "HistorySnapshotGraphCamera");
    c->snapshotCamera = snap.camera;
    tabs.pages[1]->setRect({0.5f, 0.5f}, {kColumnX, 100}, {1160, 520});
    GraphPicture(tabs.pages[1], {1000, 500}, snap.camera, snap.root->GetComponent<GraphAreaState>(), [c] { return c->loading(); });
    GameObject* singlePage = tabs.pages[1]->parent();
    auto* single = singlePage->AddComponent<SingleSessionTab>();
    single->snapshotGraphController = snap.controller;
    c->singleSessionTab = single;
    PagingRow(singlePage, single->buttons, -250, 330, [single] { single->MinusButtonPress(); },
              [single] { single->PlusButtonPress(); }, click);
    tabs.panel->subscreens[1]->onAction = [single] { single->ShowSessionGraph(); };

    // Whose history this is: the patient code in full, above the navigation.
    c->patientTitle = ui::Label(screen, "PatientCode", "", {0, 0.5f}, {200, 330}, {340, 110}, 36,
                                engine::Text::HCenter | engine::Text::VCenter, Style::text, true);
    c->patientTitle->setBestFit(true, 18);
    // Navigation and exports.
    c->dash = NavButton(screen, "MainMenuButton", 200, "MainMenuScreen").label;
    c->advancedData = NavButton(screen, "GameDataButton", 70, "AdvancedDataScreen").label;
    c->settings = NavButton(screen, "SettingsButton", -60, "SettingsScreen").label;
    ExportRow ex = MakeExportRow(screen, -390, c->exportPlaces, &c->exports);
    c->exportReport = ex.report;
    c->exportCSVReport = ex.csv;
    c->exportCSVFullReport = ex.csvFull;


    anim->onAction = [c] { c->Setup(); };
    anim->offAction = [c] { c->End(); };
}

// ---- the game-data screen -----------------------------------------------------------------

void BuildAdvancedData(GameObject* screen, MenuScreenAnimController* anim) {
    engine::World& w = *screen->world();
    auto* c = screen->AddComponent<AdvancedDataController>();
    PlaySound* click = ClickSound(screen);
    c->testData = ui::Label(screen, "Title", "", {0, 1}, {530, -92}, {440, 100}, 50, kLeft, Style::text, true);

    const QStringList names = {"CRT", "TBT", "DSS", "TMT", "Questionnaire"};
    Tabs tabs = MakeTabs(screen, names, {kColumnX, -205}, {270, 88}, {kColumnX, 20}, {1040, 520});
    c->tabPanelController = tabs.panel;
    engine::Text** labels[][2] = {{&c->crtLabel1, &c->crtLabel2},
                                  {&c->tbtLabel1, &c->tbtLabel2},
                                  {&c->dssLabel1, &c->dssLabel2},
                                  {&c->tmtLabel1, &c->tmtLabel2},
                                  {&c->questionLabel1, &c->questionLabel2}};
    for (int i = 0; i < 5; ++i) {
        *labels[i][0] = tabs.tabs[size_t(i)].off;
        *labels[i][1] = tabs.tabs[size_t(i)].on;
        LineGraphArea area = BuildLineGraphArea(w, "AdvancedGraph" + names[i], kAdvancedFirstY + kAdvancedStep * float(i),
                                                kAdvancedFirstLayer + i);
        TagCamera(area.camera, "AdvancedGraphCamera" + names[i]);
        GraphPicture(tabs.pages[size_t(i)], {1000, 500}, area.camera, area.root->GetComponent<GraphAreaState>(),
                     [c] { return c->loading(); });
        // The tab's object carries its kind in its name.
        GameObject* page = tabs.pages[size_t(i)]->parent();
        auto* tab = page->AddComponent<AdvancedDataTab>();
        tab->lineGraphController = area.controller;
        PagingRow(page, tab->buttons, -330, 400, [tab] { tab->MinusButtonPress(); }, [tab] { tab->PlusButtonPress(); }, click);
        tabs.panel->subscreens[size_t(i)]->onAction = [tab] { tab->ShowSessionsGraph(); };
        c->advancedDataTabs.push_back(tab);
    }

    c->mainMenu = NavButton(screen, "MainMenuButton", 130, "MainMenuScreen").label;
    c->settings = NavButton(screen, "SettingsButton", 0, "SettingsScreen").label;
    ExportRow ex = MakeExportRow(screen, -440, c->exportPlaces, &c->exports);
    c->exportReport = ex.report;
    c->exportCSVReport = ex.csv;
    c->exportCSVFullReport = ex.csvFull;


    anim->onAction = [c] { c->Setup(); };
    anim->offAction = [c] { c->End(); };
}

}  // namespace

void RegisterHistoryScreens(MenuScreenBuilders& builders) {
    builders.history = BuildHistory;
    builders.advancedData = BuildAdvancedData;
    // The selected user's history is read ahead while the menu waits, so History and Game data
    // open on it at once.
    builders.prepare = [](std::int64_t budgetNs) { return LoadScoreHistory(budgetNs); };
}

// ---- the report's picture -----------------------------------------------------------------

QImage RenderGraphImage() {
    engine::World* w = engine::World::current();
    return w ? RenderGraphImage(*w) : QImage();
}

QImage RenderGraphImage(engine::World& world) {
    RefreshScoreHistory();
    const ScoreHistory& h = ScoreHistory::Shared();
    const ReportSelection& selection = ReportSelection::Of(world);
    QImage image;
    if (selection.context == QLatin1String("SingleSession")) {
        SnapshotGraphArea a = BuildSnapshotGraphArea(world, "ReportSnapshotGraph", kReportY, kReportLayer);
        a.controller->doneSetup = true;
        a.controller->SetupText();
        const int N = h.SessionCount();
        if (N > 0) {
            const int back = std::clamp(selection.negativeIndex, 0, N - 1);
            const SessionScores s = h.Sessions(N - 1 - back, 1).front();
            a.controller->GenerateGraph(float(s.questionnaire), float(s.crt), float(s.nback), float(s.dsst), float(s.tmt), false,
                                        s.timeCompleted);
        } else {
            a.controller->pos1 = a.controller->pos2 = a.controller->pos3 = a.controller->pos4 = a.controller->pos5 = -100;
            a.controller->SnapToPosition();
            a.controller->noDataDisplay->SetTrigger(QStringLiteral("In"));
            a.controller->noDataDisplay->gameObject()->setOpacity(1);
        }
        image = a.root->GetComponent<GraphAreaState>()->Render(*a.camera);
        RemoveNow(a.root);
        return image;
    }
    LineGraphArea a = BuildLineGraphArea(world, "ReportLineGraph", kReportY, kReportLayer);
    if (selection.context == QLatin1String("IndividualGameReport")) {
        const Games kind = selection.specificGame;
        const int N = h.GameCount(kind, RetrievalId::Both);
        a.controller->AdvancedDataGraph(kind, std::clamp(selection.negativeIndex, 0, std::max(0, N - 7)), RetrievalId::Both);
    } else {
        const int N = h.SessionCount();
        a.controller->GraphFromSessions(false, std::clamp(selection.negativeIndex, 0, std::max(0, N - 7)), true, true, true,
                                        true, true);
    }
    for (auto& [key, line] : a.controller->lines) line->SnapCirclesToPosition();
    image = a.root->GetComponent<GraphAreaState>()->Render(*a.camera);
    RemoveNow(a.root);
    return image;
}

}  // namespace veska
