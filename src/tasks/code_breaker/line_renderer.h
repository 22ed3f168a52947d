#pragma once
// A polyline through points given in world coordinates, drawn by the object that carries it (so
// it sits behind that object's children). Width runs from startWidth at the first point to
// endWidth at the last.
#include <QColor>
#include <QVector3D>
#include <vector>

#include "engine/object.h"

namespace veska {

class LineRenderer : public engine::Component {
public:
    float startWidth = 0.04f;
    float endWidth = 0.04f;
    QColor color{0x55, 0x48, 0x8c};  // the line material's colour

    int positionCount() const { return int(points_.size()); }
    void setPositionCount(int count);
    // World point `index` (ignored outside 0..positionCount-1).
    void SetPosition(int index, const QVector3D& world);
    QVector3D GetPosition(int index) const;
    // Re-measures what is drawn after the points or the object moved.
    void Refresh();

    bool draws() const override { return true; }
    QRectF bounds() const override;
    void paint(QPainter* painter) override;

private:
    std::vector<QVector3D> points_;
};

}  // namespace veska
