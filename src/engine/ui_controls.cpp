/*
 * Implements the interactive controls (toggles and their groups, scrollbars, scroll views, text
 * fields), the layout components that place children, and factories that assemble ready-made
 * controls. Pointer handlers record a press or drag, and the per-frame Update and LateUpdate calls
 * carry on from there: paging, flings, spring-back, geometry and focus. A scroll view and its
 * scrollbars drive each other through listeners, with a flag that breaks the loop. Layout runs
 * from the topmost layout ancestor, children before parents, and a frame stamp keeps components
 * from repeating it in the same frame. One text field in the whole program can hold the focus,
 * through a file-level pointer.
 */
#include "engine/ui_controls.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <cmath>

#include "engine/input.h"
#include "engine/object_item.h"
#include "engine/time.h"
#include "engine/world.h"

namespace engine {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Axis 0 is x and any other value is y, which lets the scroll code below run the same steps for
// both axes.
double& at(QPointF& p, int axis) { return axis == 0 ? p.rx() : p.ry(); }
double at(const QPointF& p, int axis) { return axis == 0 ? p.x() : p.y(); }

// Flips between the y-up screen and the y-down scene: with a screen 1080 high, a point at y 100
// becomes scene y 980.
QPointF sceneOf(QPointF screen) { return {screen.x(), Screen::height - screen.y()}; }

// A screen point (pixels, origin bottom-left) in an object's local space (y up).
QPointF localPoint(const GameObject* g, QPointF screen) {
    // The mapping below uses the item transforms, so the canvases must first take up the current
    // screen size and scale; otherwise a press just after a resize would land in the wrong place.
    for (Canvas* c : Canvas::all()) c->refresh();
    return g->item()->mapFromScene(sceneOf(screen));
}

// False for a null object, so callers can pass a handle or viewport that was not set.
bool contains(const GameObject* g, QPointF screen) { return g && g->localRect().contains(localPoint(g, screen)); }

// The object itself counts as within its root; a null `g` (nothing was hit) gives false.
bool within(const GameObject* g, const GameObject* root) {
    for (; g; g = g->parent())
        if (g == root) return true;
    return false;
}

// Called every frame by the scrollbars, so it leaves early when the anchors already match and does
// not mark the layout dirty for nothing. An object without a rect goes on even if the values
// happen to be equal.
void setAnchors(GameObject* g, QVector2D min, QVector2D max) {
    const auto& r = g->rectData();
    if (g->hasRect() && r.anchorMin == min && r.anchorMax == max) return;
    auto& w = g->rect();
    w.anchorMin = min;
    w.anchorMax = max;
    g->markLayoutDirty();
}

}  // namespace

// ---- Toggle -------------------------------------------------------------------------------

Toggle::~Toggle() {
    // The group keeps plain pointers to its toggles, so a dying toggle must take itself off the
    // list.
    if (group_) group_->UnregisterToggle(this);
}

// Works together with RegisterToggle, which calls back here when the toggle does not yet point at
// that group. group_ is therefore assigned before registering: the callback condition is then
// false and the recursion ends. A toggle that is already on when it joins switches the others of
// the group off.
void Toggle::setGroup(ToggleGroup* g) {
    if (g == group_) return;
    if (group_) group_->UnregisterToggle(this);
    group_ = g;
    if (g) {
        g->RegisterToggle(this);
        if (isOn_) g->NotifyToggleOn(this);
    }
}

// Order matters for listeners: the state changes first, then the other toggles of the group go off
// and report it, and this toggle's own graphic and event come last. A call that changes nothing,
// or is refused, notifies nobody.
void Toggle::set(bool on, bool notify) {
    if (on == isOn_) return;
    // The last toggle of a group that may not be switched off stays on.
    if (!on && group_ && group_->active() && !group_->allowSwitchOff) {
        // With A on and B off, switching A off finds no other toggle on and is refused. Switching
        // B on does turn A off, because NotifyToggleOn writes the state directly and does not pass
        // through this check.
        bool other = false;
        for (Toggle* t : group_->toggles())
            if (t != this && t->isOn_) other = true;
        if (!other) return;
    }
    isOn_ = on;
    if (on && group_ && group_->active()) group_->NotifyToggleOn(this, notify);
    UpdateGraphic();
    if (notify) onValueChanged.Invoke(isOn_);
}

// The check mark is shown by enabling its component. Code that assigns `graphic` by hand has to
// call this once to bring it in line with isOn_.
void Toggle::UpdateGraphic() {
    if (graphic) graphic->setEnabled(isOn_);
}

// Flips the state without asking whether the toggle is interactable; that test belongs to
// OnPointerClick.
void Toggle::Click() { setIsOn(!isOn_); }

void Toggle::OnPointerClick(const PointerEvent&) {
    if (IsInteractable() && isActiveAndEnabled()) Click();
}

// ---- ToggleGroup --------------------------------------------------------------------------

ToggleGroup::~ToggleGroup() {
    // Toggles may outlive their group, and their destructor calls into group_, so the back
    // pointers are cleared here.
    for (Toggle* t : toggles_) t->group_ = nullptr;
}

