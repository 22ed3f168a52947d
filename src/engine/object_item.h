#pragma once
// The Qt graphics item behind one GameObject. Coordinates are y-up; paint() flips the painter so
// drawing components work in the usual y-down frame with the origin at the object's pivot.
#include <QGraphicsItem>
#include <QPainterPath>

namespace engine {

class GameObject;

class ObjectItem : public QGraphicsItem {
public:
    explicit ObjectItem(GameObject* owner) : owner_(owner) { setFlag(ItemUsesExtendedStyleOption, false); }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;
    // Recomputes the drawn bounds; returns true when they changed.
    void refreshBounds();
    GameObject* owner() const { return owner_; }
    // Clips the drawing (and hits) of every descendant to the object's rect: scroll viewports.
    void setClipsChildren(bool on);
    bool clipsChildren() const { return clips_; }
    QPainterPath shape() const override;

private:
    GameObject* owner_;
    QRectF bounds_;
    bool clips_ = false;
};

// A rect given in y-up local coordinates, as seen in the flipped (y-down) painter of paint().
inline QRectF toPaintRect(const QRectF& yUp) {
    return QRectF(yUp.left(), -yUp.bottom(), yUp.width(), yUp.height());
}

}  // namespace engine
