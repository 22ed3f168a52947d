// Canvas scaling, canvas groups and pointer routing, ray casts against colliders, input snapshot.
#include <QImage>
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/ui.h"

using namespace engine;

namespace {

struct Board {
    Runtime rt;
    GameObject* canvas;
    Board(int w = 1920, int h = 1080) {
        Runtime::SetScreenSize(w, h);
        GameObject* cam = rt.world().Create("Main Camera");
        cam->AddComponent<Camera>()->isMain = true;
        canvas = rt.world().Create("Canvas");
        canvas->AddComponent<Canvas>();
        rt.loop().tick(0);
    }
    Button* button(GameObject* parent, const QString& name, QPointF pos, int* clicks) {
        GameObject* g = parent->CreateChild(name);
        g->setRect({0.5f, 0.5f}, QVector2D(float(pos.x()), float(pos.y())), {200, 100});
        auto* img = g->AddComponent<Image>();
        auto* b = g->AddComponent<Button>();
        b->targetGraphic = img;
        b->AddListener([clicks] { ++*clicks; });
        return b;
    }
    // Canvas point → screen pixels with the canvas scale.
    QPointF screen(QPointF canvasPt) { return canvas->GetComponent<Canvas>()->canvasToScreen(canvasPt); }
    void click(QPointF at, QPointF releaseAt = {-1e9, 0}) {
        Input::QueueMouseButton(0, true, screen(at));
        rt.loop().tick(1.0 / 60);
        Input::QueueMouseButton(0, false, screen(releaseAt.x() < -1e8 ? at : releaseAt));
        rt.loop().tick(1.0 / 60);
    }
    void tap(QPointF at) {
        Input::QueueTouch(7, TouchPhase::Began, screen(at));
        Input::QueueTouch(7, TouchPhase::Ended, screen(at));  // same frame: still seen as a press
        rt.loop().tick(1.0 / 60);
        rt.loop().tick(1.0 / 60);
    }
};

}  // namespace

TEST(CanvasScaler, ShrinkAndExpandModes) {
    struct Case { int w, h; Canvas::ScreenMatchMode mode; float scale; };
    const Case cases[] = {
        {1920, 1080, Canvas::ScreenMatchMode::Expand, 1.0f},
        {2560, 1600, Canvas::ScreenMatchMode::Expand, 2560.0f / 1920},  // 16:10: the width limits
        {2560, 1600, Canvas::ScreenMatchMode::Shrink, 1600.0f / 1080},
        {960, 540, Canvas::ScreenMatchMode::Shrink, 0.5f},
        {1000, 1000, Canvas::ScreenMatchMode::Expand, 1000.0f / 1920},
    };
    for (const Case& c : cases) {
        Board b(c.w, c.h);
        auto* cv = b.canvas->GetComponent<Canvas>();
        cv->screenMatchMode = c.mode;
        const float expected = c.mode == Canvas::ScreenMatchMode::Expand
                                   ? std::min(c.w / 1920.0f, c.h / 1080.0f)
                                   : std::max(c.w / 1920.0f, c.h / 1080.0f);
        EXPECT_FLOAT_EQ(cv->scaleFactor(), expected) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(cv->scaleFactor(), c.scale) << c.w << "x" << c.h;
        cv->refresh();
        // The canvas rect covers the screen in reference pixels.
        EXPECT_NEAR(b.canvas->localRect().width() * expected, c.w, 0.5);
        EXPECT_NEAR(b.canvas->localRect().height() * expected, c.h, 0.5);
    }
}

TEST(PointerEvents, ClickOnPressAndReleaseOverTheSameButtonOnly) {
    Board b;
    int clicks = 0, other = 0;
    b.button(b.canvas, "A", {0, 0}, &clicks);
    b.button(b.canvas, "B", {400, 0}, &other);
    b.click({10, 10});
    EXPECT_EQ(clicks, 1);
    b.click({10, 10}, {400, 0});  // released over another button: no click anywhere
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(other, 0);
    b.tap({390, -20});
    EXPECT_EQ(other, 1);
    b.click({0, 300});  // nothing there
    EXPECT_EQ(clicks + other, 2);
}

