#pragma once
// One menu screen's in/out animation. The animator's "In"/"Out" bools drive the screen's canvas
// group: it fades and slides in when turned on, out when turned off. The screen's own controller
// hears about it through onAction / offAction.
#include <functional>
#include <memory>

#include "engine/animator.h"
#include "engine/object.h"

namespace engine {
class CanvasGroup;
}

namespace veska {

class MenuScreenAnimController : public engine::Behaviour {
public:
    engine::Animator* animator = nullptr;
    engine::CanvasGroup* canvasGroup = nullptr;
    std::function<void()> onAction;
    std::function<void()> offAction;
    // What the screen holds, built when it is first shown (or by EnsureBuilt): a scene's first
    // frame need not wait for screens that are not on it.
    std::function<void()> buildContent;
    bool isOn = false;

    // Builds the content now if it is still to be built (a screen not shown yet, whole).
    void EnsureBuilt();

    void Awake() override;
    void On();
    void Off();
    void LateUpdate() override;

    // The controller every screen shares ("In"/"Out" bools; Hidden, In, Shown, Out states).
    static std::shared_ptr<const engine::AnimatorController> Controller();

private:
    void lookUp();
    float slide_ = 0;
};

}  // namespace veska
