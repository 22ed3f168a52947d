#include "tasks/trails/tmt_game.h"

#include <cmath>

#include "app/app_manager.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "storage/date_time.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "tasks/trails/draw_line2.h"
#include "tasks/trails/node_sequence.h"

namespace veska {

namespace {

using H = AnimatorHashes;

engine::Animator* animatorOf(engine::GameObject* g) { return g ? g->GetComponent<engine::Animator>() : nullptr; }

// The stepped intro and outro space the nodes by (0.05 / (i + 1)) × 5 seconds.
float stepInterval(int i) { return 0.05f / float(i + 1) * 5.0f; }

}  // namespace

// Null until Segment_New has added the first trial. The result points into a vector, so it must
// not be kept across Segment_New, whose emplace_back may move the elements.
TMTTrialStorage* TMTGame::currentTrial() {
    if (currentTrialIndex < 0 || currentTrialIndex >= int(metrics->Trials.size())) return nullptr;
    return &metrics->Trials[size_t(currentTrialIndex)];
}

SegmentInfo* TMTGame::currentSegment() { return segments.empty() ? nullptr : &segments.back(); }

// ---- set-up and intro ----------------------------------------------------------------------

void TMTGame::Start() {
    VESKAGame::Start();  // 60 frames per second
    // The nodes are disc pieces, whose usher states live on the disc's usher layer.
    LAYER_USHER = DiscNodeController::LAYER_USHER;
    hideTracker();
    metrics->GameVersion = nodeSequence ? nodeSequence->GetGameVersion() : 0;
    introOutroAnimators.clear();
    hiddenLabels.clear();
    if (nodeSequence) {
        for (engine::GameObject* node : nodeSequence->nodeList) {
            if (engine::Animator* a = animatorOf(node)) introOutroAnimators.push_back(a);
            // The start node keeps its label. The other texts become transparent and are
            // remembered in hiddenLabels until StartGamePart2 shows them again.
            if (node != nodeSequence->StartNode()) {
                if (DiscNodeController* c = NodeSequence::Controller(node); c && c->refTextMesh) {
                    QColor col = c->refTextMesh->color;
                    col.setAlpha(0);
                    c->refTextMesh->color = col;
                    hiddenLabels.push_back(c->refTextMesh);
                }
            }
            node->SetActive(false);
        }
    }
    if (refStart) refStart->SetActive(false);
    PlaySound_Intro();
    StartIntroStepped();
}

engine::Routine TMTGame::StartIntro_Enumerator(float) {
    // The base starts the game once every node has settled; hold that until the intro is through.
    isIntroTweenDone = false;
    if (!nodeSequence) {
        isIntroTweenDone = true;
        co_return;
    }
    // A copy, because the loop is suspended between nodes and a change to nodeList in the meantime
    // would invalidate its iterators.
    const std::vector<engine::GameObject*> nodes = nodeSequence->nodeList;
    engine::GameObject* start = nodeSequence->StartNode();
    // Counting down makes the pauses grow. With 18 nodes the first is 0.25 / 19, about 0.013 s,
    // and the last, at i = 2, about 0.083 s; the start node is skipped without using up a step.
    int i = int(nodes.size());
    for (engine::GameObject* node : nodes) {
        if (node == start) continue;
        co_await engine::Seconds{stepInterval(i)};
        node->SetActive(true);
        if (engine::Animator* a = animatorOf(node)) {
            a->SetTrigger(H::USHER_INTRO);
            a->SetBool(H::HIGHLIGHT_FADED, true);
            a->SetInteger(H::PLACEHOLDER, int(DiscNodeController::PlaceHolderStates::TBTQUESTION));
            a->SetBool(H::TEXT, true);
            a->SetInteger(H::GAME, GAME_STYLE);
        }
        --i;
    }
    co_await engine::Seconds{0.2f};
    if (start) {
        start->SetActive(true);
        if (engine::Animator* a = animatorOf(start)) {
            a->SetTrigger(H::USHER_INTRO);
            a->SetBool(H::TEXT, true);
            a->SetInteger(H::GAME, GAME_STYLE);
        }
        if (refStart) {
            const QVector3D p = start->position();
            // The ring takes x and y from the start node but keeps its own z.
            refStart->setPosition(QVector3D(p.x(), p.y(), refStart->position().z()));
            refStart->SetActive(true);
            if (engine::Animator* a = animatorOf(refStart)) a->SetTrigger(H::USHER_INTRO);
        }
    }
    PlaySound_Start(0.35f);
    co_await engine::Seconds{0.5f};
    isIntroTweenDone = true;
}

void TMTGame::StartGame() { VESKAGame::StartGame(); }

// The clock starts at the first touch of the start node, not at the end of the intro.
void TMTGame::StartGamePart2() {
    // A repeated call must not overwrite TimeStarted or reset the performance data.
    if (isGameStarted) return;
    for (engine::Text* t : hiddenLabels) {
        QColor c = t->color;
        c.setAlphaF(1);
        t->color = c;
    }
    if (nodeSequence) {
        for (engine::GameObject* node : nodeSequence->nodeList) {
            // The intro gave the start node neither placeholder nor fade, so there is nothing to
            // take back.
            if (node == nodeSequence->StartNode()) continue;
            if (engine::Animator* a = animatorOf(node)) {
                a->SetInteger(H::PLACEHOLDER, int(DiscNodeController::PlaceHolderStates::OFF));
                a->SetBool(H::HIGHLIGHT_FADED, false);
                a->SetTrigger(H::HIGHLIGHT_RESET);
            }
        }
    }
    metrics->TimeStarted = DateTime::Now();
    // Starting afresh here drops whatever was gathered during the intro.
    fpsdata = PerformanceData();
    isGameStarted = true;
}

// ---- each playing frame --------------------------------------------------------------------

void TMTGame::CheckInput() {
    NoteStall(isGameStarted && nodeSequence && !nodeSequence->reachedLastTarget);
    engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
    InputType kind = InputType::NONE;
    QPointF pos;
    // Only a default: the timestamp of the touch or mouse event replaces it below.
    pointerTime_ = Now();
    if (engine::Input::touchCount() > 0 && cam) {
        // The path follows one finger: the one that touched the node it started from. While not
        // drawing, any finger on the target node may start; a resting finger elsewhere is ignored.
        int chosen = -1;
        for (int i = 0; i < engine::Input::touchCount(); ++i) {
            const engine::Touch t = engine::Input::GetTouch(i);
            const QPointF world = cam->ScreenToWorldPoint(t.position);
            // While drawing, only the finger that began the stroke matches. Otherwise the first
            // touch is a provisional choice that a later touch on the target replaces: with finger
            // A beside the nodes and finger B on the target, A is chosen first, then B, and the
            // loop ends.
            if (isDrawing ? t.fingerId == drawingFinger_
                          : (chosen < 0 || (nodeSequence && nodeSequence->IsOnTargetNode(world)))) {
                chosen = i;
                pos = world;
                if (isDrawing || (nodeSequence && nodeSequence->IsOnTargetNode(world))) break;
            }
        }
        if (chosen >= 0) {
            kind = InputType::TOUCH;
            if (!isDrawing) drawingFinger_ = engine::Input::GetTouch(chosen).fingerId;
            pointerTime_ = engine::Input::GetTouch(chosen).timestamp;
        }
    } else if (engine::Input::GetMouseButton(0) && cam) {
        kind = InputType::MOUSE;
        pos = cam->ScreenToWorldPoint(engine::Input::mousePosition());
        pointerTime_ = engine::Input::mouseEventTime();
    }
    if (kind == InputType::NONE) {
        // Also reached when other fingers still touch the screen but the drawing finger is gone,
        // since the loop then chooses none. breakOff uses nodeSequence and drawLine unchecked;
        // isDrawing becomes true only past the null check below.
        if (isDrawing) {
            PlaySound_Incorrect();
            Segment_TouchBreak();
        }
        return;
    }
    if (!nodeSequence || !drawLine) return;

    if (!isDrawing) {
        if (!isGameStarted && nodeSequence->IsOnFirsttNode(pos)) StartGamePart2();
        // Covers both the first stroke and a resumed one, because breakOff makes the last reached
        // node the target again. Drawing itself goes on with the next sample.
        if (nodeSequence->IsOnTargetNode(pos) && !nodeSequence->reachedLastTarget) {
            PlaySound_Correct();
            Drawing_Start(pos, kind);
        }
        return;
    }

    Segment_Update(pos);
    if (nodeSequence->IsOnTargetNode(pos)) {
        AddCriticalMoment();
        PlaySound_Correct();
        Segment_Update(pos);
        // Extends the stroke to the centre of the reached node. This has to come before
        // Segment_Finish, which moves the target and with it the position returned here.
        Segment_Update(nodeSequence->GetNextTargetPosition());
        Segment_Finish();
        if (nodeSequence->reachedLastTarget) {
            // With isDrawing false, the wrong-node check below is skipped once the path is
            // complete.
            Drawing_Stop();
            GameOver();
        } else {
            Segment_New(pos, kind);
        }
    }
    // Judged after the target check: the node just reached is then the one before the target.
    if (isDrawing && nodeSequence->IsOnErrorNode(pos)) {
        AddCriticalMoment();
        PlaySound_Incorrect();
        Segment_TouchError();
    }
}

// Expects pos to be on the current target. The highlight comes before the move, so it falls on the
// node being left and not on the one to reach.
void TMTGame::Drawing_Start(QPointF pos, InputType kind) {
    nodeSequence->HighlightTarget();
    isDrawing = true;
    showTracker(pos);
    nodeSequence->MoveToNextTarget();
    const SegmentInfo* seg = currentSegment();
    // The flags stay set until a new segment is added, so a segment interrupted several times is
    // resumed each time. Since transitionStarted is left alone, the time spent interrupted counts.
    if (seg && (seg->withError || seg->withTouchBreak)) {
        // Resuming an interrupted segment: a new stroke, the same trial, its clock still running.
        drawLine->StartDrawing(pos);
    } else {
        Segment_New(pos, kind);
    }
}

// Opens one trial and one segment entry for the way to the current target. A full path over 18
// nodes gives 17 of each, as resuming adds none. At the start node no snapshot is requested,
// because no segment has been completed yet.
void TMTGame::Segment_New(QPointF pos, InputType kind) {
    transitionStarted = pointerTime_;
    metrics->Trials.emplace_back();
    currentTrialIndex = int(metrics->Trials.size()) - 1;
    TMTTrialStorage& trial = metrics->Trials.back();
    trial.GameVersion = metrics->GameVersion;
    // The snapshot a later interruption goes back to: the path up to the node just reached.
    if (!nodeSequence->PosHitsFirsttNode(pos)) drawLine->SaveUndo();
    drawLine->StartDrawing(pos);
    trial.inputType = ConvertInputType(kind);
    segments.emplace_back();
}

void TMTGame::Segment_Update(QPointF pos) {
    drawLine->UpdateDrawing(pos);
    showTracker(pos);
}

void TMTGame::Segment_Finish() {
    nodeSequence->HighlightTarget();
    nodeSequence->MoveToNextTarget();
    // Still the trial of the segment just completed, because the caller adds the next one only
    // afterwards.
    if (TMTTrialStorage* trial = currentTrial()) {
        // Whole milliseconds, halves to the even neighbour; interruptions stay in the time.
        const double ms = (pointerTime_ - transitionStarted) * 1000.0;
        // A difference of 0.0625 s is 62.5 ms and is stored as 62; 0.1875 s is 187.5 ms and is
        // stored as 188.
        trial->TransitionTimeInMilisecs = std::int32_t(std::nearbyint(ms));
    }
}

void TMTGame::Segment_TouchError() { breakOff(true); }
void TMTGame::Segment_TouchBreak() { breakOff(false); }

// Shared by both kinds of interruption. If the path was on its way from node 5 to node 6, the
// target goes back to 5, and touching 5 again lets Drawing_Start move it to 6.
void TMTGame::breakOff(bool wrongNode) {
    isDrawing = false;
    // Back to the node last reached: the participant resumes from there.
    nodeSequence->MoveToPreviousTarget();
    // Must follow the step back, since it highlights whatever the target is now.
    nodeSequence->HighlightLastTarget();
    hideTracker();
    drawLine->Undo();
    // The flag only records that this kind of interruption happened, while the trial's counter
    // below goes up every time.
    if (SegmentInfo* seg = currentSegment()) (wrongNode ? seg->withError : seg->withTouchBreak) = true;
    if (TMTTrialStorage* trial = currentTrial()) ++(wrongNode ? trial->WrongNodes : trial->LostContacts);
}

void TMTGame::Drawing_Stop() {
    isDrawing = false;
    hideTracker();
}

void TMTGame::showTracker(QPointF pos) {
    if (!tracker) return;
    // Placed before it is activated, so it does not show up at its previous position.
    tracker->setPosition(QVector3D(float(pos.x()), float(pos.y()), TRACKER_DEPTH));
    if (!tracker->activeSelf()) tracker->SetActive(true);
}

void TMTGame::hideTracker() {
    if (tracker && tracker->activeSelf()) tracker->SetActive(false);
}

// ---- ending --------------------------------------------------------------------------------

void TMTGame::GameOver() {
    if (isGameOver) return;  // ends once
    Drawing_Stop();
    metrics->TimeCompleted = DateTime::Now();
    // Taken before the outro begins, so the stored ratings cover the path alone.
    metrics->environmentalPerformanceRatingAverage = fpsdata.RatingAverage();
    metrics->environmentalPerformanceRatingCritical = fpsdata.RatingCritical();
    isGameOver = true;
    StartOutro();
}

void TMTGame::StartOutro() {
    gameState = GameStates::OUTRO;
    StartCoroutine(outro());
    // The lambda holds a bare this pointer, so it must not be called after the game object is
    // gone.
    stateUpdater = [this] { Update_Outro(); };
}

engine::Routine TMTGame::outro() {
    co_await engine::Seconds{1.0f};
    PlaySound_Outro();
    const std::vector<engine::GameObject*> nodes = nodeSequence ? nodeSequence->nodeList : std::vector<engine::GameObject*>{};
    if (engine::Animator* a = animatorOf(refStart)) a->SetTrigger(H::USHER_OUTRO);
    // Here every node uses up a step, the start node included, so i runs from 18 to 1 and the last
    // pause is 0.125 s.
    int i = int(nodes.size());
    for (engine::GameObject* node : nodes) {
        if (engine::Animator* a = animatorOf(node)) a->SetTrigger(H::USHER_OUTRO);
        co_await engine::Seconds{stepInterval(i)};
        --i;
    }
    // The drawn path stays visible until the last node has been sent off and its pause is over.
    if (drawLine) drawLine->Clear();
}

void TMTGame::GameExit() {
    AppManager::GamePerformanceData(fpsdata);
    if (AppManager* app = AppManager::Ensure()) app->GameOver(metrics);
}

}  // namespace veska