TEST(CanvasGroups, AlphaAndInputComposeDownTheTree) {
    Board b;
    GameObject* outer = b.canvas->CreateChild("outer");
    outer->stretchToParent();
    auto* og = outer->AddComponent<CanvasGroup>();
    GameObject* inner = outer->CreateChild("inner");
    inner->stretchToParent();
    auto* ig = inner->AddComponent<CanvasGroup>();
    int clicks = 0;
    Button* btn = b.button(inner, "A", {0, 0}, &clicks);

    og->setAlpha(0.5f);
    ig->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaAt(btn->gameObject()), 0.25f);
    // Drawn at a quarter: white over the navy background is a quarter of the way to white.
    const QImage img = b.rt.render(QSize(1920, 1080));
    const QColor px = img.pixelColor(960, 540);
    EXPECT_NEAR(px.red(), 0x0b + (255 - 0x0b) * 0.25, 3);

    og->interactable = false;  // an outer group that is not interactable disables the button
    b.click({0, 0});
    EXPECT_EQ(clicks, 0);
    ig->ignoreParentGroups = true;  // unless a lower group ignores its parents
    b.click({0, 0});
    EXPECT_EQ(clicks, 1);
    ig->ignoreParentGroups = false;
    og->interactable = true;
    og->blocksRaycasts = false;  // the ray passes through: nothing is hit
    EXPECT_EQ(EventSystem::RaycastUI(b.rt.world(), b.screen({0, 0})), nullptr);
    b.click({0, 0});
    EXPECT_EQ(clicks, 1);
}

TEST(Raycast, HitsTheFrontMostEnabledColliderOnly) {
    Board b;
    auto disc = [&](const char* name, float x, float z) {
        GameObject* g = b.rt.world().Create(name);
        g->setLocalPosition(x, 0, z);
        g->AddComponent<CircleCollider2D>()->radius = 1;
        return g;
    };
    GameObject* back = disc("back", 0, 2);
    GameObject* front = disc("front", 0.5f, 1);
    GameObject* off = disc("off", 0, 0);
    off->GetComponent<CircleCollider2D>()->enabled = false;
    EXPECT_EQ(Physics::RaycastWorld(b.rt.world(), {0.2, 0}).gameObject, front);
    EXPECT_EQ(Physics::RaycastWorld(b.rt.world(), {-0.8, 0}).gameObject, back);
    EXPECT_FALSE(Physics::RaycastWorld(b.rt.world(), {5, 5}));
    front->SetActive(false);
    EXPECT_EQ(Physics::RaycastWorld(b.rt.world(), {0.2, 0}).gameObject, back);
    // From the screen through the main camera: the screen centre is the world origin.
    EXPECT_EQ(Physics::RaycastScreen(b.rt.world(), {960, 540}).gameObject, back);
    Camera* cam = Camera::main();
    const QPointF w = cam->ScreenToWorldPoint({960 + 108, 540});  // 1080 px = 10 units
    EXPECT_NEAR(w.x(), 1.0, 1e-6);
    EXPECT_NEAR(cam->WorldToScreenPoint(w).x(), 1068, 1e-6);
}

