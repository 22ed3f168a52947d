#pragma once
// The remaining UI controls: toggles and toggle groups, scroll bars, scroll views, text input
// fields (a real Qt line edit embedded in the scene) and layout groups. Coordinates are canvas
// reference pixels, y up, like the rest of the UI.
#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVector2D>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/ui.h"

class QGraphicsProxyWidget;
class QLineEdit;

namespace engine {

// Smallest side of anything a finger has to hit, in reference pixels.
inline constexpr float kMinTouchTarget = 48;

// A list of listeners. Invoking calls the listeners registered when it began, skipping any that
// a listener removed meanwhile (screens re-bind their controls from inside callbacks).
template <class... Args> class Listeners {
public:
    int AddListener(std::function<void(Args...)> fn) {
        items_.emplace_back(++next_, std::move(fn));
        return next_;
    }
    void RemoveListener(int id) {
        std::erase_if(items_, [id](const auto& it) { return it.first == id; });
    }
    void RemoveAllListeners() { items_.clear(); }
    int count() const { return int(items_.size()); }
    void Invoke(Args... args) const {
        const auto copy = items_;
        for (const auto& item : copy) {
            const int id = item.first;
            const bool still = std::any_of(items_.begin(), items_.end(), [id](const auto& it) { return it.first == id; });
            if (still) item.second(args...);
        }
    }

private:
    std::vector<std::pair<int, std::function<void(Args...)>>> items_;
    int next_ = 0;
};

// ---- toggle -------------------------------------------------------------------------------

class ToggleGroup;

class Toggle : public Selectable {
public:
    // The check mark: drawn only while the toggle is on (its children are not touched).
    Graphic* graphic = nullptr;
    Listeners<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Notifies the listeners when the value changes; a group may keep the last toggle on.
    void setIsOn(bool on) { set(on, true); }
    void SetIsOnWithoutNotify(bool on) { set(on, false); }
    ToggleGroup* group() const { return group_; }
    void setGroup(ToggleGroup* g);
    // As if tapped.
    void Click();
    // Shows or hides the check mark to match the value (after `graphic` is assigned).
    void UpdateGraphic();

    ~Toggle() override;
    void Awake() override { UpdateGraphic(); }
    void OnPointerClick(const PointerEvent&) override;

private:
    friend class ToggleGroup;
    void set(bool on, bool notify);
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
};

// At most one toggle of the group is on; without allowSwitchOff exactly one is.
class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff = false;

    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    // Turns every other toggle off (a toggle of the group was turned on).
    void NotifyToggleOn(Toggle* t, bool notify = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    const std::vector<Toggle*>& toggles() const { return toggles_; }
    // Without allowSwitchOff: exactly one toggle on (the first one that is on, else the first).
    void EnsureValidState();

    ~ToggleGroup() override;
    void Start() override { EnsureValidState(); }

private:
    friend class Toggle;
    bool active() const { return isActiveAndEnabled(); }
    std::vector<Toggle*> toggles_;
};

// ---- scroll bar ---------------------------------------------------------------------------

// Value 0..1 along its direction (for BottomToTop, 1 is the top); `size` is the part of the
// sliding area the handle covers. The handle is a child of the sliding area whose anchors follow
// value and size. Dragging moves the handle; pressing the track pages towards the pointer.
class Scrollbar : public Selectable {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Listeners<float> onValueChanged;
    Listeners<> destroyed;  // links (scroll views) let go of the bar
    int numberOfSteps = 0;   // 0 or 1: continuous
    // The handle never gets shorter than this (reference px), so a long list stays grabbable.
    float minHandleLength = kMinTouchTarget;

    float value() const { return value_; }
    void setValue(float v) { set(v, true); }
    void SetValueWithoutNotify(float v) { set(v, false); }
    float size() const { return size_; }
    void setSize(float s);
    Direction direction() const { return direction_; }
    void setDirection(Direction d);
    GameObject* handleRect() const { return handle_; }
    void setHandleRect(GameObject* handle);
    bool dragging() const { return dragging_; }
    // Places the handle for the current value and size.
    void UpdateVisuals();

    ~Scrollbar() override { destroyed.Invoke(); }
    void Awake() override { UpdateVisuals(); }
    void Update() override;
    void LateUpdate() override;

    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    bool wantsDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent&) override;
    void OnDrag(const PointerEvent&) override;
    void OnEndDrag(const PointerEvent&) override;

private:
    void set(float v, bool notify);
    int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
    float shownSize() const;  // size with the minimum handle length applied
    void pageTowards(QPointF screen);
    void dragTo(QPointF screen);
    float value_ = 0;
    float size_ = 0.2f;
    Direction direction_ = Direction::LeftToRight;
    GameObject* handle_ = nullptr;
    bool trackPressed_ = false;
    bool dragging_ = false;
    std::int64_t pressFrame_ = -1;
    QPointF pressScreen_;
    QPointF offset_;  // pointer from the handle centre when the drag began
};