// Can be called directly or from Toggle::setGroup. Called directly, it adds the toggle and then
// lets setGroup leave the old group; the nested call finds the toggle already listed and does not
// add it twice.
void ToggleGroup::RegisterToggle(Toggle* t) {
    if (t && std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
    if (t && t->group_ != this) t->setGroup(this);
}

// Leaves the toggle's on/off state alone, so a group can end up with nothing on after its lit
// toggle leaves; EnsureValidState repairs that.
void ToggleGroup::UnregisterToggle(Toggle* t) {
    std::erase(toggles_, t);
    if (t && t->group_ == this) t->group_ = nullptr;
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
    // Walks a copy because listeners run inside the loop and may add or remove toggles, which
    // would invalidate iterators into toggles_.
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (t == on || !t->isOn_) continue;
        // Written directly instead of through set(), so the allowSwitchOff rule is not consulted
        // while the selection moves from one toggle to another.
        t->isOn_ = false;
        t->UpdateGraphic();
        if (notify) t->onValueChanged.Invoke(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}

// Collects the toggles that are on, in the order they registered; whether their objects are active
// is not considered.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles_)
        if (t->isOn()) out.push_back(t);
    return out;
}

// Brings the group back to its rule: if one must be on and none is, the first registered toggle
// goes on; if several are on, the first of them stays and the rest go off with notification. An
// empty group is left as it is.
void ToggleGroup::EnsureValidState() {
    if (toggles_.empty()) return;
    if (!allowSwitchOff && !AnyTogglesOn()) {
        toggles_.front()->setIsOn(true);
        return;
    }
    const auto on = ActiveToggles();
    if (on.size() > 1) NotifyToggleOn(on.front());
}

// ---- Scrollbar ----------------------------------------------------------------------------

void Scrollbar::setSize(float s) {
    s = clamp01(s);
    if (s == size_) return;
    size_ = s;
    UpdateVisuals();
}

void Scrollbar::setDirection(Direction d) {
    direction_ = d;
    UpdateVisuals();
}

void Scrollbar::setHandleRect(GameObject* handle) {
    handle_ = handle;
    UpdateVisuals();
}

// The value is clamped and snapped before it is compared, so a drag that stays within one step
// neither moves the handle nor notifies.
void Scrollbar::set(float v, bool notify) {
    v = clamp01(v);
    // With 5 steps the values are 0, 0.25, 0.5, 0.75 and 1: 0.3 becomes round(1.2) / 4 = 0.25.
    // Counts of 0 and 1 mean a continuous bar, which also avoids dividing by zero.
    if (numberOfSteps > 1) v = std::round(v * float(numberOfSteps - 1)) / float(numberOfSteps - 1);
    if (v == value_) return;
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

// The fraction of the sliding area the handle covers on screen, raised so that it stays long
// enough to grab. If minHandleLength is 40 and the area 200 long, a size_ of 0.05 is shown as 0.2.
// Placing and dragging the handle must both use this value, or the handle would drift from the
// pointer.
float Scrollbar::shownSize() const {
    float s = size_;
    if (handle_ && handle_->parent()) {
        const QRectF area = handle_->parent()->localRect();
        const double len = axis() == 0 ? area.width() : area.height();
        if (len > 0) s = std::max(s, float(std::min(1.0, double(minHandleLength) / len)));
    }
    return clamp01(s);
}

// Places the handle purely by anchors, so it follows its area when that is resized. Size 0.2 at
// value 0.25 gives a movement of 0.25 * 0.8 = 0.2: the handle spans 0.2 to 0.4, or 0.6 to 0.8 on a
// reversed bar. Across the bar it spans the full 0 to 1.
void Scrollbar::UpdateVisuals() {
    if (!handle_) return;
    const float s = shownSize();
    const float movement = clamp01(value_) * (1 - s);
    QVector2D min(0, 0), max(1, 1);
    const int a = axis();
    if (reversed()) {
        min[a] = 1 - movement - s;
        max[a] = 1 - movement;
    } else {
        min[a] = movement;
        max[a] = movement + s;
    }
    setAnchors(handle_, min, max);
}

void Scrollbar::pageTowards(QPointF screen) {
    if (!handle_ || contains(handle_, screen)) return;
    const QPointF local = localPoint(handle_, screen) - handle_->localRect().center();
    const float change = at(local, axis()) < 0 ? size_ : -size_;
    float v = value_ + (reversed() ? change : -change);
    // Rounding to four decimals keeps float error from piling up over repeated pages.
    v = std::round(clamp01(v) * 10000.0f) / 10000.0f;
    setValue(v);
}

// Turns the pointer into a value by finding where the handle's starting edge would be. On an area
// 200 long starting at 0 with a shown size of 0.2, a cursor at 120 puts that edge at 120 - 20 =
// 100 of the 160 units of travel, so the value is 0.625.
void Scrollbar::dragTo(QPointF screen) {
    if (!handle_ || !handle_->parent()) return;
    const GameObject* area = handle_->parent();
    const QRectF r = area->localRect();
    const int a = axis();
    const double len = a == 0 ? r.width() : r.height();
    const float s = shownSize();
    const double remaining = len * (1 - s);
    // The handle fills the whole area: there is no travel to divide by and nothing to drag.
    if (remaining <= 0) return;
    const QPointF cursor = localPoint(area, screen) - offset_;
    const double corner = at(cursor, a) - (a == 0 ? r.left() : r.top()) - len * s / 2;
    const float v = float(corner / remaining);
    setValue(reversed() ? 1 - v : v);
}

void Scrollbar::OnPointerDown(const PointerEvent& ev) {
    Selectable::OnPointerDown(ev);
    if (!IsInteractable()) return;
    pressScreen_ = ev.screen;
    // The first page happens right here; the frame is noted so that Update waits for a later one
    // and does not page twice in the same frame.
    pressFrame_ = Time::frameCount;
    trackPressed_ = !contains(handle_, ev.screen);
    if (trackPressed_) pageTowards(ev.screen);
}

void Scrollbar::OnPointerUp(const PointerEvent& ev) {
    Selectable::OnPointerUp(ev);
    trackPressed_ = false;
}

// Keeps the distance between the press and the handle's centre so that the handle does not jump
// when the drag starts. It is measured from the press point, not from the current one, which has
// already travelled the drag threshold. A drag begun on the track has no offset and centres the
// handle on the pointer.
void Scrollbar::OnBeginDrag(const PointerEvent& ev) {
    if (!IsInteractable()) return;
    dragging_ = true;
    trackPressed_ = false;
    offset_ = {};
    if (contains(handle_, ev.pressScreen)) offset_ = localPoint(handle_, ev.pressScreen) - handle_->localRect().center();
}

void Scrollbar::OnDrag(const PointerEvent& ev) {
    if (dragging_ && IsInteractable()) dragTo(ev.screen);
}

void Scrollbar::OnEndDrag(const PointerEvent&) { dragging_ = false; }

void Scrollbar::Update() {
    // Holding the track keeps paging, one page a frame, until the handle reaches the pointer.
    if (trackPressed_ && pressed_ && !dragging_ && Time::frameCount > pressFrame_ && IsInteractable())
        pageTowards(pressScreen_);
}

void Scrollbar::LateUpdate() {
    Selectable::LateUpdate();
    UpdateVisuals();  // the sliding area may have changed size
}

// ---- ScrollRect ---------------------------------------------------------------------------

namespace {

// Spring towards a target (critically damped), as scroll views settle back after an overscroll.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps the division below defined when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float out = target + (change + temp) * exp;
    // True when the step passed the target from either side (or started on it and did not rise);
    // the value then lands on the target and the motion stops, so the spring does not swing back
    // and forth.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

// How far content dragged past its edge by `over` shows: less and less the further it goes.
float rubberDelta(float over, float viewSize) {
    // With a view of 500, content pulled 100 too far shows 1 - 1 / 1.11 = 0.099 of the view, about
    // 50. The sign of `over` is kept and the result stays below the view size however far the pull
    // goes. An empty view gives 0 instead of a division by zero.
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

}  // namespace

// The bars' events hold callbacks that capture this object, so both must be disconnected before it
// goes.
ScrollRect::~ScrollRect() {
    unlink(vbar_, vListener_, vGone_);
    unlink(hbar_, hListener_, hGone_);
}

// Takes references to the members for one axis, so the same code serves both bars; calling it with
// no bar linked only resets the ids.
void ScrollRect::unlink(Scrollbar*& slot, int& listener, int& gone) {
    if (slot) {
        slot->onValueChanged.RemoveListener(listener);
        slot->destroyed.RemoveListener(gone);
    }
    slot = nullptr;
    listener = gone = 0;
}

// Replaces the bar of one axis. The slot and both ids must be members of this object, not locals:
// the `destroyed` callback keeps references to them long after this call returns.
void ScrollRect::link(Scrollbar*& slot, int& listener, int& gone, Scrollbar* bar, int axis) {
    unlink(slot, listener, gone);
    slot = bar;
    if (!bar) return;
    listener = bar->onValueChanged.AddListener([this, axis](float v) {
        // updateScrollbars writes to the bar and so triggers this listener; without the flag the
        // bar's clamped and possibly stepped value would be written back into the content
        // position.
        if (!updatingBars_) setNormalized(v, axis);
    });
    // If the bar dies first the link is simply forgotten, so unlink does not later reach for
    // listeners on an object that is gone.
    gone = bar->destroyed.AddListener([&slot, &listener, &gone] {
        slot = nullptr;
        listener = gone = 0;
    });
    havePrev_ = false;  // the bar shows the current position on the next frame
}

void ScrollRect::setVerticalScrollbar(Scrollbar* bar) { link(vbar_, vListener_, vGone_, bar, 1); }
void ScrollRect::setHorizontalScrollbar(Scrollbar* bar) { link(hbar_, hListener_, hGone_, bar, 0); }

void ScrollRect::ensureClip() {
    GameObject* vp = viewRect();
    // Runs every frame but does its work once per viewport; when another viewport is assigned,
    // that one is clipped on the next frame.
    if (!vp || vp == clipped_) return;
    if (auto* oi = dynamic_cast<ObjectItem*>(vp->item())) oi->setClipsChildren(true);
    clipped_ = vp;
}

// In y-up space QRectF's top() is the smaller y, so `min` is the lower left corner and `max` the
// upper right.
ScrollRect::Bounds ScrollRect::viewBounds() const {
    const QRectF r = viewRect() ? viewRect()->localRect() : QRectF();
    return {QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom())};
}

// The content's rect in the viewport's local space, which makes it directly comparable with
// viewBounds(). The result is at least as large as the view on both axes, and the offset and
// scroll fraction calculations rely on that.
ScrollRect::Bounds ScrollRect::contentBounds() const {
    if (!content || !viewRect()) return {};
    const QRectF r = content->item()->mapRectToItem(viewRect()->item(), content->localRect());
    QPointF size(r.width(), r.height());
    QPointF centre = r.center();
    // Content smaller than the view counts as view-sized, grown away from its pivot.
    const Bounds view = viewBounds();
    const QVector2D pivot = content->rectData().pivot;
    for (int a = 0; a < 2; ++a) {
        const double excess = at(view.size(), a) - at(size, a);
        if (excess > 0) {
            // Example: a view from -200 to 200 and content 300 high from -100 to 200 with its
            // pivot at the top. The excess of 100 moves the centre from 50 to 0, so the bounds
            // become -200 to 200: the top edge stays and the growth goes downwards.
            at(centre, a) -= excess * (pivot[a] - 0.5);
            at(size, a) = at(view.size(), a);
        }
    }
    return {centre - size / 2, centre + size / 2};
}

// The correction that would bring the content back over the view if it first moved by `delta`;
// zero on an axis where the view stays covered. With a view from 0 to 400 and content from 0 to
// 1000, moving by +30 opens a gap of 30 at the start and returns -30. The 0.001 tolerance keeps
// rounding errors from counting as an overscroll.
QPointF ScrollRect::calculateOffset(QPointF delta) const {
    QPointF offset;
    if (movementType == MovementType::Unrestricted || !content) return offset;
    const Bounds view = viewBounds();
    Bounds c = contentBounds();
    c.min += delta;
    c.max += delta;
    if (horizontal) {
        const double maxOffset = view.max.x() - c.max.x(), minOffset = view.min.x() - c.min.x();
        if (minOffset < -0.001) offset.rx() = minOffset;
        else if (maxOffset > 0.001) offset.rx() = maxOffset;
    }
    if (vertical) {
        const double maxOffset = view.max.y() - c.max.y(), minOffset = view.min.y() - c.min.y();
        if (maxOffset > 0.001) offset.ry() = maxOffset;
        else if (minOffset < -0.001) offset.ry() = minOffset;
    }
    return offset;
}

// 0 shows the content's lower or left end, 1 its upper or right end. With a view from -200 to 200
// and content from -800 to 200, 600 is hidden and (-200 + 800) / 600 = 1, the top. Overscrolled
// content gives values outside 0 to 1.
float ScrollRect::normalized(int axis) const {
    if (!content) return 0;
    const Bounds view = viewBounds(), c = contentBounds();
    const double hidden = at(c.size(), axis) - at(view.size(), axis);
    // Nothing is hidden, so there is no range to divide by; the answer is 1 at rest and 0 if the
    // content's lower edge has been moved above the view's.
    if (hidden <= 0.001) return at(view.min, axis) >= at(c.min, axis) - 0.001 ? 1 : 0;
    return float((at(view.min, axis) - at(c.min, axis)) / hidden);
}

void ScrollRect::setNormalized(float v, int axis) {
    if (!content) return;
    // The bounds read below depend on the content's size, so pending layout must be applied first;
    // otherwise a jump to the end right after adding items would use the old height.
    LayoutRebuilder::ForceRebuild(LayoutRebuilder::LayoutRoot(content));
    const Bounds view = viewBounds(), c = contentBounds();
    const double hidden = at(c.size(), axis) - at(view.size(), axis);
    const double minPosition = at(view.min, axis) - v * hidden;
    QVector2D pos = content->anchoredPosition();
    // Shifts the anchored position by the distance the lower edge has to travel. With a view from
    // -200 to 200 and content from -800 to 200, v = 0 moves the content by -200 + 800 = 600, which
    // brings its lower end into view.
    const float target = float(pos[axis] + minPosition - at(c.min, axis));
    if (std::abs(pos[axis] - target) > 0.01f) {
        pos[axis] = target;
        content->setAnchoredPosition(pos);
        // Any fling on this axis ends, or it would carry the content away from the position just
        // asked for.
        velocity_[axis] = 0;
    }
}

// An axis that is not scrollable keeps its own position. The caller must have checked that
// `content` is set.
void ScrollRect::setContentPosition(QPointF p) {
    QVector2D pos = content->anchoredPosition();
    if (horizontal) pos.setX(float(p.x()));
    if (vertical) pos.setY(float(p.y()));
    if (pos != content->anchoredPosition()) content->setAnchoredPosition(pos);
}

QPointF ScrollRect::cursorIn(QPointF screen) const { return localPoint(viewRect(), screen); }

void ScrollRect::OnBeginDrag(const PointerEvent& ev) {
    if (!content || !isActiveAndEnabled()) return;
    velocity_ = {};
    dragging_ = true;
    // From the press: the content stays under the finger, threshold travel included.
    pointerStart_ = cursorIn(ev.pressScreen);
    // Drags are computed from this starting position plus the whole pointer travel, not step by
    // step, so clamping and rubber banding do not add up from one event to the next.
    const QVector2D p = content->anchoredPosition();
    contentStart_ = QPointF(p.x(), p.y());
}

void ScrollRect::OnDrag(const PointerEvent& ev) {
    if (!dragging_ || !content || !isActiveAndEnabled()) return;
    const QPointF delta = cursorIn(ev.screen) - pointerStart_;
    QPointF pos = contentStart_ + delta;
    const QVector2D cur = content->anchoredPosition();
    const QPointF offset = calculateOffset(pos - QPointF(cur.x(), cur.y()));
    // This is the hard stop at the edge. For elastic movement part of the overshoot is given back
    // below: 100 too far yields an offset of -100, and subtracting its rubber value of about -50
    // in a view of 500 leaves the content some 50 past the edge.
    pos += offset;
    if (movementType == MovementType::Elastic) {
        const QPointF view = viewBounds().size();
        if (offset.x() != 0) pos.rx() -= rubberDelta(float(offset.x()), float(view.x()));
        if (offset.y() != 0) pos.ry() -= rubberDelta(float(offset.y()), float(view.y()));
    }
    setContentPosition(pos);
}

void ScrollRect::OnEndDrag(const PointerEvent&) { dragging_ = false; }

// Layout is rebuilt first so that the bounds are current; then the content moves by spring or
// inertia, the velocity of a running drag is sampled, and last the bars and listeners hear of any
// change.
void ScrollRect::LateUpdate() {
    ensureClip();
    if (!content) return;
    LayoutRebuilder::ForceRebuild(LayoutRebuilder::LayoutRoot(content));
    const float dt = Time::unscaledDeltaTime;

    // A finger put down on the view stops a fling.
    QPointF where;
    if (!dragging_ && Input::pointerDown(&where) && contains(viewRect(), where)) velocity_ = {};

    QPointF offset = calculateOffset({});
    if (!dragging_ && dt > 0 && (!offset.isNull() || !velocity_.isNull())) {
        const QVector2D start = content->anchoredPosition();
        QVector2D pos = start;
        for (int a = 0; a < 2; ++a) {
            // Each axis is handled alone: one that is past its edge springs back, while the other
            // can go on gliding.
            if (movementType == MovementType::Elastic && at(offset, a) != 0) {
                float speed = velocity_[a];
                const float target = start[a] + float(at(offset, a));
                pos[a] = smoothDamp(start[a], target, speed, elasticity, dt);
                // The spring only nears its rest: land on the edge exactly once close.
                if (std::abs(pos[a] - target) < 0.01f) pos[a] = target;
                // Below one unit per second the motion is invisible; stopping it lets the whole
                // block be skipped on later frames.
                if (std::abs(speed) < 1) speed = 0;
                velocity_[a] = speed;
            } else if (inertia) {
                // Raising the rate to the power of dt makes the slowdown independent of the frame
                // rate: a rate of 0.25 leaves half the speed after half a second, however many
                // frames that took.
                velocity_[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
                pos[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // The glide may have stepped over the edge, so the step is checked as a movement from
            // `start` and cut back before it is applied.
            const QPointF o = calculateOffset(QPointF(pos.x() - start.x(), pos.y() - start.y()));
            pos += QVector2D(float(o.x()), float(o.y()));
        }
        setContentPosition(QPointF(pos.x(), pos.y()));
    }
    const QVector2D now = content->anchoredPosition();
    // Measures the speed of the drag so that letting go turns into a fling. The sample is blended
    // in by dt * 10: at 0.02 s a jump from 0 to 1000 counts as 200, which evens out jitter, and
    // from 0.1 s on it counts in full. It needs last frame's prevPosition_, so it must stay ahead
    // of the block that updates it.
    if (dragging_ && inertia && dt > 0) {
        const QVector2D v = (now - QVector2D(float(prevPosition_.x()), float(prevPosition_.y()))) / dt;
        velocity_ += (v - velocity_) * std::min(1.0f, dt * 10);
    }
    const Bounds view = viewBounds(), c = contentBounds();
    const QPointF nowP(now.x(), now.y());
    // Compares bounds as well as position, so content that grows or a view that is resized also
    // updates the bars. The first pass only records the state and sets the bars; onValueChanged
    // waits for a real change.
    if (!havePrev_ || view != prevView_ || c != prevContent_ || nowP != prevPosition_) {
        updateScrollbars(calculateOffset({}));
        if (havePrev_) onValueChanged.Invoke(normalizedPosition());
        prevView_ = view;
        prevContent_ = c;
        prevPosition_ = nowP;
        havePrev_ = true;
    }
    updateScrollbarVisibility();
}

void ScrollRect::updateScrollbars(QPointF offset) {
    const Bounds view = viewBounds(), c = contentBounds();
    updatingBars_ = true;
    if (hbar_) {
        const double w = c.size().x();
        // The handle shows the visible fraction and shrinks during an overscroll: a view of 400
        // over content of 1000 gives 0.4, and 0.3 while pulled 100 too far.
        hbar_->setSize(w > 0 ? clamp01(float((view.size().x() - std::abs(offset.x())) / w)) : 1);
        hbar_->setValue(horizontalNormalizedPosition());
    }
    if (vbar_) {
        const double h = c.size().y();
        vbar_->setSize(h > 0 ? clamp01(float((view.size().y() - std::abs(offset.y())) / h)) : 1);
        vbar_->setValue(verticalNormalizedPosition());
    }
    updatingBars_ = false;
}

void ScrollRect::updateScrollbarVisibility() {
    const Bounds view = viewBounds(), c = contentBounds();
    // contentBounds() is never smaller than the view, so content that fits compares as equal and
    // hides the bar; the 0.01 keeps rounding from making it flicker. With any other visibility
    // setting the bar's active state is left alone.
    if (vbar_ && verticalScrollbarVisibility == ScrollbarVisibility::AutoHide)
        vbar_->gameObject()->SetActive(c.size().y() > view.size().y() + 0.01);
    if (hbar_ && horizontalScrollbarVisibility == ScrollbarVisibility::AutoHide)
        hbar_->gameObject()->SetActive(c.size().x() > view.size().x() + 0.01);
}

// ---- InputField ---------------------------------------------------------------------------

namespace {

// The one field being edited, or null. It is a plain pointer, so the field clears it on
// deactivation, in OnDestroy and in its destructor.
InputField* g_focused = nullptr;

const QString kEmailSpecials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");

// Decides on one character given the text accepted before it, which is how position rules such as
// a leading minus are expressed.
bool accepts(InputField::ContentType type, const QString& before, QChar c) {
    if (c == '\n' || c == '\r') return false;  // a single line
    switch (type) {
        case InputField::ContentType::Standard: return true;
        case InputField::ContentType::IntegerNumber:
            return c.isDigit() || (c == '-' && before.isEmpty());
        case InputField::ContentType::Alphanumeric: return c.isLetter() || c.isDigit();
        // Checks characters, not whole addresses: ASCII letters and digits, a single '@', no two
        // dots in a row, and the listed special characters.
        case InputField::ContentType::EmailAddress: {
            const ushort u = c.unicode();
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
            if (c == '@') return !before.contains('@');
            if (c == '.') return !before.endsWith('.');
            return kEmailSpecials.contains(c);
        }
    }
    return true;
}

class FieldValidator : public QValidator {
public:
    FieldValidator(InputField::ContentType t, QObject* owner) : QValidator(owner), type_(t) {}
    State validate(QString& input, int&) const override {
        // Input that Filter would alter is refused outright, so typing follows the same rules as
        // setText. The limit is passed as 0 because the line edit enforces its own maximum length.
        return InputField::Filter(input, type_, 0) == input ? Acceptable : Invalid;
    }

private:
    InputField::ContentType type_;
};

// While a field is being edited, keys pressed in the app window go to the field, not to the
// game's input; Escape ends the editing.
class KeyRouter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        const auto type = e->type();
        // Installed on the application, so it sees the events of every object; the cheap type test
        // comes first.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
        InputField* f = g_focused;
        QLineEdit* le = f ? f->lineEdit() : nullptr;
        auto* w = qobject_cast<QWidget*>(obj);
        // The event sent on below passes through this filter again with the line edit as its
        // target; letting it through here is what prevents endless forwarding.
        if (!le || !w || w == le || w->window() == le->window()) return false;
        // Another text editor (a system dialog) keeps its own keys.
        if (w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") ||
            w->inherits("QAbstractSpinBox"))
            return false;
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            f->DeactivateInputField();
            return true;
        }
        QCoreApplication::sendEvent(le, e);
        // Consumed whether or not the line edit used the key, so that it does not reach the game's
        // input as well.
        return true;
    }
};

// Installed when a field is first activated and kept for the life of the application, which owns
// it. Without an application object nothing is recorded, so a later call can still install it.
void installKeyRouter() {
    static KeyRouter* router = nullptr;
    if (router || !QCoreApplication::instance()) return;
    router = new KeyRouter();
    router->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(router);
}

}  // namespace

// Rules see the characters kept so far, not the raw input: as an integer, "1-2a3" becomes "123"
// and "-5-" becomes "-5". The limit counts kept characters, and 0 or less means no limit.
QString InputField::Filter(const QString& text, ContentType type, int limit) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (limit > 0 && out.size() >= limit) break;
        if (accepts(type, out, c)) out += c;
    }
    return out;
}

