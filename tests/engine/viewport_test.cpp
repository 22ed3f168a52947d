// Window shapes: a window narrower than 4:3 shows the screen whole in a band, input lands where it
// is drawn, and a camera keeps the width a task was laid out for when the window narrows.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QCoreApplication>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/window.h"
#include "engine/world.h"

using namespace engine;

TEST(Viewport, NarrowWindowsShowTheScreenWholeInACentredBand) {
    struct Case {
        QSize window;
        QRect viewport;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 1920, 1080}},   // 16:9
        {{2560, 1080}, {0, 0, 2560, 1080}},   // wider is fine
        {{2048, 1536}, {0, 0, 2048, 1536}},   // 4:3 exactly
        {{1080, 1920}, {0, 555, 1080, 810}},  // a phone held upright
        {{1000, 1000}, {0, 125, 1000, 750}},  // square
        {{1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Runtime::ViewportIn(c.window), c.viewport) << c.window.width() << "x" << c.window.height();

    Runtime rt;
    CreateMainCamera(rt.world(), QColor(10, 20, 30));
    const QImage img = rt.render({1080, 1920});
    EXPECT_EQ(Screen::width, 1080);
    EXPECT_EQ(Screen::height, 810);
    EXPECT_EQ(img.pixelColor(540, 100), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(540, 1800), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(540, 960), QColor(10, 20, 30));
}

TEST(Viewport, APressLandsOnTheScreenPointDrawnUnderIt) {
    Runtime rt;
    GameWindow window(rt);
    window.resize(600, 1000);  // band of 450 from y 275
    Runtime::SetWindowSize(window.size());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 500), QPointF(300, 500), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    rt.loop().tick(1.0 / 60);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), QPointF(300, 275 + 450 - 500));
}

TEST(Viewport, ACameraKeepsTheWidthItWasLaidOutForWhenTheWindowNarrows) {
    Runtime rt;
    Camera* cam = CreateMainCamera(rt.world(), Qt::black);
    Runtime::SetWindowSize({2560, 1080});
    cam->KeepViewWidth();
    const float laidOut = cam->halfWidth();

    Runtime::SetWindowSize({2048, 1536});  // narrower: the view grows taller, the width stays
    EXPECT_FLOAT_EQ(cam->halfWidth(), laidOut);
    EXPECT_GT(cam->viewHalfHeight(), cam->orthographicSize);
    // The screen's right edge is still the layout's right edge, both ways round.
    EXPECT_NEAR(cam->ScreenToWorldPoint({2048, 768}).x(), laidOut, 1e-4);
    EXPECT_NEAR(cam->WorldToScreenPoint({laidOut, 0}).x(), 2048, 1e-3);

    Runtime::SetWindowSize({3440, 1080});  // wider: the height stays, more shows at the sides
    EXPECT_FLOAT_EQ(cam->viewHalfHeight(), cam->orthographicSize);
    EXPECT_GT(cam->halfWidth(), laidOut);
}
