#pragma once
// Code Breaker: a digit-symbol substitution task. A key pairs the digits 1..6 with six symbols;
// a strip of digits slides right to left with an answer slot under each digit. For the digit at
// the start position the player presses the button with that digit's symbol: a right answer
// fills the slot and moves the strip on, a wrong one marks the slot, counts an error and the
// digit stays. The game lasts 120 s; the number of digits is not limited.
#include <QString>
#include <QVector3D>
#include <map>
#include <memory>
#include <vector>

#include "engine/object.h"
#include "storage/dsst_storage.h"
#include "task_framework/sequences/dss_sequence.h"
#include "task_framework/sequences/sequence_pool.h"
#include "task_framework/veska_game.h"

namespace veska {

class RenderLines;

class DSSGame : public VESKAGame {
public:
    enum class PlaceholderStates : std::int32_t { OFF = 0, EMPTY = 1, NEXT = 2, WRONG = 3 };

    // -- wiring (set by the scene) --
    engine::GameObject* refStart = nullptr;      // marks the answer position; hidden at start
    engine::GameObject* refButtons = nullptr;    // parent of the answer buttons
    engine::GameObject* refCaption = nullptr;    // parent of the key
    engine::GameObject* refCaptionBg = nullptr;  // the key's background
    engine::GameObject* refUI = nullptr;         // instruction overlay with its fade-out clip
    PieceTemplate discTemplate;

    // -- constants --
    static constexpr int GAME_ID = 3;
    static constexpr float X_SPACING = 2.22f;
    static constexpr float X_SPACING_CAPTION = 1.28f;
    static constexpr float X_SPACING_BUTTONS = 1.45f;
    static constexpr float HEIGHT = 2.72f;
    static constexpr int POOL_INTERVAL = 20;
    static constexpr float GAME_TIME_LIMIT = 120.0f;
    static constexpr float SLIDE_TIME = 2.0f;
    static inline const QString INSTRUCTIONS_FADE_OUT = QStringLiteral("DSS Intructions Fade Out");

    // -- working state --
    int currentProbedIndex = -1;
    engine::GameObject* currentProbed = nullptr;        // the digit being answered
    engine::GameObject* currentMirrorProbed = nullptr;  // its answer slot
    QVector3D refStartPosition;
    QVector3D captionPosition;  // kept for the scene's sake; not used
    std::vector<QVector3D> captionPositions;
    std::vector<QVector3D> buttonPositions;
    std::unique_ptr<DSSSequence> sequence;
    std::map<QString, engine::GameObject*> buttonIndex;  // "1".."6", left to right
    DSSSequencePool* sequencePool = nullptr;
    DSSSequenceMirrorPool* mirrorSequencePool = nullptr;
    RenderLines* renderLines = nullptr;
    std::shared_ptr<DSSTStorage> metrics = std::make_shared<DSSTStorage>();
    double timeStartedTrial = 0;  // when the frame that started the slide was on screen
    Onset slideOnset_;
    double answerTime_ = 0;  // arrival of the answer being scored
    // The open trial, or null before the first digit.
    DSSTTrialStorage* currentTrialStorage();

    // -- slots --
    void Start() override;
    void StartIntroStepped() override;
    void StartOutro() override;
    void StartGame() override;
    void Update_Playing() override;
    void CheckInput() override;
    void GameOver() override;
    void GameExit() override;
    void OnDestroy() override;

    // -- own operations --
    void MoveToNext();
    void ResolveCurrentPieces();
    void ChoiceWasRight(engine::GameObject* button);
    void ChoiceWasWrong(engine::GameObject* button);

    // The key symbol the current digit asks for.
    QString ExpectedSymbol();

private:
    void ResetOtherButtons(engine::GameObject* except);
    engine::GameObject* ButtonForKey() const;

    int currentTrialIndex_ = -1;
    int slideTween_ = 0;
    int previousFrameRate_ = 60;
};

}  // namespace veska
