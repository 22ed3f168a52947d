// The drawing surface on its own: the Bresenham placement, dumping, the undo snapshot and clear.
#include <gtest/gtest.h>

#include <QPainter>

#include "engine/camera.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "engine/world.h"
#include "tasks/trails/draw_line2.h"

using veska::DrawLine2;

namespace {

const QColor kBackground(0x0b, 0x1a, 0x33);
const QColor kBrush(0x3c, 0xc4, 0x7c);

struct Surface {
    engine::Runtime rt;
    engine::Camera* cam = nullptr;
    DrawLine2* line = nullptr;

    Surface() {
        engine::Runtime::SetScreenSize(1920, 1080);
        engine::GameObject* c = rt.world().Create("Main Camera");
        c->setLocalPosition(0, 0, -10);
        cam = c->AddComponent<engine::Camera>();
        cam->isMain = true;
        cam->orthographicSize = 5;
        cam->backgroundColor = kBackground;
        engine::GameObject* g = rt.world().Create("DrawLine2");
        line = g->AddComponent<DrawLine2>();
        line->refCamera = cam;
        line->brushColor = kBrush;
        g->AddComponent<veska::DrawingSurfaceView>()->line = line;
        frame();
    }
    void frame() { rt.loop().tick(1.0 / 60); }
    // World point at the centre of screen pixel (x, y).
    QPointF px(double x, double y) const { return cam->ScreenToWorldPoint(QPointF(x + 0.5, y + 0.5)); }
    static QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, img.height() - 1 - y); }
    QImage empty() const {
        QImage img(1920, 1080, QImage::Format_RGB32);
        img.fill(kBackground);
        return img;
    }
};

bool isBrush(const QColor& c) { return std::abs(c.green() - kBrush.green()) < 30 && std::abs(c.red() - kBrush.red()) < 30; }

}  // namespace

TEST(DrawLine2, BresenhamPlacesOneBrushPerPixelAndLeavesTheEndToTheNextStep) {
    struct Case {
        QPoint from, to;
        std::vector<QPoint> pixels;
    };
    const Case cases[] = {
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {{5, 2}, {0, 0}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {{0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {{0, 0}, {0, -4}, {{0, 0}, {0, -1}, {0, -2}, {0, -3}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{7, 7}, {8, 7}, {{7, 7}}},
        {{7, 7}, {7, 7}, {{7, 7}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawLine2::BresenhamSteps(c.from, c.to), c.pixels) << c.from.x() << "," << c.from.y() << " -> " << c.to.x()
                                                                     << "," << c.to.y();
    }
    // Successive steps join without a gap or a double at the joint.
    Surface s;
    s.line->StartDrawing(s.px(100, 500));
    s.line->UpdateDrawing(s.px(110, 500));
    s.line->UpdateDrawing(s.px(120, 500));
    EXPECT_EQ(s.line->spriteCounter, 1 + 10 + 10);
}

TEST(DrawLine2, UndoGoesBackToTheSnapshotOrToTheEmptySurface) {
    Surface s;
    // No snapshot yet: undo restores the empty surface.
    s.line->StartDrawing(s.px(200, 200));
    s.line->UpdateDrawing(s.px(600, 200));
    s.line->Undo();
    s.frame();
    EXPECT_EQ(s.line->surface(), s.empty());
    EXPECT_EQ(s.line->liveSprites(), 0);

    // A stroke, the snapshot (taken at the end of the frame, with the stroke), a second stroke,
    // undo: only the second stroke is gone.
    s.line->StartDrawing(s.px(200, 200));
    s.line->UpdateDrawing(s.px(600, 200));
    s.line->SaveUndo();
    EXPECT_TRUE(Surface::at(s.line->surface(), 400, 200) == kBackground);  // not before the frame ends
    s.frame();
    EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 400, 200)));
    s.line->StartDrawing(s.px(200, 800));
    s.line->UpdateDrawing(s.px(600, 800));
    s.frame();
    EXPECT_TRUE(isBrush(Surface::at(s.line->composed(), 400, 800)));
    s.line->Undo();
    s.frame();
    EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 400, 200)));
    EXPECT_EQ(Surface::at(s.line->composed(), 400, 800), kBackground);

    // Clear wipes everything at once.
    s.line->StartDrawing(s.px(200, 600));
    s.line->UpdateDrawing(s.px(600, 600));
    s.line->Clear();
    EXPECT_EQ(s.line->composed(), s.empty());
    EXPECT_EQ(s.line->spriteCounter, 0);
}

