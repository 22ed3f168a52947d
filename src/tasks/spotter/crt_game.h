#pragma once
// Spotter: an arrow appears on the left or the right after a random wait; the participant presses
// the button on the side it points to. 40 trials or 120 seconds, whichever ends first.
#include <memory>

#include "storage/crt_storage.h"
#include "task_framework/sequences/crt_sequence.h"
#include "task_framework/veska_game.h"

namespace veska {

class CRTGame : public VESKAGame {
public:
    // -- scene-set --
    engine::GameObject* buttonLeft = nullptr;
    engine::GameObject* buttonRight = nullptr;
    engine::GameObject* buttonLeftAlt = nullptr;
    engine::GameObject* buttonRightAlt = nullptr;
    engine::GameObject* pointingLeft = nullptr;
    engine::GameObject* pointingRight = nullptr;
    engine::GameObject* dividerLine = nullptr;
    float trialDistanceFromCenter = 3.6f;
    float buttonDistanceFromMargin = 1.7f;
    float buttonDistanceFromMarginAlt = 2.0f;

    // -- working --
    CRTTrial currentTrial;
    int currentTrialIndex = -1;
    float xButtonLeft = 0, xButtonRight = 0;
    QVector3D posTrialLeft, posTrialRight;
    std::unique_ptr<CRTSequence> sequence;
    float prevFixedTimeStep = 0.02f;
    std::shared_ptr<CRTStorage> metrics = std::make_shared<CRTStorage>();
    CRTTrialStorage* currentTrialStorage = nullptr;

    static constexpr float TRIAL_DISPLAY_TIME = 2.0f;
    static constexpr float TRIAL_ANTICIPATION_TIME = 0.1f;
    static constexpr int LAYER_USHER_BUTTONS = 1;
    static constexpr float GAME_TIME_LIMIT = 120.0f;

    void Start() override;
    void OnDestroy() override;
    void StartIntro() override;
    void StartGame() override;
    void Update_Playing() override;
    void CheckInput() override;
    void GameOver() override;
    void GameExit() override;

    void GetScreenData();
    void AlignChildren();
    void HideStimulus();
    void ShowStimulus_Display();
    void Update_Timer();
    void MoveToNext();
    void RecordTrialStart();
    // `at` is the response time: the press's arrival, or the frame's time for a time-out.
    void RecordTrialEnd(ErrorId error, CRTTestArrowDirection direction, InputTypes input, double at);
    void ChoiceWasRight(CRTTestArrowDirection direction, InputTypes input, double at);
    void ChoiceWasWrong(CRTTestArrowDirection direction, InputTypes input, double at);
    void ChoiceWasPremature(CRTTestArrowDirection direction, InputTypes input, double at);
    void ChoiceTimeOver();
    static CRTTestArrowDirection ConvertStimulusType(CRTTrialTypes type);
    static CRTTestArrowDirection ConvertImperativeSignalPositionType(CRTTrialSides side);

    // Fixed seed for replays and tests (0: a fresh one per game).
    std::int32_t seed = 0;
    bool seeded = false;

private:
    double tStart_ = 0;
    Onset onset_;  // the arrow's appearance on screen
    // The arrow's onset: when it reached the screen, else (not shown yet) when it is due.
    double OnsetTime() const { return onset_.frame >= 0 ? onset_.time : tStart_ + currentTrial.delayBeforeDisplay; }
    bool trialOpen_ = false;
    bool fixedStepChanged_ = false;
    void restoreFixedStep();
};

// Registers the scene "CRT".
void RegisterSpotterScene(bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout);

}  // namespace veska
