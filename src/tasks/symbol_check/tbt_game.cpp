#include "tasks/symbol_check/tbt_game.h"

#include <cmath>

#include "app/app_manager.h"
#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "storage/date_time.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"
#include "task_framework/sequences/game_layout_select.h"

namespace veska {

using engine::GameObject;
using H = AnimatorHashes;

namespace {


}  // namespace

// The index is -1 until the first scored probe, which gives null during practice. The pointer
// leads into Trials, and the push_back in MoveToNext may move the elements, so do not keep it
// across probes.
NBackTrialStorage* TBTGame::currentTrialStorage() {
    if (currentTrialIndex_ < 0 || currentTrialIndex_ >= int(metrics->Trials.size())) return nullptr;
    return &metrics->Trials[size_t(currentTrialIndex_)];
}

// ---- first frame ------------------------------------------------------------------------------

void TBTGame::Start() {
    previousFrameRate_ = engine::FrameRate::targetFrameRate;
    VESKAGame::Start();
    engine::Debug::Log(QStringLiteral("Symbol Check: requested frame rate %1").arg(engine::FrameRate::targetFrameRate));

    if (refDisplayTimer) ring_ = refDisplayTimer->GetComponentInChildren<engine::Image>(true);
    if (ring_) ring_->fillAmount = 0;

    const SymbolCheckLayout layout = SymbolCheckLayout::For(phoneLayout);
    const QVector3D buttonsAnchor = refButtons ? refButtons->position() : QVector3D();
    buttonPositions = GetDistributedPositions(buttonsAnchor, layout.buttonSpacing, 5);
    if (refButtons) refButtons->setLocalScale(layout.buttonsScale);

    LAYER_USHER = 4;
    sequence = std::make_unique<TBTSequence>();  // seeded from a fresh UUID (or a replay's source)

    engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
    xRight = cam ? float(cam->ScreenToWorldPoint(QPointF(engine::Screen::width, 0)).x()) : 8.0f;
    width = 2 * xRight;
    avgNodesOnScreen = int(std::floor(width / X_SPACING));

    CreateSequenceNodes();

    // Buttons, left to right 1, 2, 3, 5, 6.
    const QString glyphs = sequence->GetPossibleSequenceGlyphs();
    for (int i = 0; i < 5 && discTemplate && refButtons; ++i) {
        GameObject* button = discTemplate(refButtons);
        if (button->parent() != refButtons) button->SetParent(refButtons);
        button->setPosition(buttonPositions[size_t(i)]);
        const QString glyph = glyphs.mid(i, 1);
        NodeOf(button)->SetupAsButton(glyph);
        engine::Animator* anim = AnimatorOf(button);
        anim->SetInteger(H::SIZE, layout.buttonSize);
        anim->SetInteger(H::GAME, myGameID);  // the task's styling, as the strip discs have it
        buttonIndex[glyph] = button;
        introOutroAnimators.push_back(anim);
    }

    // The strip discs skip their intro: they arrive by sliding in.
    for (auto& [k, disc] : sequencePool) NodeOf(disc)->SkipIntro();

    // Five keys for five buttons, left to right.
    keyIndex = {{InputKeys::KEY1, "1"}, {InputKeys::KEY2, "2"}, {InputKeys::KEY3, "3"},
                {InputKeys::KEY4, "5"}, {InputKeys::KEY5, "6"}};

    StartIntroStepped();
}

void TBTGame::CreateSequenceNodes() {
    if (!discTemplate) return;
    for (int k = 0; k < TOTAL_SPAWNED_NODES; ++k) {
        GameObject* disc = discTemplate(gameObject());
        if (disc->parent() != gameObject()) disc->SetParent(gameObject());
        // Disc 0 waits half a spacing beyond the right edge. With xRight = 8 the discs stand at
        // 9.11, 11.33, 13.55 and so on. These local positions stay fixed; only the strip moves.
        disc->setLocalPosition(xRight + X_SPACING / 2 + X_SPACING * float(k), 0, 0);
        sequencePool[k] = disc;
        SetupNode(disc, sequence->GetIndex(k));
    }
}

void TBTGame::SetupNode(GameObject* disc, const QString& glyph) {
    engine::Animator* anim = AnimatorOf(disc);
    DiscNodeController* node = NodeOf(disc);
    anim->SetInteger(H::SIZE, 1);
    anim->SetInteger(H::GAME, myGameID);
    node->SetupAsSymbol(glyph);
    node->OverlayEnabled();
    // The name is the disc's memory of its symbol: MoveToNext reads it as the probed value and
    // uses it to restore the symbol after the disc was covered.
    disc->setName(glyph);
    if (auto* col = disc->GetComponent<engine::Collider2D>()) col->enabled = false;
}

void TBTGame::StartIntroStepped() {
    // (The tweening library needs no set-up: it runs on the frame loop.)
    PlaySound_Intro();
    VESKAGame::StartIntroStepped();
}

// ---- play -------------------------------------------------------------------------------------

void TBTGame::StartGame() {
    VESKAGame::StartGame();
    // The index starts at -1, so this call opens probe 0.
    MoveToNext();
}

void TBTGame::MoveToNext() {
    ++currentProbedIndex;
    // No return here: the last disc must still be uncovered below. After probe 45 the index
    // becomes 46, the game ends, disc 45 shows its symbol again, and the isGameOver check then
    // leaves before another probe is opened.
    if (currentProbedIndex > LAST_PROBE) GameOver();
    if (currentProbedIndex == DEMO_LAST + 1) {
        // The first scored probe: the 120 s count starts here.
        timeStartedGame = Now();
        metrics->TimeStarted = DateTime::Now();
        PlaySound_Start(0);
    }
    if (currentProbedIndex > DEMO_LAST) {
        // Uncover the disc that leaves the answer area.
        const auto prev = sequencePool.find(currentProbedIndex - 1);
        // At index 6 the previous disc is 5, a practice disc that was never covered; the same
        // reset runs on it.
        if (prev != sequencePool.end()) {
            engine::Animator* anim = AnimatorOf(prev->second);
            anim->SetInteger(H::SIZE, 1);
            anim->SetInteger(H::PLACEHOLDER, int(DiscNodeController::PlaceHolderStates::OFF));
            if (DiscNodeController* node = NodeOf(prev->second); node && node->refSymbol) node->refSymbol->SetActive(true);
            anim->SetInteger(H::SYMBOL, prev->second->name().toInt());
        }
    }
    if (isGameOver) return;

    const auto it = sequencePool.find(currentProbedIndex);
    if (it == sequencePool.end()) return;  // cannot happen: 70 discs for 46 probes
    currentProbed = it->second;
    // A first estimate. Update_Playing replaces it with probeOnset_.time as soon as Resolve
    // succeeds, so latencies count from the presented frame.
    timeStartedTrial = Now();
    probeOnset_.Shown();
    currentProbedValue = currentProbed->name();

    if (currentProbedIndex > DEMO_LAST) {
        // The trial is stored as soon as the probe opens, so it stays in Trials even if the game
        // ends before an answer. Probes 6 to 45 make 40 trials at most.
        NBackTrialStorage trial;
        trial.Stimulus = currentProbedValue;
        metrics->Trials.push_back(trial);
        currentTrialIndex_ = int(metrics->Trials.size()) - 1;
        // Covers the disc. SYMBOL 0 takes the glyph off the animator, while the object's name
        // keeps it for the uncovering.
        engine::Animator* anim = AnimatorOf(currentProbed);
        anim->SetInteger(H::SIZE, 2);
        anim->SetInteger(H::PLACEHOLDER, int(DiscNodeController::PlaceHolderStates::TBTQUESTION));
        anim->SetInteger(H::SYMBOL, 0);
    }

    // Slide the strip so that this disc comes to rest in the answer area.
    const QVector3D area = refInputArea ? refInputArea->position() : QVector3D();
    const QVector3D previousTarget = targetPosition;
    // A disc's world position is the strip's plus its own local one, so this difference brings the
    // disc onto the area. With the area at x = 0 and xRight = 8, disc 0 needs the strip at -9.11
    // and disc 1 at -11.33: one spacing per step.
    targetPosition = area - currentProbed->localPosition();
    targetPosition.setZ(Z_INDEX);
    if (currentProbedIndex > 0) {
        // Answers faster than the slide must not leave the strip a disc behind, with the last,
        // uncovered symbol in the answer area: a disc that is still far from the area when the
        // next one opens is moved in at once. An ordinary pace never lags this far.
        const QVector3D at = gameObject()->position();
        // The limit is 0.45 * 2.22 = 0.999 units. If the last target was -11.33 and the strip is
        // still at -10.0, it lags by 1.33 and jumps to -11.33; at -10.5 the lag is 0.83 and the
        // new slide simply starts from there. Probe 0 has no earlier target and skips this.
        if (at.x() - previousTarget.x() > MAX_STRIP_LAG)
            gameObject()->setPosition(QVector3D(previousTarget.x(), previousTarget.y(), at.z()));
    }
    // A fast answer leaves the last slide running; two tweens must not move the strip at once.
    if (slideTween_) engine::Tween::Cancel(slideTween_);
    slideTween_ = engine::Tween::Move(gameObject(), targetPosition, SECS_PER_TRIAL).ease(QEasingCurve::OutSine).id();
}

void TBTGame::Update_Playing() {
    if (isGameOver || gameState != GameStates::PLAYING) return;
    const double now = Now();
    if (!probeOnset_.presented && probeOnset_.Resolve()) timeStartedTrial = probeOnset_.time;
    // The disc starts off screen, so the clock is reset each frame until the strip is within one
    // spacing of its target. The early return also keeps input from being read in that time.
    if (currentProbedIndex == 0 && gameObject()->position().distanceToPoint(targetPosition) > X_SPACING) {
        // The first step's clock starts once the strip has nearly arrived.
        timeStartedTrial = now;
        probeOnset_.Shown();
        return;
    }
    NoteStall(currentProbedIndex > DEMO_LAST);
    fpsdata.AddFrameUpdate(engine::Time::deltaTime);
    if (fpsCounter) fpsCounter->LogUpdate(fpsdata);
    // The factor 0.5 is 1 / SECS_PER_TRIAL and has to change with it. After 0.5 s the ring is at
    // 0.75, after 2 s at 0.
    if (ring_) ring_->fillAmount = float(1 - (now - timeStartedTrial) * 0.5);
    // Tested before the step's own limit, so the open trial is left without an answer or a
    // timeout.
    if (now >= timeStartedGame + GAME_TIME_LIMIT) {
        GameOver();
        return;
    }
    if (now >= timeStartedTrial + SECS_PER_TRIAL) {
        // A press that arrived within the step is still its answer.
        double at = now;
        // Judged by the arrival time, not the frame time. With onset at 10.0, a press at 11.99
        // seen by a frame at 12.01 still goes to CheckInput. If that finds no button or the
        // debounce refuses the press, the probe stays open and the next frame decides again.
        if (!(ClassifyInput(nullptr, &at) != InputType::NONE && at < timeStartedTrial + SECS_PER_TRIAL)) {
            AddCriticalMoment();
            ChoiceTimedOut();
            return;
        }
    }
    CheckInput();
}

// Keys are tried left to right, so if two go down in the same frame the leftmost wins.
GameObject* TBTGame::ButtonForKey() const {
    for (int key : {InputKeys::KEY1, InputKeys::KEY2, InputKeys::KEY3, InputKeys::KEY4, InputKeys::KEY5}) {
        if (!engine::Input::GetKeyDown(key)) continue;
        const auto glyph = keyIndex.find(key);
        if (glyph == keyIndex.end()) continue;
        const auto button = buttonIndex.find(glyph->second);
        if (button != buttonIndex.end()) return button->second;
    }
    return nullptr;
}

// Tests the colliders directly in world space. Hidden buttons and disabled colliders are passed
// over, and where two overlap the earlier child is taken.
GameObject* TBTGame::ButtonUnderPointer(QPointF screen) const {
    engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
    if (!cam || !refButtons) return nullptr;
    const QPointF world = cam->ScreenToWorldPoint(screen);
    for (GameObject* child : refButtons->children()) {
        if (child->destroyed() || !child->activeInHierarchy()) continue;
        auto* col = child->GetComponent<engine::Collider2D>();
        if (col && col->enabled && col->ContainsWorld(world)) return child;
    }
    return nullptr;
}

void TBTGame::CheckInput() {
    QPointF screen;
    double at = Now();
    const InputType type = ClassifyInput(&screen, &at);
    if (type == InputType::NONE) return;
    // The debounce comes before the button lookup, so a press beside the buttons counts for it as
    // well.
    if (!AcceptInput(at)) return;
    GameObject* button = type == InputType::KEY ? ButtonForKey() : ButtonUnderPointer(screen);
    if (!button) return;  // consumed by the debounce, nothing else
    // Must precede ChoiceWasRight and ChoiceWasWrong: both open the next probe, and the response
    // would land in the wrong trial.
    RecordAnswer(button, type);
    // The arrival time of the press, so the latency leaves out the wait until this frame handled
    // it.
    answerTime_ = at;
    const QString expected = sequence->GetIndex(currentProbedIndex);
    if (button->name() == expected) ChoiceWasRight(button);
    else ChoiceWasWrong(button);
}

void TBTGame::RecordAnswer(GameObject* button, InputType type) {
    // Practice probes give feedback like the others but leave nothing in the metrics.
    if (currentProbedIndex <= DEMO_LAST) return;
    if (NBackTrialStorage* trial = currentTrialStorage()) {
        trial->Response = button->name();
        trial->inputType = ConvertInputType(type);
    }
}

void TBTGame::RecordLatency(double at) {
    if (currentProbedIndex <= DEMO_LAST) return;
    if (NBackTrialStorage* trial = currentTrialStorage()) trial->LatencyInMilisecs = MillisecondsBetween(timeStartedTrial, at);
}

void TBTGame::ResetOtherButtons(GameObject* except) {
    for (auto& [glyph, b] : buttonIndex)
        if (b != except) AnimatorOf(b)->SetTrigger(H::HIGHLIGHT_RESET);
}

void TBTGame::ChoiceWasRight(GameObject* button) {
    PlaySound_Correct();
    ResetOtherButtons(button);
    // A reset left from an earlier answer would cut this press pulse short.
    AnimatorOf(button)->ResetTrigger(H::HIGHLIGHT_RESET);
    AnimatorOf(button)->SetTrigger(H::HIGHLIGHT_TRIGGER);
    RecordLatency(answerTime_);
    MoveToNext();
}

// There is no second try: the pressed button and the probed disc both show the error, and the next
// probe opens at once.
void TBTGame::ChoiceWasWrong(GameObject* button) {
    PlaySound_Incorrect();
    ResetOtherButtons(button);
    AnimatorOf(button)->SetTrigger(H::HIGHLIGHT_ERROR);
    if (currentProbed) AnimatorOf(currentProbed)->SetTrigger(H::HIGHLIGHT_ERROR);
    RecordLatency(answerTime_);
    MoveToNext();
}

void TBTGame::ChoiceTimedOut() {
    PlaySound_Incorrect();
    if (currentProbed) AnimatorOf(currentProbed)->SetTrigger(H::HIGHLIGHT_ERROR);
    if (currentProbedIndex > DEMO_LAST)
        if (NBackTrialStorage* trial = currentTrialStorage()) trial->inputType = InputTypes::None;
    // Measured at the moment of the timeout, so the stored latency is the full step of 2 s or
    // slightly more. Response is not written.
    RecordLatency(Now());
    MoveToNext();
}

void TBTGame::LateUpdate() {
    // The countdown ring follows the disc being asked about.
    if (gameState != GameStates::PLAYING || !currentProbed || !ring_) return;
    // The disc moves with the sliding strip, so the ring is placed anew each frame. Its own z is
    // kept to leave its depth unchanged.
    const QVector3D disc = currentProbed->position();
    GameObject* ringObject = ring_->gameObject();
    const QVector3D at = ringObject->position();
    ringObject->setPosition(QVector3D(disc.x(), disc.y(), at.z()));
}

// ---- the end ----------------------------------------------------------------------------------

void TBTGame::GameOver() {
    if (ring_) ring_->fillAmount = 0;
    metrics->TimeCompleted = DateTime::Now();
    metrics->environmentalPerformanceRatingAverage = fpsdata.RatingAverage();
    metrics->environmentalPerformanceRatingCritical = fpsdata.RatingCritical();
    // Set before the outro starts: MoveToNext and Update_Playing both test it to stop.
    isGameOver = true;
    StartOutro();
}

void TBTGame::StartOutro() {
    gameState = GameStates::OUTRO;
    // The discs on screen leave with the buttons.
    for (int k = currentProbedIndex - avgNodesOnScreen; k <= currentProbedIndex + avgNodesOnScreen - 1; ++k) {
        const auto it = sequencePool.find(k);
        if (it != sequencePool.end()) introOutroAnimators.push_back(AnimatorOf(it->second));
    }
    StartCoroutine(StartOutro_Enumerator(0.1f));
    stateUpdater = [this] { Update_Outro(); };
}

void TBTGame::GameExit() {
    AppManager::GamePerformanceData(fpsdata);
    // The metrics are passed on only if an AppManager exists.
    if (AppManager* app = AppManager::Instance()) app->GameOver(metrics);
}

void TBTGame::OnDestroy() {
    // The tween moves this very object and must not outlive it.
    if (slideTween_) engine::Tween::Cancel(slideTween_);
    engine::FrameRate::targetFrameRate = previousFrameRate_;
}

}  // namespace veska
