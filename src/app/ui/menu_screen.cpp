#include "app/ui/menu_screen.h"

#include <utility>

#include "engine/ui.h"

namespace veska {

using engine::AnimationCurve;

std::shared_ptr<const engine::AnimatorController> MenuScreenAnimController::Controller() {
    static const std::shared_ptr<const engine::AnimatorController> c = [] {
        auto ctl = std::make_shared<engine::AnimatorController>();
        ctl->AddBool("In");
        ctl->AddBool("Out");
        auto& l = ctl->AddLayer("Base");
        const auto smooth = [](std::vector<engine::Keyframe> k) {
            return AnimationCurve(std::move(k), AnimationCurve::Interpolation::Smooth);
        };
        // The constant states hold the values where In starts and ends, so entering or leaving
        // that fade does not jump. Out ends at slide -30 and Hidden holds 40, but alpha is 0 on
        // both sides of that step.
        l.AddState("Hidden", 1, true).Track("alpha", AnimationCurve::Constant(0)).Track("slide", AnimationCurve::Constant(40));
        l.AddState("In", 0.3f).Track("alpha", smooth({{0, 0}, {0.3f, 1}})).Track("slide", smooth({{0, 40}, {0.3f, 0}}));
        l.AddState("Shown", 1, true).Track("alpha", AnimationCurve::Constant(1)).Track("slide", AnimationCurve::Constant(0));
        l.AddState("Out", 0.2f).Track("alpha", smooth({{0, 1}, {0.2f, 0}})).Track("slide", smooth({{0, 0}, {0.2f, -30}}));
        l.SetDefaultState("Hidden");
        // From-state transitions only: a screen that is in (or shown) must not restart its fade.
        l.AddTransition("Hidden", "In").If("In");
        // Lets a screen turned on during its fade-out come back without passing through Hidden.
        l.AddTransition("Out", "In").If("In");
        l.AddTransition("In", "Shown").ExitTime(1);
        l.AddTransition("In", "Out").If("Out");
        l.AddTransition("Shown", "Out").If("Out");
        l.AddTransition("Out", "Hidden").ExitTime(1);
        return std::shared_ptr<const engine::AnimatorController>(ctl);
    }();
    return c;
}

void MenuScreenAnimController::lookUp() {
    // A component already assigned or present is kept. On() and Off() call this too, so they also
    // work before Awake().
    if (!animator) animator = gameObject()->GetComponent<engine::Animator>();
    if (!animator) animator = gameObject()->AddComponent<engine::Animator>(Controller());
    if (!canvasGroup) canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>();
    if (!canvasGroup) canvasGroup = gameObject()->AddComponent<engine::CanvasGroup>();
}

void MenuScreenAnimController::Awake() {
    lookUp();
    // As the animator's first state has it (hidden): a scene's first picture, drawn before any
    // animation has run, must not show a screen that is about to fade in.
    canvasGroup->setAlpha(0);
}

void MenuScreenAnimController::EnsureBuilt() {
    if (!buildContent) return;
    // Wired whole before any of its components wakes up.
    engine::GameObject* g = gameObject();
    const bool active = g->activeSelf();
    g->SetActive(false);
    std::exchange(buildContent, {})();
    g->SetActive(active);
}

void MenuScreenAnimController::On() {
    EnsureBuilt();
    lookUp();
    animator->SetBool("In", true);
    animator->SetBool("Out", false);
    canvasGroup->interactable = true;
    canvasGroup->blocksRaycasts = true;
    for (engine::GameObject* c : gameObject()->children()) c->SetActive(true);
    if (onAction) onAction();
    isOn = true;
}

void MenuScreenAnimController::Off() {
    lookUp();
    animator->SetBool("In", false);
    animator->SetBool("Out", true);
    canvasGroup->interactable = false;
    canvasGroup->blocksRaycasts = false;
    // Runs only for a screen that was on, while its children are still active.
    if (isOn && offAction) offAction();
    for (engine::GameObject* c : gameObject()->children()) c->SetActive(false);
    isOn = false;
}

void MenuScreenAnimController::LateUpdate() {
    if (!animator || !canvasGroup) return;
    canvasGroup->setAlpha(animator->Sample("alpha", isOn ? 1.0f : 0.0f));
    const float slide = animator->Sample("slide", 0);
    // The position is written only when the slide changes. The sign is flipped, so y goes from -40
    // to 0 on the way in and on to 30 on the way out.
    if (slide != slide_) {
        slide_ = slide;
        gameObject()->setAnchoredPosition(0, -slide);
    }
}

}  // namespace veska