TEST(InputSnapshot, PhasesAndKeys) {
    Runtime rt;
    Input::QueueTouch(1, TouchPhase::Began, {10, 10}, 0.5);
    rt.loop().tick(0.016);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_DOUBLE_EQ(Input::GetTouch(0).timestamp, 0.5);
    rt.loop().tick(0.016);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::QueueTouch(1, TouchPhase::Moved, {20, 10});
    rt.loop().tick(0.016);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    Input::QueueTouch(1, TouchPhase::Ended, {20, 10});
    rt.loop().tick(0.016);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    rt.loop().tick(0.016);
    EXPECT_EQ(Input::touchCount(), 0);

    Input::QueueKey(Qt::Key_Left, true);
    Input::QueueKey(Qt::Key_Left, true);  // auto-repeat is not a second press
    rt.loop().tick(0.016);
    EXPECT_TRUE(Input::GetKeyDown(Qt::Key_Left));
    EXPECT_TRUE(Input::anyKeyDown());
    rt.loop().tick(0.016);
    EXPECT_FALSE(Input::GetKeyDown(Qt::Key_Left));
    EXPECT_TRUE(Input::GetKey(Qt::Key_Left));

    Input::QueueMouseButton(0, true, {5, 5});
    Input::QueueMouseButton(0, false, {5, 5});
    rt.loop().tick(0.016);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST(TextDrawing, LargeAndFadingTextShowWhatItSaysNow) {
    Board b;
    GameObject* g = b.canvas->CreateChild("Title");
    g->setRect({0.5f, 0.5f}, {0, 0}, {1600, 300});
    auto* t = g->AddComponent<Text>();
    t->setFontSize(120);  // above the glyph-cache size: drawn from a picture
    t->setText("IIIIIIII");
    auto ink = [&] {
        const QImage img = b.rt.render(QSize(1920, 1080));
        int n = 0;
        for (int y = 300; y < 780; y += 2)
            for (int x = 160; x < 1760; x += 2) n += img.pixelColor(x, y).red() > 128;
        return n;
    };
    const int narrow = ink();
    EXPECT_GT(narrow, 0);
    t->setText("MMMMMMMM");  // a new text must not show the old picture
    const int wide = ink();
    EXPECT_GT(wide, narrow * 2);
    t->color = QColor(0, 0, 255);  // a new colour neither
    EXPECT_EQ(ink(), 0);
    t->color = Qt::white;
    auto* group = g->AddComponent<CanvasGroup>();
    group->setAlpha(0.3f);  // a fade dims it, it does not hide it
    const QImage img = b.rt.render(QSize(1920, 1080));
    int lit = 0;
    for (int x = 160; x < 1760; x += 2) lit += img.pixelColor(x, 540).red() > 60;
    EXPECT_GT(lit, 0);
    EXPECT_EQ(ink(), 0);  // nothing reaches full white at 30 %
}

namespace {
GameObject* disc(GameObject* canvas, QVector2D at) {
    GameObject* g = canvas->CreateChild("Disc");
    g->setRect({0.5f, 0.5f}, at, {300, 300});
    auto* img = g->AddComponent<Image>();
    img->circle = true;
    img->color = QColor(230, 160, 40);
    img->outlineColor = Qt::white;
    img->outlineWidth = 6;
    img->shadowColor = QColor(0, 0, 0, 120);
    return g;
}
}  // namespace

TEST(ShapePictures, AScalingShapeReusesItsPictureAndRestsCrisp) {
    PictureCache::Shared().Clear();
    QImage grown;
    {
        Board b;
        GameObject* g = disc(b.canvas, {0, 0});
        b.rt.render(QSize(1920, 1080));
        const qint64 before = PictureCache::Shared().rasterised();
        for (int i = 1; i <= 30; ++i) {  // grows by half over half a second
            g->setLocalScale(1.0f + 0.5f * float(i) / 30);
            b.rt.loop().tick(1.0 / 60);
            b.rt.render(QSize(1920, 1080));
        }
        EXPECT_LE(PictureCache::Shared().rasterised() - before, 4);
        b.rt.loop().tick(1.0 / 60);
        grown = b.rt.render(QSize(1920, 1080));  // at rest: its own size again
    }
    PictureCache::Shared().Clear();
    Board fresh;
    disc(fresh.canvas, {0, 0})->setLocalScale(1.5f);
    EXPECT_EQ(fresh.rt.render(QSize(1920, 1080)), grown);
}

TEST(ShapePictures, TheCacheStaysWithinItsBudgetAndDropsWhatIsNotDrawn) {
    PictureCache& cache = PictureCache::Shared();
    cache.Clear();
    const qint64 budget = cache.budget;
    cache.budget = qint64(1) << 20;  // room for a few discs
    {
        Board b;
        GameObject* g = disc(b.canvas, {0, 0});
        for (int i = 0; i < 40; ++i) {  // forty sizes at rest, each its own picture
            g->setSizeDelta(100.0f + float(i) * 5, 100.0f + float(i) * 5);
            b.rt.loop().tick(1.0 / 60);
            b.rt.loop().tick(1.0 / 60);
            b.rt.render(QSize(1920, 1080));
            b.rt.render(QSize(1920, 1080));
            EXPECT_LE(cache.bytes(), cache.budget);
        }
        // The last one is on screen and whole.
        EXPECT_EQ(b.rt.render(QSize(1920, 1080)).pixelColor(960, 540), QColor(230, 160, 40));
        g->SetActive(false);
        for (int i = 0; i <= PictureCache::kIdleFrames + 60; ++i) b.rt.loop().tick(1.0 / 60);
        GameObject* other = disc(b.canvas, {600, 0});
        other->setSizeDelta(40, 40);
        b.rt.render(QSize(1920, 1080));
        EXPECT_LT(cache.bytes(), qint64(100) << 10);  // only the small disc's picture is left
    }
    cache.budget = budget;
    cache.Clear();
}

// A picture made afresh every frame (a graph that animates) gives a new sprite each time: the
// cache keeps the one on screen, not one per frame until they age out.
TEST(SpritePictures, ARenewedSpriteLeavesNoPictureBehind) {
    PictureCache& cache = PictureCache::Shared();
    cache.Clear();
    {
        Board b;
        GameObject* g = b.canvas->CreateChild("Graph");
        g->setRect({0.5f, 0.5f}, {0, 0}, {960, 480});
        auto* img = g->AddComponent<Image>();
        QImage picture(1024, 512, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 8; ++i) {
            picture.fill(QColor(20 * i, 90, 160));
            img->setSprite(Sprite::FromImage(picture, "Graph"));
            b.rt.loop().tick(1.0 / 60);
            const QImage frame = b.rt.render(QSize(1920, 1080));
            EXPECT_EQ(frame.pixelColor(960, 540), QColor(20 * i, 90, 160));
            EXPECT_EQ(cache.bytes(), qint64(960) * 480 * 4);
        }
        img->setSprite(nullptr);
        EXPECT_EQ(cache.bytes(), 0);
    }
    cache.Clear();
}

// A fitted text is sized by the glyphs that draw it: Arabic, whose face has line metrics half as
// tall again as the Latin face's, fits a box at nearly the same size as a Latin text, and its
// wrapped lines are no further apart than the letters need.
TEST(TextFit, ArabicFitsByItsGlyphsNotItsFaceLineMetrics) {
    Board b;
    auto text = [&](const QString& family, const QString& s, QVector2D size, bool wrap) {
        GameObject* g = b.canvas->CreateChild(family);
        g->setRect({0.5f, 0.5f}, {0, 0}, size);
        auto* t = g->AddComponent<Text>();
        t->setFamily(family);
        t->setFontSize(60);
        t->setWrap(wrap);
        t->setBestFit(true, 10);
        t->setText(s);
        return t;
    };
    Text* latin = text("Noto Sans", "User details", {1400, 84}, false);
    Text* arabic = text("Noto Sans Arabic", QString::fromUtf8("بيانات المستخدم"), {1400, 84}, false);
    EXPECT_EQ(latin->shownFontSize(), 60);
    EXPECT_GE(arabic->shownFontSize(), 56);
    EXPECT_TRUE(arabic->fitsBox());

    Text* para = text("Noto Sans Arabic", QString::fromUtf8("السطر الأول\nالسطر الثاني\nالسطر الثالث"), {1400, 400}, true);
    EXPECT_EQ(para->shownFontSize(), 60);
    EXPECT_LT(para->drawnRect().height(), 3 * 60 * 1.7);  // the face's own spacing would be 3 × 127
}

// A centred caption that wraps is balanced: its lines share the words, the last is no lone word,
// and it takes no more lines than before. Left-aligned paragraphs fill their width.
TEST(TextFit, CentredWrappedLinesAreBalanced) {
    Board b;
    GameObject* g = b.canvas->CreateChild("Caption");
    g->setRect({0.5f, 0.5f}, {0, 0}, {600, 300});
    auto* t = g->AddComponent<Text>();
    t->setFontSize(40);
    const QString words = "Tap the button on the side the arrow points to, now";
    t->setText(words);
    t->setWrap(false);
    const double oneLine = t->drawnRect().width();
    ASSERT_GT(oneLine, 600);
    ASSERT_LT(oneLine, 1150);  // two lines' worth
    t->setWrap(true);
    const QRectF balanced = t->drawnRect();
    EXPECT_LT(balanced.width(), 0.5 * oneLine + 60);
    EXPECT_NEAR(balanced.center().x(), 0, 1);
    t->setAlignment(Text::Left | Text::VCenter);
    const QRectF filled = t->drawnRect();
    EXPECT_GT(filled.width(), 560);
    EXPECT_NEAR(filled.height(), balanced.height(), 0.5);  // the same two lines' height
    EXPECT_TRUE(t->fitsBox());
}

// The drawn rectangle is where the lines land: aligned in the box while they fit, beyond it
// when they do not.
TEST(TextFit, DrawnRectFollowsAlignmentAndShowsOverflow) {
    Board b;
    GameObject* g = b.canvas->CreateChild("Label");
    g->setRect({0.5f, 0.5f}, {0, 0}, {600, 100});
    auto* t = g->AddComponent<Text>();
    t->setFontSize(40);
    t->setWrap(false);
    t->setText("Back");
    t->setAlignment(Text::Right | Text::VCenter);
    QRectF d = t->drawnRect();
    EXPECT_NEAR(d.right(), 300, 1);
    EXPECT_LT(d.left(), 250);
    EXPECT_NEAR(d.center().y(), 0, 1);
    EXPECT_TRUE(t->fitsBox());
    t->setAlignment(Text::Left | Text::Top);
    d = t->drawnRect();
    EXPECT_NEAR(d.left(), -300, 1);
    EXPECT_NEAR(d.bottom(), 50, 1);  // y up: the top edge

    t->setText("A caption far too long for a box of six hundred");
    EXPECT_GT(t->drawnRect().width(), 600);
    EXPECT_FALSE(t->fitsBox());
    t->setBestFit(true, 10);
    EXPECT_TRUE(t->fitsBox());
    t->setText("");
    EXPECT_TRUE(t->drawnRect().isNull());

    // A right-to-left line against the box's right edge ends on it, not past it.
    t->setBestFit(false);
    t->setWrap(true);
    t->setFamily("Noto Sans Arabic");
    t->setRightToLeft(true);
    t->setAlignment(Text::Right | Text::VCenter);
    for (const char* s : {"8 صحيحة", "صحيحة"}) {
        t->setText(QString::fromUtf8(s));
        EXPECT_NEAR(t->drawnRect().right(), 300, 0.01) << s;
    }
}
