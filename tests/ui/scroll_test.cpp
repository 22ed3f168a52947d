#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

// A list 800×600 whose viewport is 600 high; content four times the view.
class ScrollTest : public UiTest {
protected:
    void build(float contentHeight = 2400) {
        sr = Controls::CreateScrollView(canvasObj, "List", {800, 600});
        sr->inertia = false;
        sr->content->setSizeDelta(0, contentHeight);
        bar = sr->verticalScrollbar();
        area = bar->handleRect()->parent();
        frame();
    }
    float contentY() const { return sr->content->anchoredPosition().y(); }
    // A point on the sliding area, `t` of its length from the bottom.
    QPointF onTrack(float t) {
        const QRectF r = area->localRect();
        return screenOf(area, QPointF(r.center().x(), r.top() + t * r.height()));
    }
    ScrollRect* sr = nullptr;
    Scrollbar* bar = nullptr;
    GameObject* area = nullptr;
};

TEST_F(ScrollTest, BarShowsTheVisiblePartAndStartsAtTheTop) {
    build();
    EXPECT_FLOAT_EQ(bar->size(), 0.25f);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
    // The handle covers the top quarter of the sliding area.
    const QRectF a = area->localRect();
    const auto c = bar->handleRect()->worldCorners();
    const auto ac = area->worldCorners();
    EXPECT_NEAR(c[1].y(), ac[1].y(), 0.01);  // tops meet (scene y grows downwards)
    EXPECT_NEAR(c[0].y() - c[1].y(), a.height() * 0.25, 0.01);
}

class ScrollScaleTest : public ScrollTest, public ::testing::WithParamInterface<QSize> {};

// Dragging the handle and pressing the track move the value, and the content follows.
TEST_P(ScrollScaleTest, HandleDragAndTrackPressScrollTheContent) {
    Start(GetParam().width(), GetParam().height());
    build();
    const float scale = canvas->scaleFactor();
    const double remaining = area->localRect().height() * (1 - bar->size());  // 432 reference px

    std::vector<float> seen;
    bar->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    const QPointF handle = screenOf(bar->handleRect());
    drag(handle, handle - QPointF(0, remaining / 2 * scale));
    EXPECT_NEAR(bar->value(), 0.5, 1e-3);
    EXPECT_FALSE(seen.empty());
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 0.5, 1e-3);
    EXPECT_NEAR(contentY(), 900, 0.5);  // half of the 1800 hidden

    // A tap on the track below the handle pages down by one view.
    tap(onTrack(0.02f));
    EXPECT_NEAR(bar->value(), 0.25, 1e-3);
    EXPECT_NEAR(contentY(), 1350, 0.5);

    // Holding the track keeps paging until the handle reaches the pointer, and no further.
    press(onTrack(0.98f));
    frame(10);
    release(onTrack(0.98f));
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    EXPECT_NEAR(contentY(), 0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScrollScaleTest, ::testing::Values(QSize(1920, 1080), QSize(960, 540), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& i) {
                             // Appended, not prefixed: GCC 12 warns (wrongly) about a literal + std::string at -O2.
                             std::string name = "s";
                             name += std::to_string(i.param.width());
                             name += "x";
                             name += std::to_string(i.param.height());
                             return name;
                         });

TEST_F(ScrollTest, DraggingTheContentMovesTheBarAndSettingTheBarMovesTheContent) {
    build();
    const QPointF mid = screenOf(sr->viewRect());
    drag(mid, mid + QPointF(0, 300));  // finger up: the list scrolls down
    EXPECT_NEAR(contentY(), 300, 0.5);
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 1 - 300.0 / 1800, 1e-4);
    EXPECT_NEAR(bar->value(), 1 - 300.0 / 1800, 1e-4);

    std::vector<QVector2D> moved;
    sr->onValueChanged.AddListener([&](QVector2D p) { moved.push_back(p); });
    bar->setValue(0);
    EXPECT_NEAR(contentY(), 1800, 0.5);
    frame();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0].y(), 0, 1e-4);

    // As the terms screen does: back to the top through the bar.
    bar->setValue(1);
    EXPECT_NEAR(contentY(), 0, 0.5);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
}

TEST_F(ScrollTest, OverscrollSpringsBackWhenElasticAndStopsWhenClamped) {
    build();
    const QPointF mid = screenOf(sr->viewRect());
    press(mid);
    moveTo(mid - QPointF(0, 100));
    moveTo(mid - QPointF(0, 200));  // pulling down past the top
    EXPECT_LT(contentY(), 0);
    EXPECT_GT(contentY(), -200);  // the pull shows less than the finger moved
    release(mid - QPointF(0, 200));
    frame(60);
    EXPECT_NEAR(contentY(), 0, 0.5);

    sr->movementType = ScrollRect::MovementType::Clamped;
    drag(mid, mid - QPointF(0, 200));
    EXPECT_NEAR(contentY(), 0, 1e-3);
    drag(mid, mid + QPointF(0, 5000));
    EXPECT_NEAR(contentY(), 1800, 0.5);
}

