#pragma once
// "WebInterGameScene": the scene between the parts of a web or partner-study session. Five tiles,
// one per part; each visit animates the tile of the part that comes next and then opens it. After
// the last part it shows what was measured and whether each part reached the web backend, with an
// end button that retries what the backend refused, bounded in time.
#include <QDateTime>
#include <QEasingCurve>
#include <QString>
#include <array>

#include "engine/object.h"
#include "engine/routine.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace veska {

class MenuScreenAnimController;

class InterGameScene : public engine::Behaviour {
public:
    // -- kept across scene loads for the whole session, in the run's WebFlowContext --
    // Visits so far: 0 … 4 before the five parts, 5 after the last.
    static int& Stage();
    // Why part 1 … 5 was refused (empty while accepted or unknown), in English like the scene.
    static QString& CauseOf(int part);

    // -- settings --
    QEasingCurve::Type easeType = QEasingCurve::OutQuad;
    float scaleDuration = 1.5f;
    float introWaitDuration = 1.0f;
    float outroWaitDuration = 1.0f;
    static inline const QString dataSent = QStringLiteral("Submission\ncomplete");
    static inline const QString dataSendFailed = QStringLiteral("Submission\nfailed");
    qint64 timeLimitMs = 20000;
    QDateTime timeoutTime;
    bool resending = false;

    // -- wired --
    MenuScreenAnimController* screen = nullptr;
    engine::GameObject *q = nullptr, *c = nullptr, *n = nullptr, *d = nullptr, *t = nullptr;
    engine::Text *qText = nullptr, *cText = nullptr, *nText = nullptr, *dText = nullptr, *tText = nullptr;
    // Each tile's outcome line (the part's outcome string once known).
    engine::Text *qOutcome = nullptr, *cOutcome = nullptr, *nOutcome = nullptr, *dOutcome = nullptr, *tOutcome = nullptr;
    engine::Text* submissionEnd = nullptr;
    engine::Text* endButtonText = nullptr;
    engine::Image* border = nullptr;
    engine::GameObject* endButton = nullptr;
    engine::GameObject* gameInfoPanel = nullptr;
    engine::GameObject* resendingIndicator = nullptr;

    // A fresh session: no visits, no outcomes.
    static void ResetSession();
    // The live scene object, or null.
    static InterGameScene* Current();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Animate();
    void NextScene();
    // The end button: the outro once every part is accepted, else a retry.
    void End();
    static bool DataSentOK();
    void SetText();

    // Outcomes of the web submissions (they may arrive while another scene is loaded).
    static void QSuccess();
    static void QFail();
    static void CSuccess();
    static void CFail();
    static void NSuccess();
    static void NFail();
    static void DSuccess();
    static void DFail();
    static void TSuccess();
    static void TFail();
    // Part 1 … 5 (questionnaire … Trails).
    static QString& OutcomeOf(int part);
    static void Outcome(int part, bool accepted);
    // Parts whose outcome is known and is not dataSent.
    static int RefusedCount();

    // Starts a retry: indicator on, end button away, the retry and its monitor running.
    void StartRetry();
    engine::Routine RetrySubmission();
    engine::Routine RetrySubmissionMonitor();

private:
    engine::GameObject* TileOf(int s) const;
    void ShowOutcomes();
    int retryHandle_ = 0;
    float spin_ = 0;
};

}  // namespace veska