InputField::InputField() {
    edit_ = new QLineEdit();
    edit_->setFrame(false);
    edit_->setAutoFillBackground(false);
    edit_->setAttribute(Qt::WA_TranslucentBackground);
    // Lets the widget shrink to whatever rect the object has; the line edit's own minimum size
    // would otherwise hold it larger.
    edit_->setMinimumSize(1, 1);
    edit_->setMaxLength(32767);
    proxy_ = new QGraphicsProxyWidget();
    proxy_->setWidget(edit_);
    proxy_->setTransform(QTransform::fromScale(1, -1));  // the canvas is y up, the widget y down
    QObject::connect(edit_, &QLineEdit::textChanged, [this](const QString& t) {
        if (!suppress_) onValueChanged.Invoke(t);
    });
    QObject::connect(edit_, &QLineEdit::returnPressed, [this] {
        // Ending the focus already fires onEndEdit, so the event is invoked directly only when the
        // field does not hold the focus; either way Return reports once.
        if (isFocused()) DeactivateInputField();
        else onEndEdit.Invoke(text());
    });
    applyLook();
}

InputField::~InputField() {
    if (g_focused == this) g_focused = nullptr;
    delete proxy_.data();  // takes the line edit with it
}

QLineEdit* InputField::lineEdit() const { return edit_.data(); }
QGraphicsProxyWidget* InputField::proxy() const { return proxy_.data(); }

