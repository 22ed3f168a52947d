#include "task_framework/veska_game.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/world.h"
#include "task_framework/animator_hashes.h"

namespace veska {

double VESKAGame::Now() { return engine::Time::realtimeSinceStartup; }

std::int32_t VESKAGame::MillisecondsBetween(double from, double to) {
    const double ms = (to - from) * 1000.0;
    if (!std::isfinite(ms)) return 0;
    return std::int32_t(std::nearbyint(std::clamp(ms, -2.0e9, 2.0e9)));  // default rounding: halves to even
}

void VESKAGame::Onset::Shown() {
    frame = engine::Time::frameCount;
    time = engine::Time::realtimeSinceStartup;
    presented = false;
}

bool VESKAGame::Onset::Resolve() {
    if (!presented && frame >= 0 && engine::Time::presentedFrame >= frame) {
        time = engine::Time::presentedTime;
        presented = true;
    }
    return presented;
}

void VESKAGame::Awake() {
    audioSource = gameObject()->AddComponent<engine::AudioSource>();
    audioSourceStart = gameObject()->AddComponent<engine::AudioSource>();
    audioSourceStart->clip = audioStart;
    keyIndex = {{InputKeys::KEY1, "1"}, {InputKeys::KEY2, "2"}, {InputKeys::KEY3, "3"},
                {InputKeys::KEY4, "4"}, {InputKeys::KEY5, "5"}, {InputKeys::KEY6, "6"}};
    if (engine::World* w = gameObject()->world())
        if (engine::GameObject* t = w->FindWithTag("PerfTracker")) fpsCounter = t->GetComponent<PerformanceTracker>();
}

void VESKAGame::Start() {
    engine::FrameRate::targetFrameRate = 60;
    // Each task lays out its board once, for the window it starts in; should the window narrow
    // later, the view grows so that board stays whole and every button stays reachable.
    if (engine::Camera* cam = refCamera ? refCamera : engine::Camera::main()) cam->KeepViewWidth();
    if (audioSourceStart && !audioSourceStart->clip) audioSourceStart->clip = audioStart;
}

void VESKAGame::StartIntro() {
    gameState = GameStates::INTRO;
    isIntroTweenDone = true;
    for (engine::Animator* a : introOutroAnimators) a->SetTrigger(AnimatorHashes::USHER_INTRO);
    stateUpdater = [this] { Update_Intro(); };
}

void VESKAGame::StartIntroStepped() {
    gameState = GameStates::INTRO;
    isIntroTweenDone = true;
    StartCoroutine(StartIntro_Enumerator(0.05f));
    stateUpdater = [this] { Update_Intro(); };
}

engine::Routine VESKAGame::StartIntro_Enumerator(float interval) {
    const auto animators = introOutroAnimators;
    for (engine::Animator* a : animators) {
        a->SetTrigger(AnimatorHashes::USHER_INTRO);
        co_await engine::Seconds{interval};
    }
}

engine::Routine VESKAGame::StartOutro_Enumerator(float interval) {
    co_await engine::Seconds{1.0f};
    PlaySound_Outro();
    const auto animators = introOutroAnimators;
    for (engine::Animator* a : animators) {
        a->SetTrigger(AnimatorHashes::USHER_OUTRO);
        co_await engine::Seconds{interval};
    }
}

void VESKAGame::StartOutro() {
    gameState = GameStates::OUTRO;
    for (engine::Animator* a : introOutroAnimators) a->SetTrigger(AnimatorHashes::USHER_OUTRO);
    stateUpdater = [this] { Update_Outro(); };
}

void VESKAGame::StartGame() {
    gameState = GameStates::PLAYING;
    timeStartedGame = Now();
    fpsdata = PerformanceData();
    stateUpdater = [this] { Update_Playing(); };
}

void VESKAGame::Update() {
    if (stateUpdater) {
        auto run = stateUpdater;  // the updater may replace itself
        run();
    }
}

void VESKAGame::Update_Intro() {
    for (engine::Animator* a : introOutroAnimators) {
        if (!a->isInitialized()) return;
        if (!a->GetCurrentAnimatorStateInfo(LAYER_USHER).IsName("USHER.USHER_DONE")) return;
    }
    if (isIntroTweenDone) StartGame();
}

void VESKAGame::Update_Outro() {
    if (gameState != GameStates::OUTRO) return;
    for (engine::Animator* a : introOutroAnimators) {
        const engine::AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(LAYER_USHER);
        if (!info.IsName("USHER.USHER_OUTRO") || info.normalizedTime < 1.0f) return;
    }
    stateUpdater = nullptr;
    gameState = GameStates::IDLE;
    ++exitCalls_;
    GameExit();
}

void VESKAGame::Update_Playing() {
    if (isGameOver || gameState != GameStates::PLAYING) return;
    fpsdata.AddFrameUpdate(engine::Time::deltaTime);
    if (fpsCounter) fpsCounter->LogUpdate(fpsdata);
    CheckInput();
}

void VESKAGame::PlaySound_Correct() {
    if (audioCorrect.empty()) return;
    if (audioCorrectIndex < 0 || audioCorrectIndex >= int(audioCorrect.size())) audioCorrectIndex = 0;
    audioSource->PlayOneShot(audioCorrect[size_t(audioCorrectIndex)]);
    audioCorrectIndex = (audioCorrectIndex + 1) % int(audioCorrect.size());
}

void VESKAGame::PlaySound_Incorrect() {
    audioCorrectIndex = 0;
    if (audioIncorrect) audioSource->PlayOneShot(audioIncorrect);
}

void VESKAGame::PlaySound_Intro() {
    if (audioIntro) audioSource->PlayOneShot(audioIntro);
}

void VESKAGame::PlaySound_Outro() {
    if (audioOutro) audioSource->PlayOneShot(audioOutro);
}

void VESKAGame::PlaySound_Start(float delay) {
    if (!audioSourceStart->clip) audioSourceStart->clip = audioStart;
    if (audioSourceStart->clip) audioSourceStart->PlayDelayed(delay);
}

void VESKAGame::GameOver() {
    isGameOver = true;
    StartOutro();
}

InputTypes VESKAGame::ConvertInputType(InputType type) {
    switch (type) {
        case InputType::MOUSE: return InputTypes::Mouse;
        case InputType::TOUCH: return InputTypes::Touch;
        case InputType::KEY: return InputTypes::Keyboard;
        default: return InputTypes::None;
    }
}

VESKAGame::InputType VESKAGame::ClassifyInput(QPointF* screen, double* at) const {
    // Any finger that comes down counts: a thumb or palm resting on the tablet must not hide a tap.
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
        const engine::Touch t = engine::Input::GetTouch(i);
        if (t.phase != engine::TouchPhase::Began) continue;
        if (screen) *screen = t.position;
        if (at) *at = t.timestamp;
        return InputType::TOUCH;
    }
    if (engine::Input::GetMouseButtonDown(0)) {
        if (screen) *screen = engine::Input::mousePosition();
        if (at) *at = engine::Input::GetMouseButtonDownTime(0);
        return InputType::MOUSE;
    }
    if (engine::Input::anyKeyDown()) {
        if (at) {
            // The earliest key of the frame.
            double first = Now();
            bool any = false;
            for (int key : engine::Input::keysDownThisFrame()) {
                const double t = engine::Input::GetKeyDownTime(key);
                if (!any || t < first) first = t;
                any = true;
            }
            *at = first;
        }
        return InputType::KEY;
    }
    return InputType::NONE;
}

