#pragma once
// Spotter: an arrow appears on the left or the right after a random wait; the participant presses
// the button on the side it points to. 40 trials or 120 seconds, whichever ends first.
#include <memory>

#include "storage/crt_storage.h"
#include "tasks/framework/sequences/crt_sequence.h"
#include "tasks/framework/veska_game.h"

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
    void RecordTrialEnd(ErrorId error, CRTTestArrowDirection direction, InputTypes input);
    void ChoiceWasRight(CRTTestArrowDirection direction, InputTypes input);
    void ChoiceWasWrong(CRTTestArrowDirection direction, InputTypes input);
    void ChoiceWasPremature(CRTTestArrowDirection direction, InputTypes input);
    void ChoiceTimeOver();
    static CRTTestArrowDirection ConvertStimulusType(CRTTrialTypes type);
    static CRTTestArrowDirection ConvertImperativeSignalPositionType(CRTTrialSides side);

    // Fixed seed for replays and tests (0: a fresh one per game).
    std::int32_t seed = 0;
    bool seeded = false;

private:
    float tStart_ = 0;
    bool trialOpen_ = false;
    bool fixedStepChanged_ = false;
    void restoreFixedStep();
};

// Registers the scene "CRT".
void RegisterSpotterScene();

}  // namespace veska