// Called from several places because the object and its item are not available in the constructor;
// the flag makes the parenting happen once.
void InputField::attach() {
    if (attached_ || !gameObject() || !proxy_) return;
    proxy_->setParentItem(gameObject()->item());
    attached_ = true;
    syncGeometry();
}

void InputField::Awake() {
    GameObject* g = gameObject();
    // An object that brings its own graphic keeps it. field_ then stays null and LateUpdate leaves
    // that graphic's outline alone.
    if (!g->GetComponent<Graphic>()) {
        field_ = g->AddComponent<Image>();
        field_->color = Controls::fieldColor;
        field_->cornerRadius = 18;
        field_->outlineColor = Controls::outlineColor;
        field_->outlineWidth = 3;
    }
    if (!targetGraphic) targetGraphic = g->GetComponent<Graphic>();
    attach();
    applyInteractable();
}

void InputField::OnEnable() { attach(); }

void InputField::OnDisable() {
    // A field that is disabled in the middle of an edit still reports onEndEdit; OnDestroy, in
    // contrast, drops the focus silently.
    if (isFocused()) DeactivateInputField();
}

void InputField::OnDestroy() {
    if (g_focused == this) g_focused = nullptr;
}

QString InputField::text() const { return edit_ ? edit_->text() : QString(); }

