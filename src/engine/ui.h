#pragma once
// UI: canvases with a scaler, canvas groups, graphics (image, text), pointer events and the
// selectable controls. Canvas coordinates are reference pixels (1920×1080 reference), y up,
// origin at the canvas centre; the scaler maps them onto the screen.
#include <QColor>
#include <QHash>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector2D>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/object.h"

class QGraphicsProxyWidget;
class QLineEdit;
class QTextLayout;

namespace engine {

class World;
// Rows of a picture blended in one draw (fewer than Qt's raster engine would split over threads).
constexpr int kBlitBandRows = 64;
constexpr int kTransformedBandRows = 24;  // a resampled row may be several spans (its soft edges)
void blit(QPainter* p, const QRectF& target, const QImage& img);
// The same through the painter's whole transform (a turned or resampled picture).
void drawTransformed(QPainter* p, const QRectF& target, const QImage& img);

// Pictures rasterised at device size for shapes, sprites and large text, shared by every graphic
// and bounded by bytes: over the budget the least recently drawn go first (never one drawn this
// frame), and a picture not drawn for a few seconds is freed.
class PictureCache {
public:
    static PictureCache& Shared();
    // The picture for `key` (null when there is none); finding it counts as drawing it now.
    QImage Find(const QByteArray& key);
    QImage Insert(const QByteArray& key, QImage picture);
    void Remove(const QByteArray& key);
    // Every picture whose key begins with `prefix` (all of one owner's).
    void RemovePrefixed(const QByteArray& prefix);
    void Clear();
    qint64 bytes() const { return bytes_; }
    // How many pictures were rasterised so far.
    qint64 rasterised() const { return rasterised_; }
    qint64 budget = qint64(40) << 20;
    static constexpr std::int64_t kIdleFrames = 300;
    // Notes every picture found or made until EndNoting, which returns their keys (a static
    // layer's own picture holds what they drew, so they need not stay).
    void BeginNoting();
    std::vector<QByteArray> EndNoting();

private:
    struct Entry {
        QImage picture;
        std::int64_t usedFrame = 0;
    };
    void trim(qint64 incoming);
    QHash<QByteArray, Entry> entries_;
    qint64 bytes_ = 0, rasterised_ = 0;
    std::int64_t trimmedFrame_ = 0;
    bool noting_ = false;
    std::vector<QByteArray> noted_;
};

// ---- canvas -------------------------------------------------------------------------------

class Canvas : public Behaviour {
public:
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    QVector2D referenceResolution{1920, 1080};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
    float matchWidthOrHeight = 0;  // 0 width … 1 height (MatchWidthOrHeight only)
    int sortingOrder = 0;

    void Awake() override;
    void OnDestroy() override;
    // Scale from reference pixels to screen pixels for the current screen.
    float scaleFactor() const;
    // Re-applies size and scale (screen changes, mode changes).
    void refresh();
    // Canvas point (reference px, centre origin, y up) ↔ screen pixels (origin bottom-left, y up).
    QPointF canvasToScreen(QPointF canvas) const;

    static std::vector<Canvas*> all();

private:
    float lastScale_ = -1;
    int lastW_ = -1, lastH_ = -1;
};

// Opacity and input of a subtree: alpha multiplies down the tree; a group that is not
// interactable or does not block ray casts affects everything below it unless a lower group
// ignores its parents.
class CanvasGroup : public Behaviour {
public:
    float alpha() const { return alpha_; }
    void setAlpha(float a);
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void Awake() override { setAlpha(alpha_); }

    // Composed down the tree for an object.
    static bool InteractableAt(const GameObject* g);
    static bool BlocksRaycastsAt(const GameObject* g);
    static float AlphaAt(const GameObject* g);

private:
    float alpha_ = 1;
};

// ---- graphics -----------------------------------------------------------------------------

class Graphic : public Behaviour {
public:
    QColor color = Qt::white;
    bool raycastTarget = true;

    bool draws() const override { return true; }
    QRectF bounds() const override;
    void setColor(const QColor& c);
    void setAlpha(float a);
    // Multiplied into the colour when drawn (button state tints), separate from `color`.
    QColor tint = Qt::white;
    QColor drawColor() const;
};

// A sprite is an SVG or raster picture by asset path; drawn tinted by the image colour.
class Sprite {
public:
    ~Sprite();
    static std::shared_ptr<Sprite> Load(const QString& assetPath);
    static std::shared_ptr<Sprite> FromImage(const QImage& image, const QString& name = {});
    QString name() const { return name_; }
    QSizeF nativeSize() const { return size_; }
    // Draws into `target` (painter coordinates), tinted; rasterised once per pixel size and colour.
    void draw(QPainter* p, const QRectF& target, const QColor& tint) const;

private:
    QString name_;
    QSizeF size_;
    QByteArray svg_;
    QImage image_;
    mutable std::uint64_t id_ = 0;  // names its pictures in the picture cache
};

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillOrigin { Bottom, Right, Top, Left };