TEST_F(ScrollTest, FlingKeepsGoingAndSlowsDownWithInertia) {
    build();
    sr->inertia = true;
    sr->movementType = ScrollRect::MovementType::Clamped;
    const QPointF mid = screenOf(sr->viewRect());
    drag(mid, mid + QPointF(0, 200), 4);
    const float atRelease = contentY();
    frame();
    const float v1 = sr->velocity().y();
    frame(30);
    EXPECT_GT(contentY(), atRelease);
    EXPECT_GT(v1, 0);
    EXPECT_LT(sr->velocity().y(), v1);
    // A finger put down stops it.
    press(mid);
    EXPECT_FLOAT_EQ(sr->velocity().y(), 0);
    release(mid);
}

TEST_F(ScrollTest, ButtonInsideClicksOnATapButNotAfterADrag) {
    build();
    Button* b = Controls::CreateButton(sr->content, "User", "P-001");
    b->gameObject()->setRect({0.5f, 1}, {0, -100}, {320, 96});
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    frame();

    tap(screenOf(b->gameObject()));
    EXPECT_EQ(clicks, 1);

    // A small wobble below the drag threshold is still a tap.
    const QPointF at = screenOf(b->gameObject());
    press(at);
    moveTo(at + QPointF(0, EventSystem::dragThreshold / 2));
    release(at + QPointF(0, EventSystem::dragThreshold / 2));
    EXPECT_EQ(clicks, 2);
    EXPECT_FLOAT_EQ(contentY(), 0);

    // A drag that starts on the button scrolls the list and does not click.
    drag(at, at + QPointF(0, 150));
    EXPECT_EQ(clicks, 2);
    EXPECT_NEAR(contentY(), 150, 0.5);

    // Now the button is 50 px above the viewport: hidden, and a tap where it is does nothing.
    tap(screenOf(b->gameObject()));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(EventSystem::RaycastUI(world(), screenOf(b->gameObject())), nullptr);
}

TEST_F(ScrollTest, FingersScrollAndTapLikeTheMouse) {
    build();
    Button* b = Controls::CreateButton(sr->content, "User", "P-002");
    b->gameObject()->setRect({0.5f, 1}, {0, -300}, {320, 96});
    int clicks = 0;
    b->AddListener([&] { ++clicks; });
    frame();
    const QPointF at = screenOf(b->gameObject());
    Input::QueueTouch(3, TouchPhase::Began, at);
    Input::QueueTouch(3, TouchPhase::Ended, at);  // down and up within one frame still taps
    frame(3);
    EXPECT_EQ(clicks, 1);

    Input::QueueTouch(4, TouchPhase::Began, at);
    frame();
    for (int i = 1; i <= 8; ++i) {
        Input::QueueTouch(4, TouchPhase::Moved, at + QPointF(0, 25.0 * i));
        frame();
    }
    Input::QueueTouch(4, TouchPhase::Ended, at + QPointF(0, 200));
    frame(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(contentY(), 200, 0.5);
}

TEST_F(ScrollTest, ViewportClipsWhatLiesOutsideIt) {
    build();
    GameObject* strip = sr->content->CreateChild("Strip");
    strip->stretchToParent();  // the whole 2400 high content
    strip->AddComponent<Image>()->color = QColor(255, 0, 0);
    frame();
    const QImage img = render();
    const QRectF vr = sr->viewRect()->localRect();
    const QPointF inside = screenOf(sr->viewRect(), vr.center());
    const QPointF below = screenOf(sr->viewRect(), QPointF(vr.center().x(), vr.top() - 40));
    const QPointF above = screenOf(sr->viewRect(), QPointF(vr.center().x(), vr.bottom() + 40));
    EXPECT_TRUE(uitest::near(pixel(img, inside), QColor(255, 0, 0)));
    EXPECT_FALSE(uitest::near(pixel(img, below), QColor(255, 0, 0), 60));
    EXPECT_FALSE(uitest::near(pixel(img, above), QColor(255, 0, 0), 60));
    // Hits follow what is drawn: below the view nothing of the strip can be pressed.
    EXPECT_EQ(EventSystem::RaycastUI(world(), inside), strip);
    EXPECT_NE(EventSystem::RaycastUI(world(), below), strip);
}

TEST_F(ScrollTest, AutoHiddenBarAppearsOnlyWhenTheContentOverflows) {
    build(400);
    sr->verticalScrollbarVisibility = ScrollRect::ScrollbarVisibility::AutoHide;
    frame();
    EXPECT_FALSE(bar->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1.0f);
    sr->content->setSizeDelta(0, 900);
    frame();
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_NEAR(bar->size(), 600.0 / 900, 1e-4);
}

TEST_F(ScrollTest, LinkSurvivesTheBarBeingDestroyed) {
    build();
    Destroy(bar->gameObject());
    frame();
    EXPECT_EQ(sr->verticalScrollbar(), nullptr);
    const QPointF mid = screenOf(sr->viewRect());
    drag(mid, mid + QPointF(0, 100));
    EXPECT_NEAR(contentY(), 100, 0.5);
}

TEST_F(ScrollTest, LongContentKeepsTheHandleLargeEnoughToGrab) {
    build(600 * 100);
    const QRectF h = bar->handleRect()->localRect();
    EXPECT_NEAR(h.height(), kMinTouchTarget, 0.01);
    EXPECT_NEAR(bar->size(), 0.01, 1e-4);
    // The handle still reaches both ends and a drag over the whole track covers the whole list.
    const QPointF handle = screenOf(bar->handleRect());
    drag(handle, handle - QPointF(0, 2000));
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);
    EXPECT_NEAR(sr->verticalNormalizedPosition(), 0, 1e-4);
}

}  // namespace