// The text is filtered before it is compared, so setting something that filters down to the
// current text raises no event.
void InputField::setText(const QString& t) {
    if (!edit_) return;
    const QString v = Filter(t, contentType_, characterLimit_);
    if (v != edit_->text()) edit_->setText(v);  // notifies through textChanged
}

void InputField::SetTextWithoutNotify(const QString& t) {
    // Works because the line edit emits textChanged during setText itself, while the flag is still
    // set.
    suppress_ = true;
    setText(t);
    suppress_ = false;
}

void InputField::setContentType(ContentType t) {
    contentType_ = t;
    if (!edit_) return;
    // A line edit does not own its validator, so the old one is deleted here rather than piling up
    // as a child of the edit with each change of type.
    delete edit_->validator();
    edit_->setValidator(t == ContentType::Standard ? nullptr : new FieldValidator(t, edit_));
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (t == ContentType::IntegerNumber) hints = Qt::ImhFormattedNumbersOnly;
    if (t == ContentType::EmailAddress) hints = Qt::ImhEmailCharactersOnly;
    edit_->setInputMethodHints(hints);
    setText(edit_->text());  // what is there must fit the new type
}

void InputField::setCharacterLimit(int limit) {
    // Negative limits become 0, which means unlimited and restores the line edit's default maximum
    // of 32767. Text already longer than a new limit is cut by setMaxLength.
    characterLimit_ = std::max(0, limit);
    if (!edit_) return;
    edit_->setMaxLength(characterLimit_ > 0 ? characterLimit_ : 32767);
}

QString InputField::placeholder() const { return edit_ ? edit_->placeholderText() : QString(); }
void InputField::setPlaceholder(const QString& p) {
    if (edit_) edit_->setPlaceholderText(p);
}

void InputField::setFontSize(float px) {
    fontSize_ = std::max(1.0f, px);
    applyLook();
}

void InputField::setTextColor(const QColor& c) {
    textColor_ = c;
    applyLook();
}

void InputField::setReadOnly(bool r) {
    readOnly_ = r;
    if (edit_) edit_->setReadOnly(r);
}

void InputField::setRightToLeft(bool rtl) {
    if (edit_) edit_->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

void InputField::applyLook() {
    if (!edit_) return;
    QFont f(Text::defaultFamily);
    // QFont needs a pixel size above zero, hence the lower bound after rounding.
    f.setPixelSize(std::max(1, int(std::lround(fontSize_))));
    f.setHintingPreference(QFont::PreferNoHinting);
    edit_->setFont(f);
    QPalette pal = edit_->palette();
    QColor dim = textColor_;
    dim.setAlphaF(textColor_.alphaF() * 0.5f);
    // All three colour groups are set so that the field looks the same whether or not its window
    // counts as active; only disabled text differs, at half the opacity.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, group == QPalette::Disabled ? dim : textColor_);
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::PlaceholderText, placeholderColor_);
        pal.setColor(group, QPalette::Highlight, Controls::accentColor);
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    edit_->setPalette(pal);
    // textPadding is read here, so a new value takes effect the next time applyLook runs.
    const int pad = int(std::lround(textPadding));
    edit_->setTextMargins(pad, 0, pad, 0);
}