bool VESKAGame::AcceptInput(double at) {
    // Times are sums of floating-point steps: allow a hair of slack at exactly INPUT_DELAY.
    if (at - lastInputTime < double(INPUT_DELAY) - 1e-5) return false;
    lastInputTime = at;
    AddCriticalMoment();
    return true;
}

void VESKAGame::AddCriticalMoment() {
    fpsdata.AddCriticalMoment(float(engine::Time::realDeltaTime));
    lastCriticalFrame_ = engine::Time::frameCount;
}

void VESKAGame::NoteStall(bool trialOpen) {
    if (!trialOpen || engine::Time::realDeltaTime <= PerformanceData::CRITICAL_THRESHOLD) return;
    if (lastCriticalFrame_ == engine::Time::frameCount) return;
    AddCriticalMoment();
}

void VESKAGame::CheckInput() {
    // The base only debounces: pointer first, then touch, then keys.
    double at = Now();
    if (ClassifyInput(nullptr, &at) == InputType::NONE) return;
    if (at - lastInputTime < double(INPUT_DELAY) - 1e-5) return;
    lastInputTime = at;
}

engine::RaycastHit VESKAGame::RaycastPointer(QPointF screen) const {
    engine::Camera* cam = refCamera ? refCamera : engine::Camera::main();
    if (!cam || !gameObject()->world()) return {};
    return engine::Physics::RaycastWorld(*gameObject()->world(), cam->ScreenToWorldPoint(screen));
}

std::vector<QVector3D> VESKAGame::GetDistributedPositions(QVector3D anchor, float spacing, int count) {
    std::vector<QVector3D> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(anchor.x() + float(i) * spacing - float(count - 1) * spacing * 0.5f, anchor.y(), anchor.z());
    return out;
}

}  // namespace veska
