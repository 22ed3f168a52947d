#pragma once
// The base of the four timed tasks: the intro hand-shake with the pieces' usher animations, the
// playing phase, the outro, then hand-over of the result. Subclasses supply stimuli, scoring and
// the record.
#include <QPointF>
#include <QVector3D>
#include <functional>
#include <map>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "task_framework/sequences/game_layout_select.h"
#include "storage/game_types.h"
#include "task_framework/performance.h"

namespace veska {

class VESKAGame : public engine::Behaviour {
public:
    enum class GameStates : std::int32_t { INTRO = 0, PLAYING = 1, OUTRO = 2, IDLE = 3 };
    enum class TrialStates : std::int32_t { NONE = 0, WAITING_TO_START_TIMER = 1, WAITING_FOR_DISPLAY_TIMER = 2, SHOWING = 3 };
    enum class InputType : std::int32_t { MOUSE = 0, TOUCH = 1, KEY = 2, NONE = 3 };
    struct InputKeys {
        static constexpr int KEY1 = Qt::Key_A, KEY2 = Qt::Key_S, KEY3 = Qt::Key_D, KEY4 = Qt::Key_F,
                             KEY5 = Qt::Key_G, KEY6 = Qt::Key_H;
    };

    // -- wiring (set by the scene) --
    engine::Camera* refCamera = nullptr;
    // The phone layout's larger buttons and keys (the scene's registration chooses).
    bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout;
    int LAYER_USHER = 1;
    static constexpr float INPUT_DELAY = 0.05f;
    engine::AudioSource* audioSource = nullptr;
    engine::AudioSource* audioSourceStart = nullptr;
    std::vector<engine::AudioClipPtr> audioCorrect;
    engine::AudioClipPtr audioIncorrect, audioIntro, audioOutro, audioStart;
    int audioCorrectIndex = 0;
    int audioIncorrectIndex = 0;

    // -- state --
    GameStates gameState = GameStates::IDLE;
    TrialStates trialState = TrialStates::NONE;
    std::function<void()> stateUpdater;
    bool isGameOver = false;
    bool isIntroTweenDone = false;
    double timeStartedGame = 0;
    double currentTrialStartedTimer = 0;
    double lastInputTime = -1000;
    std::vector<engine::Animator*> introOutroAnimators;
    std::map<int, QString> keyIndex;
    PerformanceData fpsdata;
    PerformanceTracker* fpsCounter = nullptr;

    // -- slots, in order --
    void Awake() override;   // creation step
    void Start() override;   // first-frame step
    virtual void StartIntro();
    virtual void StartIntroStepped();
    virtual engine::Routine StartIntro_Enumerator(float interval);
    virtual engine::Routine StartOutro_Enumerator(float interval);
    virtual void StartOutro();
    virtual void StartGame();
    void Update() override;  // runs stateUpdater
    virtual void Update_Intro();
    virtual void Update_Outro();
    virtual void Update_Playing();
    virtual void PlaySound_Correct();
    virtual void PlaySound_Incorrect();
    virtual void PlaySound_Intro();
    virtual void PlaySound_Outro();
    virtual void PlaySound_Start(float delay);
    virtual void GameOver();
    static InputTypes ConvertInputType(InputType type);
    virtual void CheckInput();
    virtual void GameExit() = 0;

    static std::vector<QVector3D> GetDistributedPositions(QVector3D anchor, float spacing, int count);

    // The task clock: this frame's start on the monotonic clock (seconds, double precision,
    // never capped), the time base of input stamps and presentation times.
    static double Now();
    // Whole milliseconds between two task-clock times, halves to the even neighbour, as the
    // records store latencies and intervals.
    static std::int32_t MillisecondsBetween(double from, double to);

    // A stimulus onset: the moment the first frame showing it reached the display. Until that
    // frame has been presented it holds the frame's own start.
    struct Onset {
        std::int64_t frame = -1;
        double time = 0;
        bool presented = false;
        void Shown();          // the stimulus appears in this frame
        bool Resolve();        // takes the presentation time once the frame is on screen
    };

protected:
    // The tasks' classification: a touch beginning (any finger), else the pointer pressed, else
    // any key. Where a pointer is involved, `screen` receives its position; `at` receives when
    // the input's event arrived.
    InputType ClassifyInput(QPointF* screen, double* at = nullptr) const;
    // The debounce: false (and nothing recorded) when this input, arrived at `at`, follows the
    // last accepted one by less than INPUT_DELAY; otherwise accepts it and records the frame as
    // critical.
    bool AcceptInput(double at);
    // Records this frame's true duration as a critical moment.
    void AddCriticalMoment();
    // A stall while a trial is open counts as a critical moment too (once per frame), so the
    // result shows it was taken on a struggling device.
    void NoteStall(bool trialOpen);
    // Ray from the pointer through `refCamera` against the colliders.
    engine::RaycastHit RaycastPointer(QPointF screen) const;

    int exitCalls_ = 0;
    std::int64_t lastCriticalFrame_ = -1;
};

}  // namespace veska