// Called every frame; shownEnabled_ remembers what the widget was last told, so setEnabled runs
// only on a change.
void InputField::applyInteractable() {
    if (!edit_) return;
    const int on = IsInteractable() ? 1 : 0;
    if (on == shownEnabled_) return;
    shownEnabled_ = on;
    edit_->setEnabled(on != 0);
}

void InputField::syncGeometry() {
    if (!proxy_ || !gameObject()) return;
    const QRectF r = gameObject()->localRect();
    // Runs every frame, and resizing the proxy makes the widget lay itself out again, so an
    // unchanged rect is skipped.
    if (r == laidOut_) return;
    laidOut_ = r;
    // The widget's top-left corner is the rect's top-left; the flip keeps its text upright.
    proxy_->setPos(r.left(), r.bottom());
    proxy_->resize(r.width(), r.height());
}

bool InputField::isFocused() const { return g_focused == this; }
InputField* InputField::focused() { return g_focused; }

// Does nothing when the field is disabled, not interactable or already focused. A previously
// focused field is deactivated first, so its onEndEdit comes before the new field takes over.
void InputField::ActivateInputField() {
    if (!edit_ || !proxy_ || !isActiveAndEnabled() || !IsInteractable()) return;
    attach();
    if (g_focused == this) return;
    if (g_focused) g_focused->DeactivateInputField();
    g_focused = this;
    installKeyRouter();
    // The scene is drawn without a view, so it is never activated by one: focus needs it active.
    if (QGraphicsScene* sc = proxy_->scene(); sc && !sc->isActive()) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(sc, &activate);
    }
    // Two focus levels are involved: the proxy takes the scene's focus, and the line edit takes
    // the focus inside the embedded widget.
    proxy_->setFocus(Qt::MouseFocusReason);
    edit_->setFocus(Qt::MouseFocusReason);
}

void InputField::DeactivateInputField() {
    if (g_focused != this) return;
    // Cleared before anything else, so a listener of onEndEdit sees the field as unfocused and a
    // nested call returns at once instead of reporting twice.
    g_focused = nullptr;
    if (proxy_) proxy_->clearFocus();
    if (edit_) edit_->deselect();
    onEndEdit.Invoke(text());
}

void InputField::OnPointerClick(const PointerEvent& ev) {
    if (!IsInteractable()) return;
    ActivateInputField();
    // Activation can be refused, and then there is no caret to place.
    if (!isFocused() || !proxy_) return;
    // The caret goes where the field was tapped.
    for (Canvas* c : Canvas::all()) c->refresh();
    const QPointF p = proxy_->mapFromScene(sceneOf(ev.screen));
    edit_->setCursorPosition(edit_->cursorPositionAt(p.toPoint()));
}

void InputField::Update() {
    if (!isFocused()) return;
    // A press anywhere else ends the editing.
    QPointF where;
    if (Input::pointerDown(&where) && gameObject()->world()) {
        GameObject* hit = EventSystem::RaycastUI(*gameObject()->world(), where);
        // Hits on children of the field count as inside it. A press on empty space gives no hit
        // and also ends the editing.
        if (!within(hit, gameObject())) DeactivateInputField();
    }
}

// Catches changes that arrive without a call to the field: its rect, or its interactable state.
// Losing the latter in the middle of an edit ends the edit and reports it.
void InputField::LateUpdate() {
    Selectable::LateUpdate();
    attach();
    syncGeometry();
    applyInteractable();
    if (isFocused() && !IsInteractable()) DeactivateInputField();
    if (field_) field_->outlineColor = isFocused() ? Controls::accentColor : Controls::outlineColor;
}

// ---- layout -------------------------------------------------------------------------------

std::vector<GameObject*> LayoutGroup::rectChildren() const {
    // Only live, active children with a rect take part, in child order; the others leave no gap in
    // the layout.
    std::vector<GameObject*> out;
    for (GameObject* c : gameObject()->children())
        if (!c->destroyed() && c->activeSelf() && c->hasRect()) out.push_back(c);
    return out;
}

// `x` and `yDown` run from the parent's top-left corner to the child's. With both anchors on that
// corner sizeDelta is the size itself, and the position is that of the pivot: a 100 by 50 child at
// 10, 20 with a centred pivot goes to (60, -45). An unchanged child is skipped so that repeated
// builds do not dirty the layout.
void LayoutGroup::place(GameObject* child, float x, float yDown, float w, float h) {
    const auto& r = child->rectData();
    const QVector2D corner(0, 1), size(w, h);
    const QVector2D pos(x + r.pivot.x() * w, -(yDown + (1 - r.pivot.y()) * h));
    if (r.anchorMin == corner && r.anchorMax == corner && r.sizeDelta == size && r.anchoredPosition == pos) return;
    auto& wr = child->rect();
    wr.anchorMin = wr.anchorMax = corner;
    wr.sizeDelta = size;
    wr.anchoredPosition = pos;
    child->markLayoutDirty();
}

// The share of the free width put before the children: 0 left, 0.5 centre, 1 right.
float LayoutGroup::alignX() const {
    switch (childAlignment) {
        case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter: return 0.5f;
        case TextAnchor::UpperRight: case TextAnchor::MiddleRight: case TextAnchor::LowerRight: return 1;
        default: return 0;
    }
}

// The same for the free height, counted from the top down, so the lower alignments give 1.
float LayoutGroup::alignY() const {
    switch (childAlignment) {
        case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight: return 0.5f;
        case TextAnchor::LowerLeft: case TextAnchor::LowerCenter: case TextAnchor::LowerRight: return 1;
        default: return 0;
    }
}

void LayoutGroup::LateUpdate() {
    // ForceRebuild stamps each enabled group and fitter it visits, so the first one to get here in
    // a frame does the work for its whole tree and the rest skip it.
    if (builtFrame_ != Time::frameCount) LayoutRebuilder::ForceRebuild(LayoutRebuilder::LayoutRoot(gameObject()));
}

int GridLayoutGroup::columnsFor(float width, int n) const {
    switch (constraint) {
        case Constraint::FixedColumnCount: return std::max(1, constraintCount);
        case Constraint::FixedRowCount: {
            const int rows = std::max(1, constraintCount);
            // Rounds up: 7 children in 3 rows need 3 columns.
            return std::max(1, (n + rows - 1) / rows);
        }
        case Constraint::Flexible: {
            const float step = cellSize.x() + spacing.x();
            if (step <= 0) return std::max(1, n);
            // The last column needs no gap after it, so one spacing is added to the width: 500
            // wide with cells of 100 and gaps of 10 gives 510 / 110, hence 4 columns. The 0.001
            // saves a column that fits exactly from a rounding error.
            return std::max(1, int(std::floor((width - padding.left - padding.right + spacing.x() + 0.001f) / step)));
        }
    }
    return 1;
}

