#pragma once
// Symbol Check: a one-back recognition task. A strip of 70 symbol discs slides right to left, one
// disc per step, into the answer area; the player presses the button with the disc's symbol.
// Probes 0..5 are practice (visible, nothing stored); from probe 6 the disc is covered when it
// arrives, so the answer comes from memory of the symbol seen on its way in. Each step allows
// 2 s; the game is 40 scored steps or 120 s from probe 6, whichever comes first.
#include <QString>
#include <QVector3D>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "storage/nback_storage.h"
#include "task_framework/sequences/tbt_sequence.h"
#include "task_framework/veska_game.h"

namespace veska {

class TBTGame : public VESKAGame {
public:
    // -- wiring (set by the scene) --
    engine::GameObject* refInputArea = nullptr;    // the answer area
    engine::GameObject* refButtons = nullptr;      // parent of the answer buttons
    engine::GameObject* refDisplayTimer = nullptr; // its first child image is the countdown ring
    std::function<engine::GameObject*(engine::GameObject* parent)> discTemplate;

    // -- constants --
    static constexpr float X_SPACING = 2.22f;
    // How far the strip may still be from resting the last disc when the next one opens.
    static constexpr float MAX_STRIP_LAG = 0.45f * X_SPACING;
    static constexpr int TOTAL_SPAWNED_NODES = 70;
    static constexpr float X_SPACING_BUTTONS = 1.8125f;
    static constexpr float Z_INDEX = -2.0f;
    static constexpr int DEMO_LAST = 5;
    static constexpr float SECS_PER_TRIAL = 2.0f;
    static constexpr int myGameID = 2;
    static constexpr int LAST_PROBE = 45;
    static constexpr float GAME_TIME_LIMIT = 120.0f;
    static constexpr float X_SPACING_BUTTONS_PHONE = 3.29875f;

    // -- working state --
    int currentProbedIndex = -1;
    QString currentProbedValue;
    engine::GameObject* currentProbed = nullptr;
    QVector3D targetPosition;
    std::vector<QVector3D> buttonPositions;
    int avgNodesOnScreen = 0;
    float width = 0;
    float xRight = 0;
    double timeStartedTrial = 0;  // the probe's onset: when the frame that opened it was on screen
    std::unique_ptr<TBTSequence> sequence;
    std::map<int, engine::GameObject*> sequencePool;
    std::map<QString, engine::GameObject*> buttonIndex;
    std::shared_ptr<NBackStorage> metrics = std::make_shared<NBackStorage>();
    // The open trial (scored probes only), or null.
    NBackTrialStorage* currentTrialStorage();

    // -- slots --
    void Start() override;
    void StartIntroStepped() override;
    void StartOutro() override;
    void StartGame() override;
    void Update_Playing() override;
    void CheckInput() override;
    void GameOver() override;
    void GameExit() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // -- own operations --
    void CreateSequenceNodes();
    void SetupNode(engine::GameObject* disc, const QString& glyph);
    void MoveToNext();
    void ChoiceWasRight(engine::GameObject* button);
    void ChoiceWasWrong(engine::GameObject* button);
    void ChoiceTimedOut();

    // The countdown ring (first image under refDisplayTimer), or null.
    engine::Image* displayTimer() const { return ring_; }

private:
    void RecordAnswer(engine::GameObject* button, InputType type);
    void ResetOtherButtons(engine::GameObject* except);
    void RecordLatency(double at);
    Onset probeOnset_;
    double answerTime_ = 0;  // arrival of the answer being scored
    engine::GameObject* ButtonForKey() const;
    engine::GameObject* ButtonUnderPointer(QPointF screen) const;

    engine::Image* ring_ = nullptr;
    int currentTrialIndex_ = -1;
    int slideTween_ = 0;
    int previousFrameRate_ = 60;
};

}  // namespace veska
