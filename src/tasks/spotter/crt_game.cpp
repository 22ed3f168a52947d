#include "tasks/spotter/crt_game.h"

#include <cmath>

#include "app/app_manager.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/world.h"
#include "storage/date_time.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/sequences/game_layout_select.h"

namespace veska {

void CRTGame::Start() {
    VESKAGame::Start();
    // Layout: the phone buttons stand in for the standard ones on phone layout.
    if (phoneLayout) {
        if (buttonLeft) buttonLeft->SetActive(false);
        if (buttonRight) buttonRight->SetActive(false);
        std::swap(buttonLeft, buttonLeftAlt);
        std::swap(buttonRight, buttonRightAlt);
    } else {
        if (buttonLeftAlt) buttonLeftAlt->SetActive(false);
        if (buttonRightAlt) buttonRightAlt->SetActive(false);
    }
    sequence = seeded ? std::make_unique<CRTSequence>(seed) : std::make_unique<CRTSequence>();
    GetScreenData();
    AlignChildren();
    HideStimulus();
    prevFixedTimeStep = engine::Time::fixedDeltaTime;
    engine::Time::fixedDeltaTime = CRTSequence::FIXED_TIMESTEP;
    fixedStepChanged_ = true;
    introOutroAnimators.clear();
    for (engine::GameObject* g : {buttonLeft, buttonRight, dividerLine})
        if (g)
            if (auto* a = g->GetComponent<engine::Animator>()) introOutroAnimators.push_back(a);
    PlaySound_Intro();
    StartIntro();
}

// Reached from both GameOver and OnDestroy. The flag makes the second call do nothing, so it
// cannot overwrite a step that was set in between, and a game destroyed before Start changed the
// step writes nothing.
void CRTGame::restoreFixedStep() {
    if (!fixedStepChanged_) return;
    engine::Time::fixedDeltaTime = prevFixedTimeStep;
    fixedStepChanged_ = false;
}

// Leaving the scene any way (quit, a new scene) gives the engine its own step back.
void CRTGame::OnDestroy() { restoreFixedStep(); }

void CRTGame::StartIntro() { VESKAGame::StartIntro(); }

void CRTGame::GetScreenData() {
    engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
    const float R = cam ? float(cam->ScreenToWorldPoint(QPointF(engine::Screen::width, 0)).x()) : 8.89f;
    const float m = phoneLayout ? buttonDistanceFromMarginAlt : buttonDistanceFromMargin;
    xButtonLeft = m - R;
    xButtonRight = R - m;
    posTrialLeft = QVector3D(-trialDistanceFromCenter, 0, 0);
    posTrialRight = QVector3D(trialDistanceFromCenter, 0, 0);
}

void CRTGame::AlignChildren() {
    if (pointingLeft) pointingLeft->setLocalPosition(posTrialLeft);
    if (pointingRight) pointingRight->setLocalPosition(posTrialRight);
    // The left button's height is used for both, which keeps the pair level.
    const float y = buttonLeft ? buttonLeft->localPosition().y() : 0;
    const float z = gameObject()->position().z();
    if (buttonLeft) buttonLeft->setLocalPosition(xButtonLeft, y, z);
    if (buttonRight) buttonRight->setLocalPosition(xButtonRight, y, z);
}

void CRTGame::HideStimulus() {
    if (pointingLeft) pointingLeft->SetActive(false);
    if (pointingRight) pointingRight->SetActive(false);
}

void CRTGame::StartGame() {
    gameState = GameStates::PLAYING;
    // The 120 s limit counts from here, so the intro does not use up playing time.
    timeStartedGame = Now();
    fpsdata = PerformanceData();
    stateUpdater = [this] { Update_Playing(); };
    PlaySound_Start(0);
    metrics->TimeStarted = DateTime::Now();
    MoveToNext();
}

// The only step from one trial to the next. The index starts at -1, so the first call selects
// trial 0. Clearing trialOpen_ and the storage pointer marks the gap between trials; the next
// record is added only when RecordTrialStart runs, so ending the game here leaves no empty trial
// behind.
void CRTGame::MoveToNext() {
    HideStimulus();
    currentTrialIndex += 1;
    trialOpen_ = false;
    currentTrialStorage = nullptr;
    // Checked before GetIndex, so the sequence is not asked for an index at or beyond MAX_TRIALS.
    if (currentTrialIndex >= CRTSequence::MAX_TRIALS || isGameOver) {
        GameOver();
        return;
    }
    currentTrial = sequence->GetIndex(currentTrialIndex);
    trialState = TrialStates::WAITING_TO_START_TIMER;
}

void CRTGame::Update_Playing() {
    if (isGameOver || gameState != GameStates::PLAYING) return;
    // Comes before the timer and input steps because both compare times with the arrow's onset.
    onset_.Resolve();
    NoteStall(trialOpen_);
    Update_Timer();
    // The timer step may just have ended the game; without this second check the same update would
    // still take input.
    if (isGameOver || gameState != GameStates::PLAYING) return;
    fpsdata.AddFrameUpdate(engine::Time::deltaTime);
    if (fpsCounter) fpsCounter->LogUpdate(fpsdata);
    CheckInput();
}

void CRTGame::Update_Timer() {
    const double now = Now();
    if (now >= timeStartedGame + GAME_TIME_LIMIT) {
        // Set before the trial is closed, because MoveToNext reads it to end the game instead of
        // preparing another trial.
        isGameOver = true;
        if (trialOpen_) ChoiceTimeOver();  // closes the open trial, then MoveToNext ends the game
        else GameOver();                   // between trials: the last closed trial stays as it was
        return;
    }
    switch (trialState) {
        case TrialStates::WAITING_TO_START_TIMER:
            RecordTrialStart();
            // Zero point for the wait: with a delay of 1.5 s the arrow is shown on the first
            // update at or after tStart_ + 1.5.
            tStart_ = now;
            trialState = TrialStates::WAITING_FOR_DISPLAY_TIMER;
            break;
        case TrialStates::WAITING_FOR_DISPLAY_TIMER:
            if (now >= tStart_ + currentTrial.delayBeforeDisplay) {
                AddCriticalMoment();
                ShowStimulus_Display();
                trialState = TrialStates::SHOWING;
            }
            break;
        case TrialStates::SHOWING: {
            // Counted from the arrow's onset rather than from the trial's start, so the length of
            // the wait does not shorten the response window.
            const double deadline = OnsetTime() + TRIAL_DISPLAY_TIME;
            if (now < deadline) break;
            // A press that arrived before the window closed is an answer, even though this
            // frame only now takes it.
            double at = now;
            // Only looks at the press; CheckInput handles it later in the same update. With a
            // deadline of 12.00 and an update at 12.01, a press that arrived at 11.99 keeps the
            // trial open, while one from 12.005 lets it time out.
            if (ClassifyInput(nullptr, &at) != InputType::NONE && at < deadline) break;
            ChoiceTimeOver();
            break;
        }
        default: break;
    }
}

void CRTGame::RecordTrialStart() {
    metrics->Trials.emplace_back();
    // Points into metrics->Trials, so it is taken again after each append and dropped by
    // MoveToNext once the trial is closed.
    currentTrialStorage = &metrics->Trials.back();
    currentTrialStorage->ImperativeSignalPosition = CRTTestArrowDirection::None;
    currentTrialStorage->TrialNumber = currentTrialIndex + 1;
    currentTrialStorage->ImperativeSignal = ConvertStimulusType(currentTrial.type);
    currentTrialStorage->ImperativeSignalPosition = ConvertImperativeSignalPositionType(currentTrial.side);
    trialOpen_ = true;
    // Clears the previous trial's onset; otherwise OnsetTime would keep returning the old time
    // instead of the moment this arrow is due.
    onset_ = Onset();
}

void CRTGame::ShowStimulus_Display() {
    // The type picks which arrow is shown and the side picks where. A right-pointing arrow may
    // therefore stand on the left at x = -3.6, and the correct answer is still right.
    engine::GameObject* arrow = currentTrial.type == CRTTrialTypes::POINTING_RIGHT ? pointingRight : pointingLeft;
    HideStimulus();
    if (!arrow) return;
    arrow->setLocalPosition(currentTrial.side == CRTTrialSides::RIGHT ? posTrialRight : posTrialLeft);
    arrow->SetActive(true);
    onset_.Shown();
}

void CRTGame::CheckInput() {
    QPointF pointer;
    // Starts as the current time; ClassifyInput is given its address so that the press's arrival
    // time can replace it.
    double at = Now();
    const InputType type = ClassifyInput(&pointer, &at);
    if (type == InputType::NONE) return;
    if (!AcceptInput(at)) return;  // debounce; an accepted input is a critical moment
    CRTTestArrowDirection chosen = CRTTestArrowDirection::None;
    engine::GameObject* button = nullptr;
    if (type == InputType::KEY) {
        if (engine::Input::GetKeyDown(Qt::Key_Left)) {
            chosen = CRTTestArrowDirection::Left;
            button = buttonLeft;
        } else if (engine::Input::GetKeyDown(Qt::Key_Right)) {
            chosen = CRTTestArrowDirection::Right;
            button = buttonRight;
        }
    } else {
        engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
        const QPointF world = cam ? cam->ScreenToWorldPoint(pointer) : QPointF();
        // A button counts as hit only while it is active in the hierarchy and its collider is
        // enabled, so a hidden one cannot take a press.
        auto hits = [&](engine::GameObject* b) {
            if (!b || !b->activeInHierarchy()) return false;
            auto* c = b->GetComponent<engine::Collider2D>();
            return c && c->enabled && c->ContainsWorld(world);
        };
        if (hits(buttonLeft)) {
            chosen = CRTTestArrowDirection::Left;
            button = buttonLeft;
        } else if (hits(buttonRight)) {
            chosen = CRTTestArrowDirection::Right;
            button = buttonRight;
        }
    }
    // Another key or a press outside both buttons is not a response: nothing is recorded and the
    // trial stays open.
    if (chosen == CRTTestArrowDirection::None) return;
    if (auto* a = button->GetComponent<engine::Animator>()) a->SetTrigger(AnimatorHashes::HIGHLIGHT);

    const InputTypes input = ConvertInputType(type);
    switch (trialState) {
        case TrialStates::SHOWING:
            // A press before the arrow reached the screen, or within the anticipation window
            // after, is premature.
            if (!onset_.presented || at <= onset_.time + TRIAL_ANTICIPATION_TIME)
                ChoiceWasPremature(chosen, input, at);
            else if (chosen == ConvertStimulusType(currentTrial.type))
                ChoiceWasRight(chosen, input, at);
            else
                ChoiceWasWrong(chosen, input, at);
            break;
        case TrialStates::WAITING_FOR_DISPLAY_TIMER:
            ChoiceWasPremature(chosen, input, at);
            break;
        case TrialStates::WAITING_TO_START_TIMER:
            // The previous trial timed out this very frame: the press belongs to the next one.
            RecordTrialStart();
            tStart_ = Now();
            trialState = TrialStates::NONE;
            ChoiceWasPremature(chosen, input, at);
            break;
        default:
            ChoiceWasWrong(chosen, input, at);
            break;
    }
}

void CRTGame::RecordTrialEnd(ErrorId error, CRTTestArrowDirection direction, InputTypes input, double at) {
    if (!currentTrialStorage) return;
    currentTrialStorage->Response = direction;
    // This is the planned wait from the sequence, not a measured one: a delay of 1.5 s is stored
    // as 1500.
    currentTrialStorage->InterStimulusIntervalFromPreviousToThisInMilisecs = MillisecondsBetween(0, currentTrial.delayBeforeDisplay);
    // From the arrow's onset on screen, less the anticipation window.
    currentTrialStorage->LatencyInMilisecs = MillisecondsBetween(OnsetTime() + double(TRIAL_ANTICIPATION_TIME), at);
    currentTrialStorage->inputType = input;
    currentTrialStorage->ErrorType = error;
}

// Like the other outcome methods, it must record before MoveToNext, which clears the pointer
// RecordTrialEnd writes through.
void CRTGame::ChoiceWasRight(CRTTestArrowDirection d, InputTypes input, double at) {
    PlaySound_Correct();
    RecordTrialEnd(ErrorId::None, d, input, at);
    MoveToNext();
}

void CRTGame::ChoiceWasWrong(CRTTestArrowDirection d, InputTypes input, double at) {
    PlaySound_Incorrect();
    RecordTrialEnd(ErrorId::WrongButtonPress, d, input, at);
    MoveToNext();
}

void CRTGame::ChoiceWasPremature(CRTTestArrowDirection d, InputTypes input, double at) {
    PlaySound_Incorrect();
    RecordTrialEnd(ErrorId::Anticipation, d, input, at);
    MoveToNext();
}

// Serves both the expired response window and the game's time limit, so a trial cut off by the
// limit is also stored as a Timeout with no direction.
void CRTGame::ChoiceTimeOver() {
    PlaySound_Incorrect();
    RecordTrialEnd(ErrorId::Timeout, CRTTestArrowDirection::None, InputTypes::None, Now());
    MoveToNext();
}

void CRTGame::GameOver() {
    if (gameState == GameStates::OUTRO || gameState == GameStates::IDLE) return;  // ends once
    HideStimulus();
    metrics->TimeCompleted = DateTime::Now();
    // Both ratings cover play alone: fpsdata is reset in StartGame, and Update_Playing adds no
    // frames once the game is over.
    metrics->environmentalPerformanceRatingAverage = fpsdata.RatingAverage();
    metrics->environmentalPerformanceRatingCritical = fpsdata.RatingCritical();
    restoreFixedStep();
    isGameOver = true;
    StartOutro();
    PlaySound_Outro();
}

// Results leave the game here and not in GameOver, which only completes them before the outro.
void CRTGame::GameExit() {
    AppManager::GamePerformanceData(fpsdata);
    if (AppManager* app = AppManager::Ensure()) app->GameOver(metrics);
}

// Gives the arrow's direction in the same terms as a response, so it serves both the stored signal
// and the comparison in CheckInput.
CRTTestArrowDirection CRTGame::ConvertStimulusType(CRTTrialTypes t) {
    switch (t) {
        case CRTTrialTypes::POINTING_LEFT: return CRTTestArrowDirection::Left;
        case CRTTrialTypes::POINTING_RIGHT: return CRTTestArrowDirection::Right;
    }
    return CRTTestArrowDirection::None;
}

// Describes where the arrow stood, which is recorded but plays no part in judging the answer.
CRTTestArrowDirection CRTGame::ConvertImperativeSignalPositionType(CRTTrialSides s) {
    switch (s) {
        case CRTTrialSides::LEFT: return CRTTestArrowDirection::Left;
        case CRTTrialSides::RIGHT: return CRTTestArrowDirection::Right;
    }
    return CRTTestArrowDirection::None;
}

}  // namespace veska
