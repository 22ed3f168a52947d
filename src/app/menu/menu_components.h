#pragma once
// Small interface components of the menu scenes: button sizing, pointer feedback, canvas scale
// mode, full-view quads, popup opacity, the version label, spinning decorations, and the popups
// of the menu screens.
#include <QPointF>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/localisation/strings.h"
#include "app/menu/menu_snap.h"
#include "engine/animator.h"
#include "engine/object.h"

namespace engine {
class CanvasGroup;
class Graphic;
class Text;
}  // namespace engine

namespace veska {

// ---- geometry helpers -------------------------------------------------------------------

// The screen point (pixels, origin bottom-left) at the centre of an object's rect, for canvas
// objects and world objects alike.
QPointF ScreenCentreOf(const engine::GameObject* g);
// Whether a screen point lies inside the object's rect.
bool ContainsScreenPoint(const engine::GameObject* g, QPointF screen);

// ---- UiEvent / ButtonScaler --------------------------------------------------------------

// Raises RectTransformDimensionsChanged (with itself as the sender) whenever its rect's size
// changes; checked once per frame.
class UiEvent : public engine::Behaviour {
public:
    using Handler = std::function<void(UiEvent* sender)>;
    int AddRectTransformDimensionsChanged(Handler h);
    void RemoveRectTransformDimensionsChanged(int id);
    int subscriberCount() const { return int(handlers_.size()); }

    void Awake() override;
    void LateUpdate() override;
    // Checks the size now (a layout just changed it).
    void Check();

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 0;
    QVector2D last_{-1, -1};
};

// Sizes its button to its caption: width max(minWidth, caption width + border), a fixed height.
class ButtonScaler : public engine::Behaviour {
public:
    engine::GameObject* thisRect = nullptr;
    engine::GameObject* textRect = nullptr;
    float minWidth = 200;
    float height = 100;
    float border = 60;
    bool scaleVertical = true;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Scale();

private:
    UiEvent* event_ = nullptr;
    int subscription_ = 0;
};

// ---- pointer feedback --------------------------------------------------------------------

// Hides its graphic while a pointer is held down on it; shows it again on release.
class HideOnPointerDown : public engine::Behaviour {
public:
    engine::Graphic* mesh = nullptr;
    void Awake() override;
    void Update() override;
    bool hidden() const { return hidden_; }

private:
    bool hidden_ = false;
};

// ---- layout fixers -----------------------------------------------------------------------

// Shortly after it is created, chooses the canvas scale mode for the screen's shape. The menus
// are laid out on the full 1920×1080 reference, so every shape expands: 16:10 and 4:3 screens
// gain height, wide ones width, and no shape crops the layout (shrinking 16:10 to 1728 and 4:3
// to 1440 reference pixels wide pushed buttons into each other and off the screen).
class CanvasScaleModeFixer : public engine::Behaviour {
public:
    void Awake() override;
    void Fix();
};

// Scales its quad (a 1×1 object) to cover the main camera's whole view.
class FitQuadToCamera : public engine::Behaviour {
public:
    void Start() override;
protected:
    QPointF topRightWorld() const;
};

// The same, square: the larger of the two extents on both axes.
class FitQuadToCameraLargest : public FitQuadToCamera {
public:
    void Start() override;
};

// Keeps every canvas group below it fully opaque (popup buttons must never fade with the
// screen animation that contains them).
class FixPopupButtonAlpha : public engine::Behaviour {
public:
    void Awake() override;
    void LateUpdate() override;
    const std::vector<engine::CanvasGroup*>& groups() const { return groups_; }

private:
    std::vector<engine::CanvasGroup*> groups_;
};

// Its text reads "v" and the application's version.
class VersionNumberDisplay : public engine::Behaviour {
public:
    void Awake() override;
    static QString VersionText();
};

// Turns about the vertical axis at 100 degrees per second from where it started. Our objects
// are flat, so a turn about y shows as the width following the cosine of the angle.
class Rotate : public engine::Behaviour {
public:
    static constexpr float kDegreesPerSecond = 100;
    float angle = 0;  // degrees about the vertical axis, from the start
    void Start() override;
    void Update() override;

private:
    QVector2D startScale_{1, 1};
    float startRotation_ = 0;
};

// Turns by `magnitude` degrees per second about x, y and z.
class RotateMe : public engine::Behaviour {
public:
    QVector3D magnitude{0, 0, 0};
    QVector3D euler{0, 0, 0};  // accumulated degrees
    void Start() override;
    void Update() override;

private:
    QVector2D baseScale_{1, 1};
    float baseRotation_ = 0;
};

// ---- captions ----------------------------------------------------------------------------

// The captions of a screen without a controller of its own: each text gets its key's text when
// the screen is shown (SetupText is the screen's show action).
class ScreenCaptions : public engine::Behaviour {
public:
    std::vector<std::pair<engine::Text*, Strings::S>> captions;
    void Add(engine::Text* text, Strings::S key) { captions.emplace_back(text, key); }
    void SetupText();
};

// ---- popups ------------------------------------------------------------------------------

// A popup of a menu screen: an animator with the triggers "In" (open), "Out" (close) and
// "popup" (show briefly, then fade by itself) drives the popup's canvas group and scale. It takes
// taps only while it is open.
class MenuPopup : public engine::Behaviour, public SnapsToShown {
public:
    engine::Animator* animator = nullptr;
    engine::CanvasGroup* canvasGroup = nullptr;
    engine::GameObject* body = nullptr;  // scaled as it opens

    static std::shared_ptr<const engine::AnimatorController> Controller();
    void Awake() override;
    void LateUpdate() override;
    void In() { trigger("In"); }
    void Out() { trigger("Out"); }
    void Flash() { trigger("popup"); }
    // Closed at once, without the fade (its screen went away).
    void HideNow();
    bool isOpen() const;
    void OnDisable() override { HideNow(); }
    void SnapToShown() override;

private:
    void lookUp();
    void trigger(const QString& t);
};

}  // namespace veska