// ---- scroll view --------------------------------------------------------------------------

// Moves `content` inside `viewport` (which clips it) with the pointer. Controls inside still get
// taps: a press turns into a scroll only once it has travelled the drag threshold.
class ScrollRect : public Behaviour, public PointerHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    enum class ScrollbarVisibility { Permanent, AutoHide };

    GameObject* content = nullptr;
    GameObject* viewport = nullptr;  // the scroll rect's own object when unset
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;          // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    ScrollbarVisibility verticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility horizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    Listeners<QVector2D> onValueChanged;  // normalised position after it moved

    Scrollbar* verticalScrollbar() const { return vbar_; }
    Scrollbar* horizontalScrollbar() const { return hbar_; }
    // Links a bar both ways: moving the bar scrolls, scrolling moves the bar.
    void setVerticalScrollbar(Scrollbar* bar);
    void setHorizontalScrollbar(Scrollbar* bar);

    // 1 shows the top (left edge for horizontal 0), 0 the bottom.
    float verticalNormalizedPosition() const { return normalized(1); }
    void setVerticalNormalizedPosition(float v) { setNormalized(v, 1); }
    float horizontalNormalizedPosition() const { return normalized(0); }
    void setHorizontalNormalizedPosition(float v) { setNormalized(v, 0); }
    QVector2D normalizedPosition() const { return {normalized(0), normalized(1)}; }
    QVector2D velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }
    bool dragging() const { return dragging_; }
    GameObject* viewRect() const { return viewport ? viewport : gameObject(); }

    ~ScrollRect() override;
    void Awake() override { ensureClip(); }
    void LateUpdate() override;

    void OnPointerDown(const PointerEvent&) override { velocity_ = {}; }
    bool wantsDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent&) override;
    void OnDrag(const PointerEvent&) override;
    void OnEndDrag(const PointerEvent&) override;

private:
    struct Bounds {
        QPointF min, max;
        QPointF size() const { return max - min; }
        bool operator==(const Bounds&) const = default;
    };
    void link(Scrollbar*& slot, int& listener, int& goneListener, Scrollbar* bar, int axis);
    void unlink(Scrollbar*& slot, int& listener, int& goneListener);
    void ensureClip();
    Bounds viewBounds() const;
    Bounds contentBounds() const;  // in viewport space, grown to the view when smaller
    QPointF calculateOffset(QPointF delta) const;
    float normalized(int axis) const;
    void setNormalized(float v, int axis);
    void setContentPosition(QPointF pos);
    void updateScrollbars(QPointF offset);
    void updateScrollbarVisibility();
    QPointF cursorIn(QPointF screen) const;

    Scrollbar* vbar_ = nullptr;
    Scrollbar* hbar_ = nullptr;
    int vListener_ = 0, hListener_ = 0, vGone_ = 0, hGone_ = 0;
    bool updatingBars_ = false;
    GameObject* clipped_ = nullptr;
    bool dragging_ = false;
    QPointF pointerStart_, contentStart_;
    QVector2D velocity_;
    QPointF prevPosition_;
    Bounds prevView_, prevContent_;
    bool havePrev_ = false;
};

// ---- input field --------------------------------------------------------------------------

// A single-line text field: a Qt line edit embedded in the scene under the object's item, so it
// follows the object's transforms and opacity. Its own object needs a raycast graphic to be
// tapped; when it has none, a rounded dark field is added. Typed and programmatic text both go
// through the content type and character limit and both notify onValueChanged.
class InputField : public Selectable {
public:
    enum class ContentType { Standard, IntegerNumber, EmailAddress, Alphanumeric };

    InputField();
    ~InputField() override;

    Listeners<const QString&> onValueChanged;
    Listeners<const QString&> onEndEdit;  // editing ended: Return, a tap elsewhere, deactivation

    QString text() const;
    void setText(const QString& t);
    void SetTextWithoutNotify(const QString& t);
    ContentType contentType() const { return contentType_; }
    void setContentType(ContentType t);
    int characterLimit() const { return characterLimit_; }  // 0: none
    void setCharacterLimit(int limit);
    QString placeholder() const;
    void setPlaceholder(const QString& p);
    float fontSize() const { return fontSize_; }  // reference px
    void setFontSize(float px);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& c);  // transparent hides the typed text (shaped overlays)
    QColor placeholderColor() const { return placeholderColor_; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r);
    void setRightToLeft(bool rtl);
    float textPadding = 20;  // reference px between the field's edge and the text

    bool isFocused() const;
    static InputField* focused();
    void ActivateInputField();
    void DeactivateInputField();
    QLineEdit* lineEdit() const;
    QGraphicsProxyWidget* proxy() const;

    // Keeps only the characters the content type allows, then applies the limit.
    static QString Filter(const QString& text, ContentType type, int limit);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;
    void OnPointerClick(const PointerEvent&) override;

