#include "results/history_screens.h"

#include <QSet>
#include <algorithm>

#include "app/app_manager.h"
#include "app/localisation/language_fonts.h"
#include "app/menu/menu_manager.h"
#include "app/menu/settings.h"
#include "app/menu/tab_panels.h"
#include "app/persistent_audio.h"
#include "engine/camera.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "results/graph_area.h"
#include "results/line_graph.h"
#include "results/score_history.h"
#include "results/snapshot_graph.h"
#include "storage/master_storage.h"
#include "results/report_selection.h"

namespace veska {

namespace {
using S = Strings::S;
constexpr float kLegendFontSize = 30;

// Labels are optional: one that a screen does not have stays null and is passed over, so callers
// need no checks of their own.
void SetText(engine::Text* t, S key) {
    if (t) t->setText(AppManager::GetString(key));
}

ScoreHistory& Model() { return ScoreHistory::Shared(); }

// The frame that first draws a screen opened now: this one while a frame runs (a tap), else the
// next one (opened between frames, before the first or after one was shown).
std::int64_t OpeningFrame() {
    const std::int64_t f = engine::Time::frameCount;
    return f == 0 || engine::Time::presentedFrame >= f ? f + 1 : f;
}

// Shown and clickable, or hidden and not.
void SetClickable(engine::CanvasGroup* g, bool on) {
    if (!g) return;
    // Only the input is switched here and the alpha is left to FadeGroup, so a button stops taking
    // clicks at once while it is still fading out.
    g->interactable = on;
    g->blocksRaycasts = on;
}

// Moves the alpha one step towards fully shown or fully hidden and stops exactly there: 0.95 with
// a step of 0.1 ends at 1. A target between 0 and 1 moves nothing.
void FadeGroup(engine::CanvasGroup* g, float target, float step) {
    if (!g) return;
    const float a = g->alpha();
    if (target >= 1 && a < 1) g->setAlpha(std::min(1.0f, a + step));
    else if (target <= 0 && a > 0) g->setAlpha(std::max(0.0f, a - step));
}

struct KindRow {
    const char* name;
    Games game;
};
// The names must equal those given to the tabs' objects when the screen is built, letter for
// letter.
constexpr KindRow kTabKinds[] = {
    {"CRT", Games::CRT}, {"TBT", Games::NBack}, {"DSS", Games::DSST}, {"TMT", Games::TMT}, {"Questionnaire", Games::Questionnaire}};

void ShowSettingsReportTab() {
    MenuManager::State().goToReportTab = true;
    MenuManager::ShowScreen(QStringLiteral("SettingsScreen"));
}

}  // namespace

void TellOfUnreadableResults() {
    static QSet<QString> told;
    const MasterStorage& storage = MasterStorage::Instance();
    bool fresh = false;
    // The storage's listings and its score index.
    for (const QString& path : storage.UnreadableFiles()) {
        // A pending session kept aside is not part of the history.
        if (!storage.baseTemp.isEmpty() && (path.startsWith(storage.baseTemp + "/") || path == storage.baseTemporarySession))
            continue;
        if (!told.contains(path)) fresh = true;
        told.insert(path);
    }
    if (fresh) AppManager::TellUser(S::ResultsUnreadable);
}

void RefreshScoreHistory() {
    Model().Refresh(MasterStorage::Instance());
}

bool LoadScoreHistory(std::int64_t frameShareNs) { return Model().Refresh(MasterStorage::Instance(), frameShareNs); }

// ---- page buttons -------------------------------------------------------------------------

void PageButtons::SetupText() {
    SetText(plusText, S::Next);
    SetText(minusText, S::Previous);
}

// With 20 sessions and a window of 7, `oldest` is -13. Index 0 offers only Previous, -7 offers
// both, and -13 only Next.
void PageButtons::SetTargets(int index, int oldest, int count, int window) {
    if (count > window) {
        if (index != oldest) {
            plusTargetAlpha = index != 0 ? 1 : 0;
            minusTargetAlpha = 1;
        } else {
            // More sessions than fit the window means the oldest page is not the latest one, so
            // there is somewhere to go forward.
            plusTargetAlpha = 1;
            minusTargetAlpha = 0;
        }
    } else {
        plusTargetAlpha = 0;
        minusTargetAlpha = 0;
    }
    // Clicks follow the new targets at once, without waiting for the fade, so a button on its way
    // out cannot be pressed again.
    SetClickable(plusButtonParentGroup, plusTargetAlpha > 0);
    SetClickable(minusButtonParentGroup, minusTargetAlpha > 0);
}

void PageButtons::Fade(float dt) {
    FadeGroup(plusButtonParentGroup, plusTargetAlpha, buttonFadeSpeed * dt);
    FadeGroup(minusButtonParentGroup, minusTargetAlpha, buttonFadeSpeed * dt);
}

void PageButtons::Click() {
    if (playSound) playSound->Play();
}

// ---- seven sessions -----------------------------------------------------------------------

int& SessionTab::sessionsIndex() { return MenuManager::State().historySessionsIndex; }

void SessionTab::ShowSessionsGraph(bool resetIndex) {
    if (resetIndex) sessionsIndex() = 0;
    // The index outlives the screen (and a change of user): keep it inside this user's history.
    const int N = Model().SessionCount();
    sessionsIndex() = std::clamp(sessionsIndex(), std::min(0, 7 - N), 0);
    if (!AppManager::UsePhoneVisuals) buttons.SetupText();
    if (lineGraphController) lineGraphController->GraphFromSessions(true, -sessionsIndex(), true, true, true, true, true);
    SetButtonTargetAlpha();
    ReportSelection& selection = ReportSelection::Of(*gameObject()->world());
    selection.context = QStringLiteral("SevenSession");
    selection.negativeIndex = -sessionsIndex();
}

void SessionTab::PlusButtonPress() {
    sessionsIndex() = std::min(sessionsIndex() + 7, 0);
    ShowSessionsGraph(false);
    buttons.Click();
}

void SessionTab::MinusButtonPress() {
    sessionsIndex() = std::max(sessionsIndex() - 7, std::min(0, 7 - Model().SessionCount()));
    ShowSessionsGraph(false);
    buttons.Click();
}

void SessionTab::SetButtonTargetAlpha() {
    const int N = Model().SessionCount();
    buttons.SetTargets(sessionsIndex(), 7 - N, N, 7);
}

void SessionTab::SetupText() {
    if (AppManager::UsePhoneVisuals) return;
    SetText(crtText, S::Spotter);
    SetText(tbtText, S::SymbolCheck);
    SetText(dssText, S::CodeBreaker);
    SetText(tmtText, S::Trails);
    SetText(moodText, S::Questionnaire);
    // One size for the whole legend: the size the longest name fits at.
    engine::Text* legend[] = {crtText, tbtText, dssText, tmtText, moodText};
    // Starts above any real font size, so the first label found sets it.
    float size = 1e9f;
    for (engine::Text* t : legend)
        if (t) {
            // Back to the full size before measuring; otherwise the smaller size from an earlier
            // language would stay as the limit.
            t->setFontSize(kLegendFontSize);
            t->setBestFit(true, 16);
            size = std::min(size, t->shownFontSize());
        }
    for (engine::Text* t : legend)
        if (t) {
            // Fitting is turned off again so that no label changes size by itself: if the longest
            // name fits at 24, all are set to 24.
            t->setBestFit(false);
            t->setFontSize(size);
        }
}

void SessionTab::Start() { SetupText(); }
void SessionTab::Update() { buttons.Fade(engine::Time::deltaTime); }

// ---- one session --------------------------------------------------------------------------

void SingleSessionTab::Awake() { RegisterMethod("ResetGraph", [this] { ResetGraph(); }); }

void SingleSessionTab::Setup() {
    sessionsIndex = 0;
    buttons.SetupText();
    // The bar names follow the language chosen since the screen was built.
    if (snapshotGraphController && snapshotGraphController->doneSetup) snapshotGraphController->SetupText();
    if (MenuManager::State().currentScreen == QLatin1String("HistoryScreen")) ShowSessionGraph();
}

void SingleSessionTab::ShowSessionGraph() {
    const int N = Model().SessionCount();
    sessionsIndex = std::clamp(sessionsIndex, std::min(0, 1 - N), 0);
    SnapshotGraphController* g = snapshotGraphController;
    if (N <= 0) {
        if (g) {
            g->pos1 = g->pos2 = g->pos3 = g->pos4 = g->pos5 = -100;
            g->isBlank = true;
            if (g->noDataDisplay) g->noDataDisplay->SetTrigger(QStringLiteral("In"));
        }
        Invoke(QStringLiteral("ResetGraph"), 0.1f);
    } else {
        if (g && g->isBlank) {
            g->ResetPositions();
            g->isBlank = false;
            if (g->noDataDisplay) g->noDataDisplay->SetTrigger(QStringLiteral("Out"));
        }
        const std::vector<SessionScores> one = Model().Sessions(N + sessionsIndex - 1, 1);
        if (g) g->ScoreGraphFromSession(one.front());
        ReportSelection& selection = ReportSelection::Of(*gameObject()->world());
        selection.context = QStringLiteral("SingleSession");
        selection.negativeIndex = -sessionsIndex;
    }
    SetButtonTargetAlpha();
}

void SingleSessionTab::ResetGraph() {
    if (snapshotGraphController) snapshotGraphController->SnapToPosition();
}

void SingleSessionTab::PlusButtonPress() {
    sessionsIndex = std::min(sessionsIndex + 1, 0);
    ShowSessionGraph();
    buttons.Click();
}

void SingleSessionTab::MinusButtonPress() {
    sessionsIndex = std::max(sessionsIndex - 1, std::min(0, 1 - Model().SessionCount()));
    ShowSessionGraph();
    buttons.Click();
}

void SingleSessionTab::SetButtonTargetAlpha() {
    const int N = Model().SessionCount();
    buttons.SetTargets(sessionsIndex, 1 - N, N, 1);
}

void SingleSessionTab::Update() { buttons.Fade(engine::Time::deltaTime); }

// ---- one task -----------------------------------------------------------------------------

std::optional<Games> AdvancedDataTab::kind() const {
    for (const KindRow& r : kTabKinds)
        if (gameObject()->name() == QLatin1String(r.name)) return r.game;
    // A tab whose name is not in the table has no kind, and its callers then leave the graph and
    // the selection alone.
    return std::nullopt;
}

void AdvancedDataTab::Setup() {
    sessionsIndex = 0;
    buttons.SetupText();
    // The count is kept for paging, so the history must be refreshed before this runs; results
    // added later do not count until the next Setup.
    if (auto k = kind()) available = Model().GameCount(*k, RetrievalId::Both);
}

void AdvancedDataTab::ShowSessionsGraph() {
    if (auto k = kind()) {
        sessionsIndex = std::clamp(sessionsIndex, std::min(0, 7 - available), 0);
        if (lineGraphController) lineGraphController->AdvancedDataGraph(*k, -sessionsIndex, RetrievalId::Both);
        ReportSelection& selection = ReportSelection::Of(*gameObject()->world());
        selection.context = QStringLiteral("IndividualGameReport");
        selection.negativeIndex = -sessionsIndex;
        selection.specificGame = *k;
    }
    SetButtonTargetAlpha();
}

void AdvancedDataTab::PlusButtonPress() {
    sessionsIndex = std::min(sessionsIndex + 7, 0);
    ShowSessionsGraph();
    buttons.Click();
}

void AdvancedDataTab::MinusButtonPress() {
    // The lower limit comes from the kept count: with 10 results one press goes from 0 to -3, not
    // -7.
    sessionsIndex = std::max(sessionsIndex - 7, std::min(0, 7 - available));
    ShowSessionsGraph();
    buttons.Click();
}

void AdvancedDataTab::SetButtonTargetAlpha() { buttons.SetTargets(sessionsIndex, 7 - available, available, 7); }

void AdvancedDataTab::Update() { buttons.Fade(engine::Time::deltaTime); }

// ---- export buttons -----------------------------------------------------------------------

void ExportButtonPlaces::Capture() {
    // The built layout is the only source of the normal places, so it is read before Place can
    // move the buttons.
    if (exportButton) defaultExportPos = QVector3D(exportButton->anchoredPosition().toPointF());
    if (exportCSVButton) defaultCSVPos = QVector3D(exportCSVButton->anchoredPosition().toPointF());
}

void ExportButtonPlaces::Place() {
    const bool arabic = CurrentLanguageRunsRightToLeft();
    if (exportButton) exportButton->setAnchoredPosition((arabic ? arabicExportPos : defaultExportPos).toVector2D());
    if (exportCSVButton) exportCSVButton->setAnchoredPosition((arabic ? arabicCSVPos : defaultCSVPos).toVector2D());
}

// ---- the history screen -------------------------------------------------------------------

void HistoryController::Awake() {
    RegisterMethod(QStringLiteral("DelayedTabChange"), [this] { DelayedTabChange(); });
    exportPlaces.Capture();
}

void HistoryController::Setup() {
    // The frame that opens the screen has the opening to draw: a smaller share of reading.
    loading_ = !LoadScoreHistory(std::min(historyFrameShareNs, kOpeningShareNs));
    setupFrame_ = OpeningFrame();
    tabChangeDue_ = false;
    Invoke(QStringLiteral("DelayedTabChange"), 0.1f);
    if (snapshotCamera) snapshotCamera->setEnabled(true);
    SetText(dash, S::MainMenu_Navigation);
    if (patientTitle) patientTitle->setText(MasterStorage::Instance().userData.patientCode.value_or(QString()));
    SetText(advancedData, S::GameData_Navigation);
    SetText(exportReport, S::ExportReport);
    SetText(exportCSVReport, S::ExportCSVReport);
    SetText(exportCSVFullReport, S::ExportCSVFullReport);
    SetText(settings, S::Settings_Navigation);
    SetText(singleTestIndex1, S::SingleTestIndex_Tab);
    SetText(singleTestIndex2, S::SingleTestIndex_Tab);
    SetText(sevenTestIndex1, S::SevenTestIndex_Tab);
    SetText(sevenTestIndex2, S::SevenTestIndex_Tab);
    SetText(notEnoughDataText, S::NotEnoughData);
    SetText(reportNoDataPopupBody, S::NotEnoughDataReport);
    SetText(reportNoDataPopupBtn, S::OK);
    for (engine::Text* t : popupSettingsTexts) SetText(t, S::Settings_Navigation);
    if (sessionTab) sessionTab->SetupText();
    if (exports.updateStrings) exports.updateStrings();
    exportPlaces.Place();
    if (!loading_) Loaded();
}

void HistoryController::Update() {
    // The frame the screen was opened in has had its share already.
    if (loading_ && engine::Time::frameCount != setupFrame_ && LoadScoreHistory(historyFrameShareNs)) {
        loading_ = false;
        Loaded();
        if (tabChangeDue_) DelayedTabChange();
    }
}

// What the screen shows of the history, once it has been read.
void HistoryController::Loaded() {
    TellOfUnreadableResults();
    if (singleSessionTab) singleSessionTab->Setup();
}

void HistoryController::End() {
    loading_ = false;
    if (snapshotCamera) snapshotCamera->setEnabled(false);
    // Leaving the screen must never be held up by the graph.
    try {
        if (sessionTab && sessionTab->lineGraphController) sessionTab->lineGraphController->ClearGraph();
    } catch (...) {
    }
}

void HistoryController::DelayedTabChange() {
    tabChangeDue_ = loading_;
    // The tab asked for (the single session after a completed one) once the history is loaded.
    if (!loading_ && tabPanelController) {
        tabPanelController->Reset(MenuManager::State().historyFirstTab);
        MenuManager::State().historyFirstTab = 0;
    }
}

void HistoryController::AllToggleChanged() {
    if (!toggleAll) return;
    // The state goes from the master switch to the series; nothing here sets the master from a
    // single switch.
    for (engine::Toggle* t : toggles)
        if (t) t->setIsOn(toggleAll->isOn());
}

void HistoryController::PopupSettingsButtonOnClick() { ShowSettingsReportTab(); }

// ---- the game-data screen -----------------------------------------------------------------

void AdvancedDataController::Awake() {
    RegisterMethod(QStringLiteral("DelayedTabChange"), [this] { DelayedTabChange(); });
    exportPlaces.Capture();
}

void AdvancedDataController::Setup() {
    // The frame that opens the screen has the opening to draw: a smaller share of reading.
    loading_ = !LoadScoreHistory(std::min(historyFrameShareNs, kOpeningShareNs));
    setupFrame_ = OpeningFrame();
    tabChangeDue_ = false;
    Invoke(QStringLiteral("DelayedTabChange"), 0.1f);
    SetupText();
    exportPlaces.Place();
    if (!loading_) Loaded();
}

void AdvancedDataController::Update() {
    // The frame the screen was opened in has had its share already.
    if (loading_ && engine::Time::frameCount != setupFrame_ && LoadScoreHistory(historyFrameShareNs)) {
        loading_ = false;
        Loaded();
        if (tabChangeDue_) DelayedTabChange();
    }
}

void AdvancedDataController::Loaded() {
    TellOfUnreadableResults();
    for (AdvancedDataTab* t : advancedDataTabs)
        if (t) t->Setup();
}

void AdvancedDataController::End() {
    loading_ = false;
}

void AdvancedDataController::SetupText() {
    SetText(crtLabel1, S::Spotter);
    SetText(crtLabel2, S::Spotter);
    SetText(tbtLabel1, S::SymbolCheck);
    SetText(tbtLabel2, S::SymbolCheck);
    SetText(dssLabel1, S::CodeBreaker);
    SetText(dssLabel2, S::CodeBreaker);
    SetText(tmtLabel1, S::Trails);
    SetText(tmtLabel2, S::Trails);
    SetText(questionLabel1, S::Questionnaire);
    SetText(questionLabel2, S::Questionnaire);
    SetText(exportReport, S::ExportReport);
    SetText(exportCSVReport, S::ExportCSVReport);
    SetText(exportCSVFullReport, S::ExportCSVFullReport);
    SetText(settings, S::Settings_Navigation);
    SetText(mainMenu, S::MainMenu_Navigation);
    SetText(testData, S::GameData_Navigation);
    SetText(reportNoDataPopupBody, S::NotEnoughDataReport);
    SetText(reportNoDataPopupBtn, S::OK);
    for (engine::Text* t : popupSettingsTexts) SetText(t, S::Settings_Navigation);
    for (engine::Text* t : popupTitleTexts) SetText(t, S::NotEnoughData);
}

void AdvancedDataController::DelayedTabChange() {
    tabChangeDue_ = loading_;
    if (!loading_ && tabPanelController) tabPanelController->Reset(0);
}

void AdvancedDataController::PopupSettingsButtonOnClick() { ShowSettingsReportTab(); }

}  // namespace veska