// The snapshot lives on in its own pixels: an undo, more drawing and a second undo still go back
// to it, and the surface keeps its memory throughout (no fresh full-screen image mid-trial).
TEST(DrawLine2, TheSnapshotSurvivesRepeatedUndoInTheSameMemory) {
    Surface s;
    s.line->StartDrawing(s.px(200, 200));
    s.line->UpdateDrawing(s.px(600, 200));
    s.line->SaveUndo();
    s.frame();
    const QImage snapshot = s.line->surface().copy();
    const uchar* pixels = s.line->surface().constBits();
    for (int y : {800, 500}) {
        s.line->StartDrawing(s.px(200, y));
        s.line->UpdateDrawing(s.px(600, y));
        s.frame();
        EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 400, y)));
        s.line->Undo();
        s.frame();
        EXPECT_EQ(s.line->surface(), snapshot) << y;
        EXPECT_EQ(s.line->surface().constBits(), pixels) << y;
    }
}

TEST(DrawLine2, DumpsOncePerFrameAndAFastStrokeStaysContinuous) {
    Surface s;
    const int pooled = s.line->pooledSprites();
    EXPECT_EQ(pooled, DrawLine2::kPoolCapacity);
    // 1700 pixels in one frame: the pool runs dry and more brush sprites are made.
    s.line->StartDrawing(s.px(100, 540));
    s.line->UpdateDrawing(s.px(1800, 540));
    EXPECT_EQ(s.line->liveSprites(), 1 + 1700);
    EXPECT_EQ(s.line->pooledSprites(), 0);
    const int dumps = s.line->dumps();
    s.line->Dump();
    s.line->Dump();
    EXPECT_EQ(s.line->dumps(), dumps + 1);
    EXPECT_EQ(s.line->liveSprites(), 0);
    EXPECT_EQ(s.line->pooledSprites(), 1701);  // the extra ones join the pool
    for (int x = 100; x < 1800; ++x) ASSERT_TRUE(isBrush(Surface::at(s.line->surface(), x, 540))) << x;

    // Past 150 live brush sprites the end of the frame dumps them; below, they stay live.
    s.frame();
    s.line->StartDrawing(s.px(100, 300));
    s.line->UpdateDrawing(s.px(200, 300));
    s.frame();
    EXPECT_EQ(s.line->liveSprites(), 101);
    s.line->UpdateDrawing(s.px(300, 300));
    s.frame();
    EXPECT_EQ(s.line->liveSprites(), 0);
    EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 250, 300)));

    // A frame of no length is still a frame of its own: its brush sprites reach the snapshot.
    s.line->StartDrawing(s.px(100, 900));
    s.line->UpdateDrawing(s.px(140, 900));
    s.line->SaveUndo();
    s.rt.loop().tick(0);
    s.line->UpdateDrawing(s.px(180, 900));
    s.line->SaveUndo();
    s.rt.loop().tick(0);
    s.line->StartDrawing(s.px(100, 100));
    s.line->UpdateDrawing(s.px(140, 100));
    s.line->Undo();
    s.frame();
    EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 160, 900)));
    EXPECT_EQ(Surface::at(s.line->surface(), 120, 100), kBackground);
}

TEST(DrawLine2, ADrawnPathShowsOnScreenAndSurvivesAResize) {
    Surface s;
    s.line->StartDrawing(s.px(300, 300));
    s.line->UpdateDrawing(s.px(900, 300));
    QImage shot = s.rt.render(QSize(1920, 1080));
    EXPECT_TRUE(isBrush(Surface::at(shot, 600, 300)));  // live brush sprites
    s.line->SaveUndo();
    s.frame();
    shot = s.rt.render(QSize(1920, 1080));
    EXPECT_TRUE(isBrush(Surface::at(shot, 600, 300)));  // from the surface
    // A window resized to 960×540: the same world points stay painted.
    engine::Runtime::SetScreenSize(960, 540);
    s.line->Undo();
    s.frame();
    EXPECT_EQ(s.line->surface().size(), QSize(960, 540));
    EXPECT_TRUE(isBrush(Surface::at(s.line->surface(), 300, 150)));
    shot = s.rt.render(QSize(960, 540));
    EXPECT_TRUE(isBrush(Surface::at(shot, 300, 150)));
}