private:
    void attach();
    void syncGeometry();
    void applyLook();
    void applyInteractable();
    QPointer<QLineEdit> edit_;
    QPointer<QGraphicsProxyWidget> proxy_;
    Image* field_ = nullptr;  // the background this field made for itself
    ContentType contentType_ = ContentType::Standard;
    int characterLimit_ = 0;
    float fontSize_ = 40;
    QColor textColor_ = Qt::white;
    QColor placeholderColor_{0x8a, 0x9b, 0xb8};
    bool readOnly_ = false;
    bool suppress_ = false;
    bool attached_ = false;
    int shownEnabled_ = -1;
    QRectF laidOut_;
};

// ---- layout -------------------------------------------------------------------------------

struct RectPadding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

// Places the active children of its object (those with rects, in sibling order). Layouts are
// rebuilt once per frame from the top-most layout of a tree, children before parents, and on
// demand through LayoutRebuilder.
class LayoutGroup : public Behaviour {
public:
    RectPadding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Size the children need, padding included (reference px).
    virtual QSizeF preferredSize() const = 0;
    // Moves and sizes the children within the object's rect.
    virtual void SetLayout() = 0;
    void LateUpdate() override;

protected:
    std::vector<GameObject*> rectChildren() const;
    // Places a child by its top-left corner measured from the parent's top-left (y down).
    static void place(GameObject* child, float x, float yDown, float w, float h);
    float alignX() const;  // 0 left … 1 right
    float alignY() const;  // 0 top … 1 bottom

private:
    friend struct LayoutRebuilder;
    std::int64_t builtFrame_ = -1;
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    QVector2D cellSize{100, 100};
    QVector2D spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    QSizeF preferredSize() const override;
    void SetLayout() override;

private:
    int columnsFor(float width, int n) const;
};

// Stacks the children top to bottom; each keeps its height, and its width follows the group's
// when childControlWidth.
class VerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = true;

    QSizeF preferredSize() const override;
    void SetLayout() override;
};

// Grows the object's rect to what it holds: a layout group on it, else its text, else its image.
class ContentSizeFitter : public Behaviour {
public:
    enum class FitMode { Unconstrained, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;

    QSizeF preferredSize() const;
    void SetLayout();
    void LateUpdate() override;

private:
    friend struct LayoutRebuilder;
    std::int64_t builtFrame_ = -1;
};

struct LayoutRebuilder {
    // Rebuilds the layouts in `root`'s subtree now, children first.
    static void ForceRebuild(GameObject* root);
    // The top-most object above `g` (or g) whose layout depends on g's.
    static GameObject* LayoutRoot(GameObject* g);
};

// ---- ready-made controls ------------------------------------------------------------------

// Controls in the house look (navy field, white text, rounded, touch-sized); scenes adjust them.
struct Controls {
    static inline const QColor fieldColor{0x16, 0x2b, 0x4f};
    static inline const QColor outlineColor{0x3d, 0x5a, 0x8a};
    static inline const QColor accentColor{0x4d, 0xa3, 0xff};
    static inline const QColor handleColor{0xc9, 0xd6, 0xec};

    // A rounded button with a child "Text".
    static Button* CreateButton(GameObject* parent, const QString& name, const QString& caption,
                                QVector2D size = {320, 96});
    // A hit area with children "Background" (the box, holding "Checkmark") and "Label".
    static Toggle* CreateToggle(GameObject* parent, const QString& name, const QString& label,
                                QVector2D size = {360, 72});
    // A track with "Sliding Area" holding the "Handle".
    static Scrollbar* CreateScrollbar(GameObject* parent, const QString& name,
                                      Scrollbar::Direction direction, QVector2D size);
    // "Viewport" (clipping) holding "Content" (top-anchored, full width), and with a vertical
    // bar a "Scrollbar Vertical" at the right edge.
    static ScrollRect* CreateScrollView(GameObject* parent, const QString& name, QVector2D size,
                                        bool verticalBar = true);
    static InputField* CreateInputField(GameObject* parent, const QString& name,
                                        const QString& placeholder, QVector2D size = {640, 88});
};

}  // namespace engine