// For a flexible grid the height follows the rows needed at the current width, while the width
// asks for a roughly square grid: 10 children want 4 columns. Without children a flexible grid
// wants just its padding.
QSizeF GridLayoutGroup::preferredSize() const {
    const int n = int(rectChildren().size());
    int cols = columnsFor(float(gameObject()->localRect().width()), n);
    if (constraint == Constraint::Flexible) cols = std::max(1, std::min(cols, n));
    const int rows = constraint == Constraint::FixedRowCount ? std::max(1, constraintCount) : (n + cols - 1) / cols;
    const int prefCols = constraint == Constraint::Flexible ? int(std::ceil(std::sqrt(double(n)))) : cols;
    const auto span = [](int count, float cell, float gap) { return count > 0 ? count * cell + (count - 1) * gap : 0.0f; };
    return {padding.left + padding.right + span(prefCols, cellSize.x(), spacing.x()),
            padding.top + padding.bottom + span(rows, cellSize.y(), spacing.y())};
}

void GridLayoutGroup::SetLayout() {
    const auto kids = rectChildren();
    const int n = int(kids.size());
    if (n == 0) return;
    const QRectF r = gameObject()->localRect();
    const int perRow = columnsFor(float(r.width()), n);
    int rowsAvailable = (n + perRow - 1) / perRow;
    if (constraint == Constraint::Flexible && cellSize.y() + spacing.y() > 0) {
        // Rows that fit the height, counted the same way as the columns. It limits the block used
        // for vertical alignment; children beyond it are still placed.
        const int fit = std::max(1, int(std::floor((r.height() - padding.top - padding.bottom + spacing.y() + 0.001) /
                                                    (cellSize.y() + spacing.y()))));
        rowsAvailable = std::min(rowsAvailable, fit);
    }
    // A single row that is not full is aligned by the cells it has: 2 children where 4 would fit
    // are centred as a block of 2.
    const int cols = std::clamp(perRow, 1, n);
    const int rows = std::max(1, rowsAvailable);
    const float needW = cols * cellSize.x() + (cols - 1) * spacing.x();
    const float needH = rows * cellSize.y() + (rows - 1) * spacing.y();
    // Free width times the alignment share: a block of 320 in 500 without padding starts at 90
    // when centred. If the block is wider than the space the share turns negative, and a centred
    // block sticks out on both sides.
    const float x0 = padding.left + (float(r.width()) - needW - padding.left - padding.right) * alignX();
    const float y0 = padding.top + (float(r.height()) - needH - padding.top - padding.bottom) * alignY();
    const bool right = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    const bool lower = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    for (int i = 0; i < n; ++i) {
        int cx = i % perRow, cy = i / perRow;
        // Children fill row by row from the upper left; the other start corners mirror the column
        // or row index, so with 3 columns index 0 becomes 2.
        if (right) cx = cols - 1 - cx;
        if (lower) cy = rows - 1 - cy;
        place(kids[size_t(i)], x0 + cx * (cellSize.x() + spacing.x()), y0 + cy * (cellSize.y() + spacing.y()),
              cellSize.x(), cellSize.y());
    }
}

// Adds up the children's current sizes, so it is right only after they have been laid out, which
// ForceRebuild does by going bottom up.
QSizeF VerticalLayoutGroup::preferredSize() const {
    const auto kids = rectChildren();
    double h = 0, w = 0;
    for (GameObject* c : kids) {
        const QRectF r = c->localRect();
        h += r.height();
        w = std::max(w, r.width());
    }
    if (!kids.empty()) h += spacing * double(kids.size() - 1);
    return {padding.left + padding.right + w, padding.top + padding.bottom + h};
}

void VerticalLayoutGroup::SetLayout() {
    const QRectF r = gameObject()->localRect();
    const float inner = float(r.width()) - padding.left - padding.right;
    // preferredSize() already includes the padding, so the difference is the free height: 600 with
    // 400 needed starts 200 lower for a lower alignment.
    float y = padding.top + float(r.height() - preferredSize().height()) * alignY();
    for (GameObject* c : rectChildren()) {
        const QRectF cr = c->localRect();
        const float w = childControlWidth ? inner : float(cr.width());
        const float x = padding.left + (inner - w) * alignX();
        place(c, x, y, w, float(cr.height()));
        y += float(cr.height()) + spacing;
    }
}

// The first source found decides: an enabled layout group, then a text, then an image's sprite.
// With none of them the present size is returned and fitting changes nothing.
QSizeF ContentSizeFitter::preferredSize() const {
    const GameObject* g = gameObject();
    if (auto* lg = g->GetComponent<LayoutGroup>(); lg && lg->enabled()) return lg->preferredSize();
    if (auto* t = g->GetComponent<Text>()) return t->preferredSize();
    if (auto* img = g->GetComponent<Image>(); img && img->sprite) return img->sprite->nativeSize();
    return g->localRect().size();
}

void ContentSizeFitter::SetLayout() {
    GameObject* g = gameObject();
    if (!g->hasRect() || (horizontalFit == FitMode::Unconstrained && verticalFit == FitMode::Unconstrained)) return;
    const QSizeF want = preferredSize();
    const QRectF parent = g->parent() && g->parent()->hasRect() ? g->parent()->localRect() : QRectF();
    const auto& r = g->rectData();
    // sizeDelta is what is added to the span between the anchors, so that span is subtracted from
    // the wanted size: 300 wanted between anchors 0 and 1 of a parent 400 wide gives -100. A
    // parent without a rect counts as zero-sized.
    QVector2D size = r.sizeDelta;
    if (horizontalFit == FitMode::PreferredSize)
        size.setX(float(want.width() - (r.anchorMax.x() - r.anchorMin.x()) * parent.width()));
    if (verticalFit == FitMode::PreferredSize)
        size.setY(float(want.height() - (r.anchorMax.y() - r.anchorMin.y()) * parent.height()));
    // Ignoring tiny differences lets repeated builds settle instead of marking the layout dirty
    // every frame.
    if ((size - r.sizeDelta).length() > 0.01f) g->setSizeDelta(size);
}

void ContentSizeFitter::LateUpdate() {
    if (builtFrame_ != Time::frameCount) LayoutRebuilder::ForceRebuild(LayoutRebuilder::LayoutRoot(gameObject()));
}

// Climbs while the direct parent has a layout group or fitter and stops at the first one without,
// since sizes do not depend on layout beyond it. Without such a parent the object is its own root,
// and null gives null.
GameObject* LayoutRebuilder::LayoutRoot(GameObject* g) {
    GameObject* top = g;
    for (GameObject* p = g ? g->parent() : nullptr; p; p = p->parent()) {
        if (!p->GetComponent<LayoutGroup>() && !p->GetComponent<ContentSizeFitter>()) break;
        top = p;
    }
    return top;
}

void LayoutRebuilder::ForceRebuild(GameObject* root) {
    if (!root || root->destroyed()) return;
    std::function<void(GameObject*)> build = [&](GameObject* g) {
        // Children are built before their parent because the parent reads their sizes. The list is
        // copied so that changes to it during the build do not disturb the loop.
        for (GameObject* c : std::vector<GameObject*>(g->children()))
            if (!c->destroyed() && c->activeSelf()) build(c);
        // The size first (it may follow the children), then the children within it.
        if (auto* f = g->GetComponent<ContentSizeFitter>(); f && f->enabled()) {
            f->SetLayout();
            f->builtFrame_ = Time::frameCount;
        }
        if (auto* lg = g->GetComponent<LayoutGroup>(); lg && lg->enabled()) {
            lg->SetLayout();
            lg->builtFrame_ = Time::frameCount;
        }
    };
    // Twice: widths a parent sets change the heights its children fit to.
    build(root);
    build(root);
}

