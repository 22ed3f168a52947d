#include "tasks/code_breaker/dss_game.h"

#include <cmath>

#include "app/app_manager.h"
#include "engine/core/log.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/date_time.h"
#include "tasks/code_breaker/legacy_animation.h"
#include "tasks/code_breaker/render_lines.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"
#include "task_framework/sequences/game_layout_select.h"

namespace veska {

using engine::GameObject;
using H = AnimatorHashes;

namespace {

// Applies a strip look. A recycled piece rests at its new place: its drift must home there, not
// on the slot it left at the other end of the strip.
void ApplyLook(GameObject* piece, const StripPieceLook& look) {
    ApplyStripLook(piece, look);
    // SetupAsWanderer takes the present local position as home, so the piece must already stand at
    // its place when its look is applied.
    if (look.wanderer)
        if (DiscNodeController* node = NodeOf(piece)) node->SetupAsWanderer();
}

}  // namespace

// Look the trial up anew after MoveToNext, which appends to Trials and may thereby move the
// elements an older pointer refers to.
DSSTTrialStorage* DSSGame::currentTrialStorage() {
    if (currentTrialIndex_ < 0 || currentTrialIndex_ >= int(metrics->Trials.size())) return nullptr;
    return &metrics->Trials[size_t(currentTrialIndex_)];
}

// Works from the index alone: the index gives the digit, and the digit its symbol. An answer can
// thus be checked even while the piece for that index is not in the window yet.
QString DSSGame::ExpectedSymbol() {
    return sequence ? sequence->GetSymbolCode(sequence->GetIndex(currentProbedIndex)) : QString();
}

// ---- first frame ------------------------------------------------------------------------------

void DSSGame::Start() {
    previousFrameRate_ = engine::FrameRate::targetFrameRate;
    VESKAGame::Start();
    // (The tweening library needs no set-up: it runs on the frame loop.)
    LAYER_USHER = 4;

    const CodeBreakerLayout layout = CodeBreakerLayout::For(phoneLayout);
    buttonPositions = GetDistributedPositions(refButtons ? refButtons->position() : QVector3D(), layout.buttonSpacing, 6);
    captionPositions = GetDistributedPositions(refCaption ? refCaption->position() : QVector3D(), layout.keySpacing, 6);
    if (refCaption) refCaption->setLocalScale(layout.keyScale);
    if (refButtons) refButtons->setLocalScale(layout.buttonsScale);
    // The key's background keeps its placement values but no longer scales with the key.
    if (refCaptionBg) refCaptionBg->SetParent(nullptr);

    sequence = std::make_unique<DSSSequence>();

    if (refStart) {
        refStartPosition = refStart->position();
        refStart->SetActive(false);
    }

    sequencePool = gameObject()->AddComponent<DSSSequencePool>();
    sequencePool->discSetup = ApplyLook;
    sequencePool->Setup(sequence.get(), discTemplate, POOL_INTERVAL, X_SPACING, 0);
    mirrorSequencePool = gameObject()->AddComponent<DSSSequenceMirrorPool>();
    mirrorSequencePool->discSetup = ApplyLook;
    mirrorSequencePool->Setup(sequence.get(), discTemplate, POOL_INTERVAL, X_SPACING, -HEIGHT);

    renderLines = gameObject()->AddComponent<RenderLines>();
    renderLines->Setup(sequencePool, mirrorSequencePool);

    if (discTemplate && refButtons) {
        for (int i = 0; i < 6; ++i) {
            GameObject* button = discTemplate(refButtons);
            if (button->parent() != refButtons) button->SetParent(refButtons);
            button->setPosition(buttonPositions[size_t(i)]);
            NodeOf(button)->SetupAsButton(sequence->symbols().at(sequence->buttons()[i]));
            AnimatorOf(button)->SetInteger(H::GAME, GAME_ID);  // the task's styling
            buttonIndex[QString::number(i + 1)] = button;
            introOutroAnimators.push_back(AnimatorOf(button));
        }
    }
    if (discTemplate && refCaption) {
        for (int i = 0; i < 6; ++i) {
            GameObject* key = discTemplate(refCaption);
            if (key->parent() != refCaption) key->SetParent(refCaption);
            key->setPosition(captionPositions[size_t(i)]);
            NodeOf(key)->SetupAsSymbol(sequence->caption()[i]);
            AnimatorOf(key)->SetInteger(H::GAME, GAME_ID);
            if (auto* col = key->GetComponent<engine::Collider2D>()) col->enabled = false;
            introOutroAnimators.push_back(AnimatorOf(key));
        }
    }
    StartIntroStepped();
}

void DSSGame::StartIntroStepped() {
    gameState = GameStates::INTRO;
    isIntroTweenDone = true;
    if (renderLines) renderLines->StartIntro();
    if (sequencePool && mirrorSequencePool) {
        for (int i = 0; i < POOL_INTERVAL; ++i) {
            GameObject* digit = sequencePool->GetIndex(i);
            GameObject* slot = mirrorSequencePool->GetIndex(i);
            if (!digit || !slot) continue;
            introOutroAnimators.push_back(AnimatorOf(digit));
            // Only the text is hidden: the object's name keeps the digit, and StartGame restores
            // the text from it.
            if (DiscNodeController* node = NodeOf(digit); node && node->refTextMesh) node->refTextMesh->setText("?");
            introOutroAnimators.push_back(AnimatorOf(slot));
        }
        // Shifts the strip so that digit 0 stands on the start position, the point from which
        // MoveToNext also measures its slides.
        if (GameObject* first = sequencePool->GetIndex(0)) gameObject()->setPosition(refStartPosition - first->localPosition());
    }
    StartCoroutine(StartIntro_Enumerator(0.05f));
    PlaySound_Intro();
    stateUpdater = [this] { Update_Intro(); };
}

// ---- play -------------------------------------------------------------------------------------

void DSSGame::StartGame() {
    if (sequencePool) {
        for (int i = sequencePool->FirstIndex(); i <= sequencePool->LastIndex(); ++i) {
            GameObject* digit = sequencePool->GetIndex(i);
            if (!digit) continue;
            if (DiscNodeController* node = NodeOf(digit); node && node->refTextMesh) node->refTextMesh->setText(digit->name());
            AnimatorOf(digit)->SetInteger(H::PLACEHOLDER, int(PlaceholderStates::OFF));
        }
    }
    metrics->GameVersion = sequence->seed();
    metrics->TimeStarted = DateTime::Now();
    PlaySound_Start(0);
    VESKAGame::StartGame();
    // Comes last because it takes the index from -1 to 0 and opens the first trial, whose clock
    // should not start before the digits can be read.
    MoveToNext();
}

void DSSGame::MoveToNext() {
    ++currentProbedIndex;
    const bool inWindow = sequencePool && currentProbedIndex <= sequencePool->LastIndex();
    currentProbed = inWindow ? sequencePool->GetIndex(currentProbedIndex) : nullptr;
    metrics->Trials.emplace_back();
    currentTrialIndex_ = int(metrics->Trials.size()) - 1;
    // The trial's clock starts as the strip starts to slide.
    timeStartedTrial = Now();
    // The time above is provisional: once the onset resolves, Update_Playing replaces it with the
    // onset's own time.
    slideOnset_.Shown();
    currentMirrorProbed = mirrorSequencePool && currentProbedIndex <= mirrorSequencePool->LastIndex()
                              ? mirrorSequencePool->GetIndex(currentProbedIndex)
                              : nullptr;
    if (currentMirrorProbed) AnimatorOf(currentMirrorProbed)->SetInteger(H::PLACEHOLDER, int(PlaceholderStates::NEXT));
    if (!sequencePool) return;
    // The target comes from the index, not from a piece: answers faster than the slide may run
    // ahead of the recycled window, and the strip must still follow.
    const QVector3D rest(sequencePool->XSpacing() * float(currentProbedIndex), sequencePool->YPos(), 0);
    // With a spacing of 2.22, index 3 aims 6.66 units left of where index 0 stood. An answer can
    // come within the 2 s of the slide before, so that tween is cancelled first; otherwise two
    // tweens would pull the strip towards different targets.
    if (slideTween_) engine::Tween::Cancel(slideTween_);
    slideTween_ = engine::Tween::Move(gameObject(), refStartPosition - rest, SLIDE_TIME).ease(QEasingCurve::OutSine).id();
}

void DSSGame::ResolveCurrentPieces() {
    // Pieces of an index beyond the live window turn up once the strip has recycled.
    if (!currentProbed && sequencePool && currentProbedIndex <= sequencePool->LastIndex())
        currentProbed = sequencePool->GetIndex(currentProbedIndex);
    // Entered only while the slot is still missing, so a WRONG mark set later is not turned back
    // to NEXT.
    if (!currentMirrorProbed && mirrorSequencePool && currentProbedIndex <= mirrorSequencePool->LastIndex()) {
        currentMirrorProbed = mirrorSequencePool->GetIndex(currentProbedIndex);
        if (currentMirrorProbed) AnimatorOf(currentMirrorProbed)->SetInteger(H::PLACEHOLDER, int(PlaceholderStates::NEXT));
    }
}

void DSSGame::Update_Playing() {
    if (isGameOver || gameState != GameStates::PLAYING) return;
    if (!slideOnset_.presented && slideOnset_.Resolve()) timeStartedTrial = slideOnset_.time;
    NoteStall(true);
    fpsdata.AddFrameUpdate(engine::Time::deltaTime);
    if (fpsCounter) fpsCounter->LogUpdate(fpsdata);
    if (Now() >= timeStartedGame + GAME_TIME_LIMIT) {
        // Time is up: an answer given in this frame no longer counts.
        GameOver();
        return;
    }
    CheckInput();
    // Recycling comes after the answer, since a right one moves the index on, and before
    // ResolveCurrentPieces, which can then find pieces that have just come into the window.
    if (sequencePool) sequencePool->CheckBounds();
    if (mirrorSequencePool) mirrorSequencePool->CheckBounds();
    ResolveCurrentPieces();
}

// Goes from key to button id to button. Keys are tried from 1 to 6, so when two go down in the
// same frame, the lower one that has a button wins.
GameObject* DSSGame::ButtonForKey() const {
    for (int key : {InputKeys::KEY1, InputKeys::KEY2, InputKeys::KEY3, InputKeys::KEY4, InputKeys::KEY5, InputKeys::KEY6}) {
        if (!engine::Input::GetKeyDown(key)) continue;
        const auto id = keyIndex.find(key);
        if (id == keyIndex.end()) continue;
        const auto button = buttonIndex.find(id->second);
        if (button != buttonIndex.end()) return button->second;
    }
    return nullptr;
}

void DSSGame::CheckInput() {
    QPointF screen;
    // Starts as the current time; ClassifyInput can replace it with the time the input arrived,
    // which is the one scored.
    double at = Now();
    const InputType type = ClassifyInput(&screen, &at);
    if (type == InputType::NONE) return;
    if (!AcceptInput(at)) return;
    answerTime_ = at;
    GameObject* answer = type == InputType::KEY ? ButtonForKey() : RaycastPointer(screen).gameObject;
    if (!answer) return;  // consumed by the debounce, nothing else
    if (DSSTTrialStorage* trial = currentTrialStorage()) trial->inputType = ConvertInputType(type);
    if (answer->name() == ExpectedSymbol()) ChoiceWasRight(answer);
    else ChoiceWasWrong(answer);
}

void DSSGame::ResetOtherButtons(GameObject* except) {
    for (auto& [id, b] : buttonIndex)
        if (b != except) AnimatorOf(b)->SetTrigger(H::HIGHLIGHT_RESET);
}

void DSSGame::ChoiceWasRight(GameObject* button) {
    PlaySound_Correct();
    ResetOtherButtons(button);
    if (engine::Animator* anim = AnimatorOf(button)) {
        // A reset left from an earlier answer would cut this press pulse short.
        anim->ResetTrigger(H::HIGHLIGHT_RESET);
        anim->SetTrigger(H::HIGHLIGHT_TRIGGER);
    }
    // Runs to the right answer, with the time spent on wrong tries included: a trial started at
    // 10.0 s and solved at 11.25 s gives 1250.
    if (DSSTTrialStorage* trial = currentTrialStorage()) trial->CompletionTimeInMilisecs = MillisecondsBetween(timeStartedTrial, answerTime_);
    if (currentMirrorProbed) {
        AnimatorOf(currentMirrorProbed)->SetInteger(H::PLACEHOLDER, int(PlaceholderStates::OFF));
        NodeOf(currentMirrorProbed)->Setup(DiscNodeTypes::SYMBOL, ExpectedSymbol(), true);
    }
    // Must come last: it moves the index and the slot on, and the lines above still need those of
    // the answered digit.
    MoveToNext();
}

// Leaves the index, the slot and the trial's clock alone, so the player tries the same digit
// again. Two misses before the right button give one trial with Errors raised by 2.
void DSSGame::ChoiceWasWrong(GameObject* button) {
    PlaySound_Incorrect();
    ResetOtherButtons(button);
    if (engine::Animator* anim = AnimatorOf(button)) anim->SetTrigger(H::HIGHLIGHT_ERROR);
    if (DSSTTrialStorage* trial = currentTrialStorage()) trial->Errors += 1;
    if (currentMirrorProbed) AnimatorOf(currentMirrorProbed)->SetInteger(H::PLACEHOLDER, int(PlaceholderStates::WRONG));
}

// ---- the end ----------------------------------------------------------------------------------

void DSSGame::GameOver() {
    // The trial open at the time limit stays in the list, so after 40 right answers Trials holds
    // 41 entries.
    metrics->TimeCompleted = DateTime::Now();
    metrics->environmentalPerformanceRatingAverage = fpsdata.RatingAverage();
    metrics->environmentalPerformanceRatingCritical = fpsdata.RatingCritical();
    VESKAGame::GameOver();
}

void DSSGame::StartOutro() {
    gameState = GameStates::OUTRO;
    if (renderLines) renderLines->StartOutro();
    if (refUI)
        if (auto* clip = refUI->GetComponent<LegacyAnimation>()) clip->Play(INSTRUCTIONS_FADE_OUT);
    for (engine::Animator* a : introOutroAnimators) a->SetTrigger(H::USHER_OUTRO);
    PlaySound_Outro();
    stateUpdater = [this] { Update_Outro(); };
}

void DSSGame::GameExit() {
    AppManager::GamePerformanceData(fpsdata);
    if (AppManager* app = AppManager::Instance()) app->GameOver(metrics);
}

void DSSGame::OnDestroy() {
    // Stops a slide still under way, so that it does not go on driving an object that is being
    // destroyed.
    if (slideTween_) engine::Tween::Cancel(slideTween_);
    engine::FrameRate::targetFrameRate = previousFrameRate_;
}

}  // namespace veska
