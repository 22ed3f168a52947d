// Tall pictures are drawn in bands of rows; the result must be the single draw's, pixel for pixel.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "common/test_support.h"

namespace {

// Half-transparent, different in every row and column: a band drawn twice, skipped or shifted
// by a row shows.
QImage Picture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256, 96 + (x * y) % 128));
    return img;
}

QImage Backdrop() {
    QImage img(420, 420, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(20, 40, 80));
    return img;
}

struct Case {
    const char* name;
    QTransform transform;
    QRectF target;
    double opacity;
    bool pathClip;  // a clip as a scroll view or a partly filled ring sets it
    bool blitted;   // a picture at device size, put down at whole pixels; otherwise resampled
};

void Prepare(QPainter& p, const Case& c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(QRect(5, 5, 410, 410));
    if (c.pathClip) {
        QPainterPath pie;
        pie.moveTo(210, 210);
        pie.arcTo(QRectF(10, 10, 400, 400), 90, -250);
        pie.closeSubpath();
        p.setClipPath(pie, Qt::IntersectClip);
    }
    p.setTransform(c.transform);
    p.setOpacity(c.opacity);
}

using testing_support::DifferingPixels;

}  // namespace

TEST(BandedDraw, TallPicturesComeOutAsOneDrawWouldMakeThem) {
    const QImage picture = Picture(150, 300);  // several bands of either kind, and a part band
    const Case cases[] = {
        {"whole pixels", QTransform::fromTranslate(30, 40), QRectF(0, 0, 150, 300), 1.0, false, true},
        {"between pixels, faded", QTransform::fromTranslate(30.4, 40.6), QRectF(0, 0, 150, 300), 0.6, false, true},
        {"blitted under a path clip", QTransform::fromTranslate(60.5, 50), QRectF(0, 0, 150, 300), 1.0, true, true},
        {"scaled up", QTransform::fromScale(1.3, 1.27), QRectF(3.5, 2.25, 150, 300), 1.0, false, false},
        {"turned a quarter", QTransform().translate(360, 30).rotate(90), QRectF(0, 0, 150, 300), 0.8, false, false},
        {"turned back a quarter, between pixels", QTransform().translate(60.3, 380.7).rotate(-90), QRectF(0.5, 0, 150, 300),
         1.0, false, false},
        {"mirrored", QTransform(-1.1, 0, 0, 1.2, 300.2, 5), QRectF(0, 0, 150, 300), 1.0, false, false},
        {"turned at a slant", QTransform().translate(200, 10).rotate(27), QRectF(0, 0, 150, 300), 1.0, false, false},
        {"turned, under a path clip", QTransform().translate(380, 60).rotate(80), QRectF(0, 0, 150, 300), 0.7, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage once = Backdrop(), banded = Backdrop();
        {
            QPainter p(&once);
            Prepare(p, c);
            if (c.blitted) {
                // A device-size picture lands at its rounded device position.
                const QRectF d = c.transform.mapRect(c.target);
                p.resetTransform();
                p.drawImage(QPointF(std::round(d.left()), std::round(d.top())), picture);
            } else {
                p.drawImage(c.target, picture);
            }
        }
        {
            QPainter p(&banded);
            Prepare(p, c);
            if (c.blitted) engine::blit(&p, c.target, picture);
            else
                engine::drawTransformed(&p, c.target, picture);
        }
        EXPECT_EQ(DifferingPixels(once, banded), 0);
        EXPECT_NE(once, Backdrop()) << "the picture was not drawn at all";
    }
}
