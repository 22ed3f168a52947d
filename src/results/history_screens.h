#pragma once
// The history screen ("HistoryScreen": the last seven sessions as a line graph, and one session
// at a time as bars) and the game-data screen ("AdvancedDataScreen": the last seven results of
// each task, session and free play together). Every tab pages with Previous and Next buttons that
// fade in and out, and every draw tells the exports which window is on screen.
#include <cstdint>
#include <QString>
#include <QVector3D>
#include <optional>
#include <vector>

#include "app/localisation/strings.h"
#include "engine/object.h"
#include "results/history_exports.h"
#include "storage/game_types.h"

namespace engine {
class CanvasGroup;
class Camera;
class Text;
class Toggle;
}  // namespace engine

namespace veska {

// Tells the user, once for each such file, that stored results were left out of what is shown
// because they could not be read; everything else stays usable.
void TellOfUnreadableResults();

class LineGraphController;
class PlaySound;
class ScoreHistory;
class SnapshotGraphController;
class TabbedPanelController;

// The Previous/Next pair of a tab and its fading.
struct PageButtons {
    engine::CanvasGroup* plusButtonParentGroup = nullptr;   // Next
    engine::CanvasGroup* minusButtonParentGroup = nullptr;  // Previous
    engine::Text* plusText = nullptr;
    engine::Text* minusText = nullptr;
    float buttonFadeSpeed = 5;
    float plusTargetAlpha = 0, minusTargetAlpha = 0;
    PlaySound* playSound = nullptr;

    void SetupText();
    // Window paging: `index` 0 is the newest window, `oldest` the oldest one; with `count` at or
    // below `window` there is nothing to page.
    void SetTargets(int index, int oldest, int count, int window);
    void Fade(float dt);
    void Click();
};

class SessionTab : public engine::Behaviour {
public:
    LineGraphController* lineGraphController = nullptr;
    // 0 for the newest seven sessions, −7, −14, … for older ones; kept while the app runs (the
    // menu state's).
    static int& sessionsIndex();
    PageButtons buttons;
    engine::Text *crtText = nullptr, *tbtText = nullptr, *dssText = nullptr, *tmtText = nullptr, *moodText = nullptr;

    void ShowSessionsGraph(bool resetIndex);
    void PlusButtonPress();
    void MinusButtonPress();
    void SetButtonTargetAlpha();
    void SetupText();

    void Start() override;
    void Update() override;
};

class SingleSessionTab : public engine::Behaviour {
public:
    SnapshotGraphController* snapshotGraphController = nullptr;
    int sessionsIndex = 0;  // 0 for the newest session, −1, −2, … for older ones
    PageButtons buttons;

    void Setup();
    void ShowSessionGraph();
    void ResetGraph();
    void PlusButtonPress();
    void MinusButtonPress();
    void SetButtonTargetAlpha();

    void Awake() override;
    void Update() override;
};

class AdvancedDataTab : public engine::Behaviour {
public:
    LineGraphController* lineGraphController = nullptr;
    int sessionsIndex = 0;
    int available = 0;
    PageButtons buttons;

    // The tab's kind from its object name ("CRT", "TBT", "DSS", "TMT", "Questionnaire").
    std::optional<Games> kind() const;

    void Setup();
    void ShowSessionsGraph();
    void PlusButtonPress();
    void MinusButtonPress();
    void SetButtonTargetAlpha();

    void Update() override;
};

// Where the export buttons stand, and where they stand in Arabic.
struct ExportButtonPlaces {
    engine::GameObject* exportButton = nullptr;
    engine::GameObject* exportCSVButton = nullptr;
    QVector3D arabicExportPos, arabicCSVPos;
    QVector3D defaultExportPos, defaultCSVPos;
    void Capture();
    void Place();
};

// What a frame may spend on reading the history, so the screen keeps moving meanwhile.
inline constexpr std::int64_t kHistoryFrameShareNs = 5'000'000;

class HistoryController : public engine::Behaviour {
public:
    // What a frame of this screen may spend reading the history (nanoseconds).
    std::int64_t historyFrameShareNs = kHistoryFrameShareNs;
    engine::Toggle* toggleAll = nullptr;
    std::vector<engine::Toggle*> toggles;
    engine::Text* patientTitle = nullptr;  // the full patient code
    engine::Text *dash = nullptr, *advancedData = nullptr, *exportReport = nullptr, *exportCSVReport = nullptr,
                 *exportCSVFullReport = nullptr, *settings = nullptr, *singleTestIndex1 = nullptr, *singleTestIndex2 = nullptr,
                 *sevenTestIndex1 = nullptr, *sevenTestIndex2 = nullptr, *notEnoughDataText = nullptr,
                 *reportNoDataPopupBody = nullptr, *reportNoDataPopupBtn = nullptr;
    SingleSessionTab* singleSessionTab = nullptr;
    SessionTab* sessionTab = nullptr;
    TabbedPanelController* tabPanelController = nullptr;
    engine::Camera* snapshotCamera = nullptr;
    ExportButtonPlaces exportPlaces;
    HistoryExports exports;
    // The exports' popups: their way to the settings, and their title.
    std::vector<engine::Text*> popupSettingsTexts;

    void Awake() override;
    void Update() override;
    void Setup();
    void End();
    void DelayedTabChange();
    void AllToggleChanged();
    static void PopupSettingsButtonOnClick();
    // The history is still being read (a frame's share at a time); the graphs wait.
    bool loading() const { return loading_; }

private:
    void Loaded();
    bool loading_ = false, tabChangeDue_ = false;
    std::int64_t setupFrame_ = -1;
};

class AdvancedDataController : public engine::Behaviour {
public:
    // What a frame of this screen may spend reading the history (nanoseconds).
    std::int64_t historyFrameShareNs = kHistoryFrameShareNs;
    TabbedPanelController* tabPanelController = nullptr;
    std::vector<AdvancedDataTab*> advancedDataTabs;
    engine::Text *crtLabel1 = nullptr, *crtLabel2 = nullptr, *tbtLabel1 = nullptr, *tbtLabel2 = nullptr, *dssLabel1 = nullptr,
                 *dssLabel2 = nullptr, *tmtLabel1 = nullptr, *tmtLabel2 = nullptr, *questionLabel1 = nullptr,
                 *questionLabel2 = nullptr, *exportReport = nullptr, *exportCSVReport = nullptr, *exportCSVFullReport = nullptr,
                 *settings = nullptr, *mainMenu = nullptr, *testData = nullptr, *reportNoDataPopupBody = nullptr,
                 *reportNoDataPopupBtn = nullptr;
    ExportButtonPlaces exportPlaces;
    HistoryExports exports;
    std::vector<engine::Text*> popupSettingsTexts;
    std::vector<engine::Text*> popupTitleTexts;

    void Awake() override;
    void Update() override;
    void Setup();
    void End();
    void SetupText();
    void DelayedTabChange();
    static void PopupSettingsButtonOnClick();
    bool loading() const { return loading_; }

private:
    void Loaded();
    bool loading_ = false, tabChangeDue_ = false;
    std::int64_t setupFrame_ = -1;
};

// Brings the shared score model in step with the selected user's stored results.
void RefreshScoreHistory();
// The same within one frame's share of time (nanoseconds): false while part of the history is
// still to be read (the graph views wait meanwhile; call again next frame).
bool LoadScoreHistory(std::int64_t frameShareNs);
// At most this much of a screen's share in the frame that opens it (it has the opening to draw).
constexpr std::int64_t kOpeningShareNs = 1'000'000;

}  // namespace veska