    std::shared_ptr<Sprite> sprite;  // none: a filled (rounded) rectangle
    Type type = Type::Simple;
    float fillAmount = 1;
    bool fillClockwise = true;
    FillOrigin fillOrigin = FillOrigin::Top;
    bool preserveAspect = false;
    float cornerRadius = 0;          // rounded rectangle when there is no sprite
    QColor outlineColor = Qt::transparent;
    float outlineWidth = 0;
    bool circle = false;             // an ellipse filling the rect when there is no sprite
    QColor shadowColor = Qt::transparent;  // soft drop shadow under the shape
    QPointF shadowOffset{0, -0.06};   // fraction of the shape's height (y up)

    void setSprite(std::shared_ptr<Sprite> s);
    void SetNativeSize();
    void paint(QPainter* p) override;
    bool describeLook(QByteArray& out) const override;

private:
    void drawShape(QPainter* p, const QRectF& r, const QColor& c) const;
    // The picture last drawn at its own size, which stands in while the shape scales.
    mutable QByteArray heldKey_, heldStyle_;
    mutable QSize heldPixels_, lastPixels_;
    mutable int heldMargin_ = 0;
};

class TextSizeGroup;

class Text : public Graphic {
public:
    Text();
    ~Text() override;
    enum Align { Left = 0x1, Right = 0x2, HCenter = 0x4, Top = 0x20, Bottom = 0x40, VCenter = 0x80 };

    QString text() const { return text_; }
    void setText(const QString& t);
    float fontSize() const { return fontSize_; }
    void setFontSize(float s);
    void setFamily(const QString& f);
    QString family() const { return family_; }
    void setBold(bool b);
    void setAlignment(int a);
    void setWrap(bool w);
    // Best fit: shrink down to minSize so the text fits its rect.
    void setBestFit(bool on, float minSize = 10);
    // With best fit: the letters must fit inside the ellipse the box encloses (a number on a dial).
    void setFitInEllipse(bool on);
    void setRightToLeft(bool rtl);
    // Whether its paragraphs run right to left (a line's start on the right, a trailing "?" on the
    // left): set so, or left to the text and its first letter with a direction is right to left.
    bool rightToLeft() const { return rtl_ || text_.isRightToLeft(); }
    // Its Align flags as set.
    int alignment() const { return align_; }
    // The group whose one size this text is shown at (null: it sizes itself).
    TextSizeGroup* sizeGroup() const { return group_.get(); }

    // The width `s` takes on one line at this text's font size and face (local units).
    double advance(const QString& s) const;
    // Size the text wants at its font size (width unbounded unless wrapping).
    QSizeF preferredSize() const;
    float shownFontSize() const;
    // The laid-out lines, as they read (a hard line break stays at the end of its line).
    QStringList lines() const;
    // How freely lines may break: bracketed phrases kept whole, then only where the language's
    // line-breaking rules allow, and anywhere only when a word alone is wider than the box.
    enum class Breaks { KeepPhrases, Words, Anywhere };
    Breaks breaks() const;
    // `text` with word joiners inside each short bracketed phrase that has no space.
    static QString JoinPhrases(const QString& text);
    // Where the laid-out lines are drawn (local, y up; their advance widths and line boxes); null
    // for an empty text. Wider or taller than bounds() when the text does not fit its box.
    QRectF drawnRect() const;
    // The drawn text stays within its box (give or take `slack` reference pixels).
    bool fitsBox(double slack = 0.5) const;
    void paint(QPainter* p) override;

