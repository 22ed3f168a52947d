/*
 * Draws a ring out of two circles, a three-quarter filled one with a smaller one in the background
 * colour on top, and turns it a little every frame.
 */
#include "platform_link/screens/waiting_indicator.h"

#include "app/ui/ui_kit.h"
#include "engine/time.h"
#include "engine/ui.h"

namespace veska {

void WaitingIndicator::Update() {
    // Unscaled: a paused or slowed app clock must not look like a stalled request.
    angle_ -= kDegreesPerSecond * float(engine::Time::unscaledDeltaTime);
    // At 240 degrees a second a turn takes 1.5 seconds; wrapping keeps the angle small however
    // long the wait is.
    if (angle_ <= -360) angle_ += 360;
    gameObject()->setLocalRotation(angle_);
}

engine::GameObject* WaitingIndicator::Create(engine::GameObject* parent, QVector2D pos, float diameter) {
    engine::GameObject* spinner = ui::Rect(parent, "WaitingIndicator", {0.5f, 0.5f}, pos, {diameter, diameter});
    auto* ring = spinner->AddComponent<engine::Image>();
    ring->type = engine::Image::Type::Filled;
    ring->fillAmount = 0.75f;
    ring->circle = true;
    ring->color = ui::Style::primary;
    ring->raycastTarget = false;
    // Covers the middle: at diameter 100 the hole is 72 wide and the ring 14 thick. It looks empty
    // only in front of the same background colour.
    engine::GameObject* hole = ui::Rect(spinner, "Hole", {0.5f, 0.5f}, {0, 0}, {diameter * 0.72f, diameter * 0.72f});
    auto* holeImg = hole->AddComponent<engine::Image>();
    holeImg->circle = true;
    holeImg->color = ui::Style::background;
    holeImg->raycastTarget = false;
    spinner->AddComponent<WaitingIndicator>();
    spinner->SetActive(false);
    return spinner;
}

}  // namespace veska
