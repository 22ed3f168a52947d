#include "tasks/code_breaker/line_renderer.h"

#include <QPainter>
#include <QLineF>
#include <cmath>
#include <QPainterPath>
#include <algorithm>

namespace veska {

void LineRenderer::setPositionCount(int count) { points_.resize(size_t(std::max(0, count))); }

void LineRenderer::SetPosition(int index, const QVector3D& world) {
    if (index >= 0 && index < int(points_.size())) points_[size_t(index)] = world;
}

QVector3D LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < int(points_.size()) ? points_[size_t(index)] : QVector3D();
}

void LineRenderer::Refresh() {
    if (gameObject()) gameObject()->updateItemGeometry();
}

QRectF LineRenderer::bounds() const {
    if (points_.size() < 2 || !gameObject()) return {};
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const QVector3D& p : points_) {
        const QPointF l = gameObject()->worldToLocal(QPointF(p.x(), p.y()));
        x0 = std::min(x0, l.x());
        y0 = std::min(y0, l.y());
        x1 = std::max(x1, l.x());
        y1 = std::max(y1, l.y());
    }
    const double pad = std::max(startWidth, endWidth);
    return QRectF(x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad);
}

void LineRenderer::paint(QPainter* p) {
    if (points_.size() < 2 || !gameObject() || color.alpha() == 0) return;
    if (startWidth <= 0 && endWidth <= 0) return;
    // The painter is y-down with its origin at the object: local (x, y) is drawn at (x, -y).
    std::vector<QPointF> local;
    local.reserve(points_.size());
    for (const QVector3D& w : points_) {
        const QPointF l = gameObject()->worldToLocal(QPointF(w.x(), w.y()));
        local.emplace_back(l.x(), -l.y());
    }
    // Stroke in device pixels: Qt's stroker works in user units and is very slow for pens a
    // fraction of a unit wide under a large scale (world units are ~100 px).
    const QTransform t = p->transform();
    const double scale = std::sqrt(std::abs(t.determinant()));
    for (QPointF& pt : local) pt = t.map(pt);
    p->save();
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing);
    const float startWidth = float(this->startWidth * scale), endWidth = float(this->endWidth * scale);
    if (startWidth == endWidth) {
        // Segment by segment: the lattice runs over itself, and one stroked path would make the
        // rasteriser resolve every overlap (tens of milliseconds a frame).
        std::vector<QLineF> lines;
        lines.reserve(local.size());
        for (size_t i = 1; i < local.size(); ++i) lines.emplace_back(local[i - 1], local[i]);
        p->setPen(QPen(color, startWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // One stroke per segment: stroking them together makes the rasteriser resolve every
        // overlap of the lattice. Segments off the screen are skipped.
        const QRectF screen = QRectF(p->viewport()).adjusted(-startWidth, -startWidth, startWidth, startWidth);
        for (const QLineF& l : lines)
            if (screen.intersects(QRectF(l.p1(), l.p2()).normalized().adjusted(-1, -1, 1, 1))) p->drawLine(l);
    } else {
        const double n = double(local.size() - 1);
        for (size_t i = 1; i < local.size(); ++i) {
            const double t = (double(i) - 0.5) / n;
            const double w = startWidth + (endWidth - startWidth) * t;
            if (w <= 0) continue;
            p->setPen(QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->drawLine(local[i - 1], local[i]);
        }
    }
    p->restore();
}

}  // namespace veska
