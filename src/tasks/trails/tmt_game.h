#pragma once
// Trails: 18 labelled nodes; the participant draws one continuous path through them in the
// order letter, number, letter, ... without lifting the finger and without touching a wrong
// node. Every segment of the path is one trial; the clock starts at the first touch of the start
// node and the game ends when the last node is reached.
#include <QPointF>
#include <memory>
#include <vector>

#include "app/instructions/instructions_manager.h"
#include "storage/tmt_storage.h"
#include "task_framework/veska_game.h"

namespace engine {
class Text;
}

namespace veska {

class NodeSequence;
class DrawLine2;

// How a segment went so far: interrupted by a wrong node, by a lost contact.
struct SegmentInfo {
    bool withError = false;
    bool withTouchBreak = false;
};

class TMTGame : public VESKAGame {
public:
    // -- scene-set --
    NodeSequence* nodeSequence = nullptr;
    DrawLine2* drawLine = nullptr;
    engine::GameObject* tracker = nullptr;   // follows the finger while drawing
    engine::GameObject* refStart = nullptr;  // the ring that marks the start node

    static constexpr int GAME_STYLE = 4;     // the GAME parameter of Trails pieces
    static constexpr float TRACKER_DEPTH = -2.0f;

    // -- state --
    bool isGameStarted = false;  // the clock runs
    bool isDrawing = false;      // a segment is being drawn
    std::shared_ptr<TMTStorage> metrics = std::make_shared<TMTStorage>();
    int currentTrialIndex = -1;  // into metrics->Trials
    double transitionStarted = 0;
    std::vector<SegmentInfo> segments;
    std::vector<engine::Text*> hiddenLabels;

    TMTTrialStorage* currentTrial();
    SegmentInfo* currentSegment();

    // -- slots --
    void Start() override;
    engine::Routine StartIntro_Enumerator(float interval) override;
    void StartOutro() override;
    void StartGame() override;
    void GameOver() override;
    void CheckInput() override;
    void GameExit() override;

    // -- the path --
    void StartGamePart2();
    void Drawing_Start(QPointF pos, InputType kind);
    void Segment_New(QPointF pos, InputType kind);
    void Segment_Update(QPointF pos);
    void Segment_Finish();
    void Segment_TouchError();
    void Segment_TouchBreak();
    void Drawing_Stop();

private:
    int drawingFinger_ = -1;  // the finger the path follows (touch input)
    // Arrival of the pointer sample being judged: segments are timed by their events.
    double pointerTime_ = 0;
    void breakOff(bool wrongNode);
    void showTracker(QPointF pos);
    void hideTracker();
    engine::Routine outro();
};

// Registers the scene "TMT".
void RegisterTrailsScene();
// Puts this task's own labels on the Trails tutorial's pictures (what RegisterInstructionsScene
// takes), so they show exactly the labels the task will show.
void AttachTrailsTutorialLabels(engine::GameObject* screen, const TrailsTutorialLabels::Groups& letters,
                                const TrailsTutorialLabels::Groups& numbers);

}  // namespace veska