    static inline QString defaultFamily = "Noto Sans";
    // Lets a language choose a family for every text that did not set its own.
    static inline std::function<QString(const QString&)> familyFor;
    // Every text lays itself out again (the language, and so the font, changed).
    static void InvalidateAll() { ++generation_; }

private:
    friend class TextSizeGroup;
    // Something the layout depends on changed.
    void changed();
    // The text's own best fit, found again when its text, font or box changed (returns whether it
    // was); leaves the layout at that size.
    bool measure() const;
    void layoutAt(float size) const;
    // Centred wrapped lines laid out as narrow as their line count allows.
    void balanceLines() const;
    void relayout() const;
    void drawLines(QPainter* p, const QRectF& r, double y) const;
    // x of line i's origin and y of the first line's top, in the paint rect `r`.
    double lineLeft(int i, const QRectF& r) const;
    double firstLineTop(const QRectF& r) const;
    // Glyphs larger than this many device pixels are drawn from a cached picture of the text.
    static constexpr double kCachedGlyphPixels = 56;
    struct CacheKey {
        int layout = -1;  // which layout the picture shows
        float size = 0;
        QSize pixels;
        QRgb rgb = 0;
        double top = 0;
        QString text;
        bool operator==(const CacheKey&) const = default;
    };
    mutable CacheKey cacheKey_;
    mutable int layoutSerial_ = 0;
    mutable double cacheSx_ = 0, cacheSy_ = 0;
    mutable int cacheMisses_ = 0;
    mutable std::uint64_t id_ = 0;
    mutable QByteArray pictureKey_;  // its picture in the picture cache (one per text)
    QString text_;
    QString family_;
    float fontSize_ = 36;
    bool bold_ = false;
    int align_ = HCenter | VCenter;
    bool wrap_ = true;
    bool bestFit_ = false;
    bool inEllipse_ = false;
    float minSize_ = 10;
    bool rtl_ = false;
    mutable bool dirty_ = true;
    mutable Breaks breaks_ = Breaks::Words;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable QFont font_;
    mutable QSizeF size_;
    mutable float shown_ = 36;
    mutable float fit_ = 36;  // the size its own best fit chose
    mutable QSizeF laidFor_;
    mutable double lineInset_ = 0;  // balanced lines are laid out this much narrower on each side
    mutable int laidGeneration_ = -1;
    static inline int generation_ = 0;
    std::shared_ptr<TextSizeGroup> group_;
};

// Texts shown at one size: the largest at which every member fits its own box, which is the
// smallest of the sizes each member's best fit would choose alone. A row of tab captions keeps
// one size whatever each caption says, and a lit (bold) caption the size of its dim twin.
// Members are measured again only when one's text, font or box changed, so an unchanged group
// costs a few comparisons a frame. Each member keeps the group alive.
class TextSizeGroup : public std::enable_shared_from_this<TextSizeGroup> {
public:
    static std::shared_ptr<TextSizeGroup> Create();
    // Joins `t` (leaving any group it was in); shown at the group's size from then on.
    void Add(Text* t);
    void Remove(Text* t);
    const std::vector<Text*>& members() const { return members_; }
    // The one size the members are shown at (0 without members).
    float size() const;

private:
    friend class Text;
    TextSizeGroup() = default;
    std::vector<Text*> members_;
    mutable float size_ = 0;
    mutable bool valid_ = false;
    mutable std::int64_t checkedFrame_ = -1;
    mutable int checkedGeneration_ = -1;
};

// ---- pointer events -----------------------------------------------------------------------

enum class PointerKind { Touch, Mouse };

struct PointerEvent {
    int pointerId = 0;           // finger id, or -1 for the mouse
    PointerKind kind = PointerKind::Mouse;
    QPointF screen;              // pixels, origin bottom-left
    QPointF pressScreen;
    QPointF delta;               // screen pixels since the last drag event
    double timestamp = 0;
    GameObject* pressed = nullptr;
};

// Components that take pointer events implement this next to Behaviour.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool handlesPointer() const { return true; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual bool wantsDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
};

class EventSystem {
public:
    // Routes this frame's pointer presses, drags and releases to UI handlers. Run by the frame
    // loop after the input snapshot.
    static void Process(World& world);
    // The UI object under a screen point (front-most raycast target), or null.
    static GameObject* RaycastUI(World& world, QPointF screen);
    static bool IsPointerOverUI(World& world, QPointF screen) { return RaycastUI(world, screen) != nullptr; }
    // Pixels a press must travel before it becomes a drag.
    static inline float dragThreshold = 10;
    static void Reset();
};

// ---- controls -----------------------------------------------------------------------------

class Selectable : public Behaviour, public PointerHandler {
public:
    bool interactable = true;
    Graphic* targetGraphic = nullptr;
    QColor normalColor = Qt::white;
    QColor pressedColor{200, 200, 200};
    QColor disabledColor{200, 200, 200, 128};
    bool tintTransition = true;

    bool IsInteractable() const;
    bool pressed() const { return pressed_; }
    void LateUpdate() override;
    void OnPointerDown(const PointerEvent&) override { pressed_ = true; }
    void OnPointerUp(const PointerEvent&) override { pressed_ = false; }

protected:
    bool pressed_ = false;
};

class Button : public Selectable {
public:
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
    void RemoveAllListeners() { onClick.clear(); }
    void OnPointerClick(const PointerEvent&) override;
    // As if clicked (keyboard shortcuts, tests of wiring).
    void Click();
};

}  // namespace engine
