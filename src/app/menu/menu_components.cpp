/*
 * Small behaviours shared by the menu screens: hit testing in screen pixels, buttons that follow
 * their caption's size, camera-filling quads, simulated turns and animated popups. Most of them
 * keep a starting value from Awake or Start and derive each frame's result from it, so changes do
 * not pile up. UiEvent reports size changes to ButtonScaler. MenuPopup feeds triggers to an
 * animator and copies the sampled alpha and scale to its objects in LateUpdate.
 */
#include "app/menu/menu_components.h"

#include <algorithm>
#include <cmath>

#include "app/app_manager.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"

#ifndef VESKA_VERSION
// Used only when the build does not define a version.
#define VESKA_VERSION "0.0.0"
#endif

namespace veska {

// ---- geometry helpers -------------------------------------------------------------------

namespace {
// A canvas object's point in the canvas root's frame (scene pixels, y down) → screen pixels.
QPointF toScreen(const engine::GameObject* g, QPointF local) {
    const QPointF p = g->localToWorld(local);
    // Flips y, because the canvas counts down from the top and the screen up from the bottom: on a
    // screen 1080 high, 100 becomes 980. Objects outside a canvas go through the main camera, or
    // keep their world point when there is none.
    if (g->GetComponentInParent<engine::Canvas>()) return {p.x(), engine::Screen::height - p.y()};
    if (engine::Camera* cam = engine::Camera::main()) return cam->WorldToScreenPoint(p);
    return p;
}
}  // namespace

QPointF ScreenCentreOf(const engine::GameObject* g) { return toScreen(g, g->localRect().center()); }

bool ContainsScreenPoint(const engine::GameObject* g, QPointF screen) {
    const QRectF r = g->localRect();
    // Two opposite corners are enough for an upright rectangle. The y flip can swap top and
    // bottom, giving a negative height, so the rectangle is normalized before the test.
    const QPointF a = toScreen(g, r.topLeft()), b = toScreen(g, r.bottomRight());
    return QRectF(a, b).normalized().contains(screen);
}

// ---- UiEvent ------------------------------------------------------------------------------

int UiEvent::AddRectTransformDimensionsChanged(Handler h) {
    handlers_.emplace_back(++next_, std::move(h));
    return next_;
}

// An id that is no longer registered is ignored.
void UiEvent::RemoveRectTransformDimensionsChanged(int id) {
    std::erase_if(handlers_, [id](const auto& e) { return e.first == id; });
}

void UiEvent::Awake() {
    const QRectF r = gameObject()->localRect();
    // Records the starting size, so the first Check reports only a real change.
    last_ = QVector2D(float(r.width()), float(r.height()));
}

void UiEvent::LateUpdate() { Check(); }

void UiEvent::Check() {
    const QRectF r = gameObject()->localRect();
    const QVector2D now(float(r.width()), float(r.height()));
    if (now == last_) return;
    // Stored before the handlers run, so a handler that calls Check again does not report the same
    // change twice. A handler that resizes this object is reported at the next Check.
    last_ = now;
    // Handlers may add or remove others while running, so the loop goes over a copy. Each one is
    // looked up in the live list first, so one removed by an earlier handler is not called.
    const auto copy = handlers_;
    for (const auto& [id, fn] : copy)
        if (std::any_of(handlers_.begin(), handlers_.end(), [id = id](const auto& e) { return e.first == id; })) fn(this);
}

// ---- ButtonScaler -------------------------------------------------------------------------

void ButtonScaler::Awake() {
    if (!thisRect) thisRect = gameObject();
    // Fixed here once, since Scale writes this value back to the button. With scaleVertical it is
    // 100 whatever the scene says.
    height = scaleVertical ? 100 : thisRect->sizeDelta().y();
}

void ButtonScaler::OnEnable() {
    if (!textRect)
        if (auto* t = gameObject()->GetComponentInChildren<engine::Text>(true)) textRect = t->gameObject();
    if (!textRect) return;
    event_ = textRect->GetComponent<UiEvent>();
    // The caption gets its size watcher on demand, and a later enable finds the same one again.
    if (!event_) event_ = textRect->AddComponent<UiEvent>();
    // Paired with the removal in OnDisable; without it, each new enable would add another handler,
    // and the old ones would go on calling this object.
    subscription_ = event_->AddRectTransformDimensionsChanged([this](UiEvent*) { Scale(); });
    Scale();
}

void ButtonScaler::OnDisable() {
    if (event_ && subscription_) event_->RemoveRectTransformDimensionsChanged(subscription_);
    // Zero stands for no subscription, so a second disable does nothing.
    subscription_ = 0;
}

void ButtonScaler::Scale() {
    if (!thisRect || !textRect) return;
    const QRectF text = textRect->localRect();
    // A caption 180 wide with a border of 40 asks for 220, unless minWidth is larger.
    const float width = std::max(minWidth, float(text.width()) + border);
    thisRect->setSizeDelta(width, height);
    if (text.height() < height) {
        // Only the height: the caption's width stays whatever its own layout gives it.
        const QVector2D s = textRect->sizeDelta();
        // Adds the missing height to the delta: a caption 60 high in a button 100 high gains 40.
        // This resize triggers UiEvent once more, but the caption is then no longer lower than the
        // button, so it settles.
        textRect->setSizeDelta(s.x(), s.y() + (height - float(text.height())));
    }
}

// ---- HideOnPointerDown --------------------------------------------------------------------

void HideOnPointerDown::Awake() {
    if (!mesh) mesh = gameObject()->GetComponent<engine::Graphic>();
}

void HideOnPointerDown::Update() {
    if (!mesh) return;
    QPointF where;
    // Only a press that begins on this object hides the graphic; sliding onto it later does not.
    if (!hidden_ && engine::Input::pointerDown(&where) && ContainsScreenPoint(gameObject(), where)) {
        hidden_ = true;
        mesh->setEnabled(false);
        return;
    }
    if (hidden_) {
        // The mouse no longer counts as held in the frame of its release. Any finger still down
        // keeps the graphic hidden, even one that did not start the press.
        bool held = engine::Input::GetMouseButton(0) && !engine::Input::GetMouseButtonUp(0);
        for (int i = 0; i < engine::Input::touchCount(); ++i) {
            const auto phase = engine::Input::GetTouch(i).phase;
            if (phase != engine::TouchPhase::Ended && phase != engine::TouchPhase::Canceled) held = true;
        }
        if (!held) {
            hidden_ = false;
            mesh->setEnabled(true);
        }
    }
}

// ---- CanvasScaleModeFixer -----------------------------------------------------------------

void CanvasScaleModeFixer::Awake() {
    RegisterMethod("Fix", [this] { Fix(); });
    // Fix is invoked by its registered name after a tiny delay instead of being called directly
    // from Awake.
    Invoke("Fix", 0.001f);
}

void CanvasScaleModeFixer::Fix() {
    auto* canvas = gameObject()->GetComponentInParent<engine::Canvas>();
    if (!canvas) return;
    canvas->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
    canvas->refresh();
}

// ---- FitQuadToCamera ----------------------------------------------------------------------

QPointF FitQuadToCamera::topRightWorld() const {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return {0, 0};
    // The top right corner of the view. Without a main camera the result is (0, 0), which scales
    // the quads below to nothing.
    return cam->ScreenToWorldPoint(QPointF(engine::Screen::width, engine::Screen::height));
}

void FitQuadToCamera::Start() {
    const QPointF p = topRightWorld();
    // Doubling the corner gives the full view only for a camera centred on the origin and a quad
    // of size 1: a corner at (8, 4.5) gives a scale of 16 by 9.
    gameObject()->setLocalScale(QVector2D(float(2 * p.x()), float(2 * p.y())));
}

void FitQuadToCameraLargest::Start() {
    const QPointF p = topRightWorld();
    // Keeps the quad square and covers the longer side: the same corner (8, 4.5) gives 16 by 16.
    const float s = float(2 * std::max(p.x(), p.y()));
    gameObject()->setLocalScale(QVector2D(s, s));
}

// ---- FixPopupButtonAlpha ------------------------------------------------------------------

void FixPopupButtonAlpha::Awake() { groups_ = gameObject()->GetComponentsInChildren<engine::CanvasGroup>(true); }

void FixPopupButtonAlpha::LateUpdate() {
    // Repeated every frame so that alpha set earlier in the frame is overridden. The groups are
    // collected once in Awake, so ones added later are not covered.
    for (engine::CanvasGroup* g : groups_) g->setAlpha(1);
}

// ---- VersionNumberDisplay -----------------------------------------------------------------

QString VersionNumberDisplay::VersionText() { return "v" + QString::fromUtf8(VESKA_VERSION); }

void VersionNumberDisplay::Awake() {
    if (auto* t = gameObject()->GetComponent<engine::Text>()) t->setText(VersionText());
}

// ---- Rotate / RotateMe --------------------------------------------------------------------

void Rotate::Start() {
    startScale_ = gameObject()->localScale();
    startRotation_ = gameObject()->localRotation();
}

void Rotate::Update() {
    // Wrapping at 360 keeps the angle small over long runs without changing the cosine.
    angle = std::fmod(angle + kDegreesPerSecond * engine::Time::deltaTime, 360.0f);
    // Imitates a turn about the vertical axis by narrowing the width: 60 degrees shows half of it,
    // 90 none, and 180 the full width mirrored. Scaling from startScale_ keeps the size from
    // drifting.
    const float c = std::cos(angle * float(M_PI) / 180.0f);
    gameObject()->setLocalScale(QVector2D(startScale_.x() * c, startScale_.y()));
    gameObject()->setLocalRotation(startRotation_);
}

void RotateMe::Start() {
    baseScale_ = gameObject()->localScale();
    baseRotation_ = gameObject()->localRotation();
}

void RotateMe::Update() {
    // magnitude is in degrees per second for each axis, and negative values turn the other way.
    euler += magnitude * engine::Time::deltaTime;
    for (int i = 0; i < 3; ++i) euler[i] = std::fmod(euler[i], 360.0f);
    const auto rad = [](float d) { return d * float(M_PI) / 180.0f; };
    // A turn about x folds the height, about y the width; about z it is a plain rotation.
    gameObject()->setLocalScale(QVector2D(baseScale_.x() * std::cos(rad(euler.y())), baseScale_.y() * std::cos(rad(euler.x()))));
    // Added to the starting rotation, not the current one, because euler already holds the whole
    // turn.
    gameObject()->setLocalRotation(baseRotation_ + euler.z());
}

// ---- ScreenCaptions -----------------------------------------------------------------------

void ScreenCaptions::SetupText() {
    for (auto& [text, key] : captions)
        if (text) text->setText(AppManager::GetString(key));
}

// ---- MenuPopup ----------------------------------------------------------------------------

std::shared_ptr<const engine::AnimatorController> MenuPopup::Controller() {
    // Built on first use and shared by all popups; it is const, so no popup can change it for the
    // others.
    static const std::shared_ptr<const engine::AnimatorController> c = [] {
        using engine::AnimationCurve;
        auto ctl = std::make_shared<engine::AnimatorController>();
        ctl->AddTrigger("In");
        ctl->AddTrigger("Out");
        ctl->AddTrigger("popup");
        auto& l = ctl->AddLayer("Base");
        const auto smooth = [](std::vector<engine::Keyframe> k) {
            return AnimationCurve(std::move(k), AnimationCurve::Interpolation::Smooth);
        };
        l.AddState("Hidden", 1, true).Track("alpha", AnimationCurve::Constant(0)).Track("scale", AnimationCurve::Constant(0.92f));
        l.AddState("In", 0.22f).Track("alpha", smooth({{0, 0}, {0.22f, 1}})).Track("scale", smooth({{0, 0.92f}, {0.22f, 1}}));
        l.AddState("Shown", 1, true).Track("alpha", AnimationCurve::Constant(1)).Track("scale", AnimationCurve::Constant(1));
        l.AddState("Out", 0.18f).Track("alpha", smooth({{0, 1}, {0.18f, 0}})).Track("scale", smooth({{0, 1}, {0.18f, 0.96f}}));
        // "popup": in, a moment to read, out by itself.
        l.AddState("Flash", 1.6f)
            .Track("alpha", smooth({{0, 0}, {0.2f, 1}, {1.3f, 1}, {1.6f, 0}}))
            .Track("scale", smooth({{0, 0.92f}, {0.2f, 1}, {1.6f, 1}}));
        l.SetDefaultState("Hidden");
        l.AddAnyStateTransition("In").If("In");
        // The entrance runs its full 0.22 seconds before the popup rests in Shown, which holds the
        // same end values, so nothing jumps. Out hands over to Hidden in the same way for alpha.
        l.AddTransition("In", "Shown").ExitTime(1);
        l.AddAnyStateTransition("Out").If("Out");
        l.AddTransition("Out", "Hidden").ExitTime(1);
        // ToSelf lets a new notice restart the flash while one is still running.
        l.AddAnyStateTransition("Flash").If("popup").ToSelf();
        l.AddTransition("Flash", "Hidden").ExitTime(1);
        return std::shared_ptr<const engine::AnimatorController>(ctl);
    }();
    return c;
}

// Finds or creates the animator and canvas group. The methods that need them call this first, so
// they also work before Awake has run.
void MenuPopup::lookUp() {
    if (!animator) animator = gameObject()->GetComponent<engine::Animator>();
    if (!animator) animator = gameObject()->AddComponent<engine::Animator>(Controller());
    if (!canvasGroup) canvasGroup = gameObject()->GetComponent<engine::CanvasGroup>();
    if (!canvasGroup) canvasGroup = gameObject()->AddComponent<engine::CanvasGroup>();
}

void MenuPopup::Awake() {
    lookUp();
    // Starts invisible and untouchable, so nothing shows or takes taps before the first
    // LateUpdate.
    canvasGroup->setAlpha(0);
    canvasGroup->interactable = false;
    canvasGroup->blocksRaycasts = false;
}

void MenuPopup::trigger(const QString& t) {
    lookUp();
    // Clears the other requests so that only the latest counts: In followed at once by Out leaves
    // just Out pending.
    for (const char* other : {"In", "Out", "popup"})
        if (t != other) animator->ResetTrigger(other);
    animator->SetTrigger(t);
}

bool MenuPopup::isOpen() const {
    if (!animator) return false;
    const auto s = animator->GetCurrentAnimatorStateInfo(0);
    // Out and Flash do not count as open, so a closing popup stops taking taps as soon as it
    // starts to fade.
    return s.IsName("In") || s.IsName("Shown");
}

void MenuPopup::LateUpdate() {
    if (!animator || !canvasGroup) return;
    // Falls back to alpha 0 and, further down, scale 1 when the state has no such track.
    const float a = animator->Sample("alpha", 0);
    canvasGroup->setAlpha(a);
    // Only an open popup takes taps; a brief notice never blocks the screen under it.
    const bool open = isOpen();
    canvasGroup->interactable = open;
    canvasGroup->blocksRaycasts = open;
    if (body) body->setLocalScale(animator->Sample("scale", 1));
}

void MenuPopup::HideNow() {
    lookUp();
    // A trigger still pending would otherwise bring the popup back after it was hidden.
    for (const char* t : {"In", "Out", "popup"}) animator->ResetTrigger(t);
    animator->Play("Hidden");
    // Applies the hidden values at once instead of waiting for the end of the frame.
    LateUpdate();
}

void MenuPopup::SnapToShown() {
    lookUp();
    // A tick of zero time lets pending triggers take effect first. A popup just asked to open then
    // ends in Shown, while one that is closing or flashing ends in Hidden.
    animator->Tick(0);
    if (isOpen()) animator->Play("Shown");
    else animator->Play("Hidden");
    LateUpdate();
}

}  // namespace veska