// ---- ready-made controls ------------------------------------------------------------------

namespace {
// Raises each side to the minimum touch size, so the factories below may return a control larger
// than asked for.
QVector2D touchSized(QVector2D s) {
    return {std::max(s.x(), kMinTouchTarget), std::max(s.y(), kMinTouchTarget)};
}
}  // namespace

Button* Controls::CreateButton(GameObject* parent, const QString& name, const QString& caption, QVector2D size) {
    size = touchSized(size);
    GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, {0, 0}, size);
    auto* img = g->AddComponent<Image>();
    img->color = accentColor;
    // At half the height the ends become full semicircles, so lower buttons turn into pills and
    // taller ones keep a radius of 24.
    img->cornerRadius = std::min(24.0f, size.y() / 2);
    auto* b = g->AddComponent<Button>();
    b->targetGraphic = img;
    GameObject* t = g->CreateChild("Text");
    t->stretchToParent();
    auto* text = t->AddComponent<Text>();
    text->setText(caption);
    text->setFontSize(std::min(40.0f, size.y() * 0.45f));
    text->setBold(true);
    return b;
}

Toggle* Controls::CreateToggle(GameObject* parent, const QString& name, const QString& label, QVector2D size) {
    size = touchSized(size);
    GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, {0, 0}, size);
    auto* hit = g->AddComponent<Image>();  // the whole row takes the tap, label included
    hit->color = Qt::transparent;
    auto* t = g->AddComponent<Toggle>();
    // The box leaves 4 units above and below it in the row, within the two bounds. std::clamp
    // requires the lower bound not to exceed the upper, so kMinTouchTarget must not be raised
    // above 56.
    const float box = std::clamp(size.y() - 8, kMinTouchTarget, 56.0f);
    GameObject* bg = g->CreateChild("Background");
    bg->setRect({0, 0.5f}, {box / 2, 0}, {box, box});
    auto* bgImg = bg->AddComponent<Image>();
    bgImg->color = fieldColor;
    bgImg->cornerRadius = 10;
    bgImg->outlineColor = outlineColor;
    bgImg->outlineWidth = 3;
    GameObject* check = bg->CreateChild("Checkmark");
    check->stretchToParent();
    check->setSizeDelta(-18, -18);
    auto* checkImg = check->AddComponent<Image>();
    checkImg->color = accentColor;
    checkImg->cornerRadius = 6;
    checkImg->raycastTarget = false;
    const float gap = box + 20;
    GameObject* l = g->CreateChild("Label");
    l->stretchToParent();
    // Narrowing by `gap` and shifting right by half of it moves only the left edge: a box of 56
    // gives a gap of 76, and the label starts 76 in and still ends at the row's right edge.
    l->setSizeDelta(-gap, 0);
    l->setAnchoredPosition(gap / 2, 0);
    auto* text = l->AddComponent<Text>();
    text->setText(label);
    text->setFontSize(36);
    text->setAlignment(Text::Left | Text::VCenter);
    t->targetGraphic = bgImg;
    t->graphic = checkImg;
    // `graphic` was assigned directly, so the check mark has to be matched to the toggle's initial
    // state here.
    t->UpdateGraphic();
    return t;
}

Scrollbar* Controls::CreateScrollbar(GameObject* parent, const QString& name, Scrollbar::Direction direction,
                                     QVector2D size) {
    size = touchSized(size);
    GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, {0, 0}, size);
    const float thick = std::min(size.x(), size.y());
    auto* track = g->AddComponent<Image>();
    track->color = fieldColor;
    track->cornerRadius = thick / 2;
    auto* bar = g->AddComponent<Scrollbar>();
    GameObject* area = g->CreateChild("Sliding Area");
    area->stretchToParent();
    // Insets the area by 4 on each side; the handle's radius below is smaller by the same 4, which
    // keeps its curve parallel to the track's.
    area->setSizeDelta(-8, -8);
    GameObject* handle = area->CreateChild("Handle");
    handle->stretchToParent();
    auto* hImg = handle->AddComponent<Image>();
    hImg->color = handleColor;
    hImg->cornerRadius = thick / 2 - 4;
    bar->targetGraphic = hImg;
    // The direction is set while there is no handle, so the handle is placed just once, along the
    // right axis.
    bar->setDirection(direction);
    bar->setHandleRect(handle);
    return bar;
}

ScrollRect* Controls::CreateScrollView(GameObject* parent, const QString& name, QVector2D size, bool verticalBar) {
    size = touchSized(size);
    GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, {0, 0}, size);
    auto* panel = g->AddComponent<Image>();
    panel->color = QColor(0x10, 0x23, 0x44);
    panel->cornerRadius = 16;
    auto* sr = g->AddComponent<ScrollRect>();
    // Room for the bar plus 8 on either side of it; the bar itself is set 8 in from the right edge
    // below.
    const float barW = kMinTouchTarget, gap = verticalBar ? barW + 16 : 0;
    GameObject* vp = g->CreateChild("Viewport");
    vp->stretchToParent();
    vp->setSizeDelta(-gap, 0);
    vp->setAnchoredPosition(-gap / 2, 0);
    auto* vpImg = vp->AddComponent<Image>();  // takes presses between the items, for dragging
    vpImg->color = Qt::transparent;
    GameObject* content = vp->CreateChild("Content");
    // Anchored along the viewport's top edge with its pivot there, so the content is as wide as
    // the view, starts at the top and grows downwards when its height changes.
    auto& cr = content->rect();
    cr.anchorMin = {0, 1};
    cr.anchorMax = {1, 1};
    cr.pivot = {0.5f, 1};
    cr.sizeDelta = {0, size.y()};
    cr.anchoredPosition = {0, 0};
    content->markLayoutDirty();
    sr->viewport = vp;
    sr->content = content;
    if (verticalBar) {
        // Bottom to top matches the scroll fraction, where 1 is the top of the content, so the
        // handle sits at the upper end when the view opens.
        Scrollbar* bar = CreateScrollbar(g, "Scrollbar Vertical", Scrollbar::Direction::BottomToTop, {barW, size.y()});
        GameObject* b = bar->gameObject();
        auto& br = b->rect();
        br.anchorMin = {1, 0};
        br.anchorMax = {1, 1};
        br.pivot = {1, 0.5f};
        br.sizeDelta = {barW, -16};
        br.anchoredPosition = {-8, 0};
        b->markLayoutDirty();
        bar->UpdateVisuals();
        sr->setVerticalScrollbar(bar);
    }
    return sr;
}

InputField* Controls::CreateInputField(GameObject* parent, const QString& name, const QString& placeholder,
                                       QVector2D size) {
    size = touchSized(size);
    GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, {0, 0}, size);
    auto* f = g->AddComponent<InputField>();
    f->setPlaceholder(placeholder);
    // The text takes 45% of the height up to 40: a field 80 high gets 36.
    f->setFontSize(std::min(40.0f, size.y() * 0.45f));
    return f;
}

}  // namespace engine
