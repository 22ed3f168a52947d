// A static layer is shown from its picture, and drawn again whenever the engine can see it
// changed: every frame must be the uncached frame, pixel for pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <limits>
#include <vector>

#include "engine/camera.h"
#include "engine/frame_figures.h"
#include "engine/runtime.h"
#include "engine/static_layer.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "common/test_support.h"

using namespace engine;

namespace {

struct Scene {
    Runtime rt;
    GameObject* canvas = nullptr;
    GameObject* back = nullptr;   // the static layer
    GameObject* panel = nullptr;  // a child of it
    GameObject* hidden = nullptr;
    GameObject* front = nullptr;  // drawn over it, not part of it
    StaticLayer* layer = nullptr;

    Scene() {
        // Every frame has room for the layer's picture, so a frame's own work does not decide it.
        rt.setLayerRoom(std::numeric_limits<std::int64_t>::max(), 1);
        Runtime::SetScreenSize(640, 360);
        CreateMainCamera(rt.world(), QColor(12, 24, 48));
        canvas = rt.world().Create("Canvas");
        canvas->AddComponent<Canvas>();
        back = canvas->CreateChild("Back");
        back->stretchToParent();
        auto* glow = back->AddComponent<Image>();
        glow->circle = true;
        glow->color = QColor(30, 60, 110);
        layer = back->AddComponent<StaticLayer>();
        panel = back->CreateChild("Panel");
        panel->setRect({0.5f, 0.5f}, {-200, 0}, {700, 500});
        auto* p = panel->AddComponent<Image>();
        p->cornerRadius = 40;
        p->color = QColor(255, 255, 255, 60);
        p->shadowColor = QColor(0, 0, 0, 90);
        hidden = back->CreateChild("Hidden");
        hidden->setRect({0.5f, 0.5f}, {400, 200}, {300, 300});
        hidden->AddComponent<Image>()->color = QColor(200, 80, 40, 180);
        hidden->SetActive(false);
        front = canvas->CreateChild("Front");
        front->setRect({0.5f, 0.5f}, {100, -100}, {240, 240});
        auto* f = front->AddComponent<Image>();
        f->circle = true;
        f->color = QColor(250, 220, 60, 200);
    }
    QImage frame(QSize size) {
        rt.loop().tick(1.0 / 60);
        return rt.render(size);
    }
    // The frame as drawn with no layer picture at all.
    QImage uncached(QSize size) {
        layer->setEnabled(false);
        QImage img = rt.render(size);
        layer->setEnabled(true);
        return img;
    }
};

using testing_support::DifferingPixels;

}  // namespace

TEST(StaticLayer, DrawnAgainWhenTheEngineSeesAChange) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        QSize size{640, 360};
        bool cachedAfter = true;  // false: something is drawn under the layer, so it cannot be
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}},
        {"screen size", [](Scene&) {}, {1024, 768}},
        {"object activated", [](Scene& s) { s.hidden->SetActive(true); }},
        {"object deactivated", [](Scene& s) { s.panel->SetActive(false); }},
        {"colour setter", [](Scene& s) { s.panel->GetComponent<Image>()->setColor(QColor(90, 200, 120)); }},
        {"colour field", [](Scene& s) { s.panel->GetComponent<Image>()->color = QColor(200, 40, 160); }},
        {"button tint", [](Scene& s) { s.panel->GetComponent<Image>()->tint = QColor(128, 128, 128); }},
        {"moved", [](Scene& s) { s.panel->setAnchoredPosition(150, 60); }},
        {"resized", [](Scene& s) { s.panel->setSizeDelta(300, 200); }},
        {"turned", [](Scene& s) { s.panel->setLocalRotation(12); }},
        {"group faded", [](Scene& s) { s.canvas->AddComponent<CanvasGroup>()->setAlpha(0.5f); }},
        {"child added", [](Scene& s) {
             GameObject* g = s.panel->CreateChild("New");
             g->setRect({0.5f, 0.5f}, {0, 0}, {120, 80});
             g->AddComponent<Image>()->color = QColor(0, 255, 255);
         }},
        {"child destroyed", [](Scene& s) { Destroy(s.panel); }},
        {"layer moved over the rest", [](Scene& s) { s.back->SetAsLastSibling(); }, {640, 360}, false},
        {"something moved under it", [](Scene& s) { s.front->SetAsFirstSibling(); }, {640, 360}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const QSize start(640, 360);
        s.frame(start);
        s.frame(start);
        ASSERT_TRUE(s.rt.showedLayerPicture());
        c.change(s);
        // The changed frame must not come from the old picture; once the layer rests it is shown
        // from a new one. (Drawing it uncached starts the layer's picture over.)
        EXPECT_EQ(DifferingPixels(s.frame(c.size), s.uncached(c.size)), 0);
        s.frame(c.size);
        s.frame(c.size);
        const QImage shown = s.frame(c.size);
        EXPECT_EQ(s.rt.showedLayerPicture(), c.cachedAfter);
        EXPECT_EQ(DifferingPixels(shown, s.uncached(c.size)), 0);
    }
}

TEST(StaticLayer, ItsShapesPicturesGoOnceItsOwnPictureHoldsThem) {
    // The backdrop circle fills the screen: its picture alone is as large as the layer's.
    PictureCache& cache = PictureCache::Shared();
    cache.Clear();
    Scene s;
    const QSize size(640, 360);
    for (int i = 0; i < 3; ++i) s.frame(size);
    ASSERT_TRUE(s.rt.showedLayerPicture());
    EXPECT_LT(cache.bytes(), qint64(size.width()) * size.height() * 4 / 4);  // the front disc's only
    // Drawn again after a change, it makes them afresh and shows the same as uncached.
    s.panel->setSizeDelta(500, 300);
    for (int i = 0; i < 3; ++i) s.frame(size);
    ASSERT_TRUE(s.rt.showedLayerPicture());
    EXPECT_EQ(DifferingPixels(s.frame(size), s.uncached(size)), 0);
    cache.Clear();
}

TEST(StaticLayer, ASubtreeTheEngineCannotSeeIsDrawnEveryFrame) {
    // Text lays itself out from the language and its last frames; a layer holding one is not cached.
    Scene s;
    auto* label = s.panel->AddComponent<Text>();
    label->setText("Hello");
    for (int i = 0; i < 3; ++i) s.frame({640, 360});
    EXPECT_FALSE(s.rt.showedLayerPicture());
    EXPECT_EQ(DifferingPixels(s.frame({640, 360}), s.uncached({640, 360})), 0);
}

// Works a set CPU time in every frame it is enabled, as a screen opening or a history read does.
class Busy : public Behaviour {
public:
    void Update() override {
        const std::int64_t end = ProcessCpuNs() + 60'000'000;
        while (ProcessCpuNs() < end) {
        }
    }
};

TEST(StaticLayer, ItsPictureIsMadeInALightFrameAfterALightFrame) {
    Scene s;
    s.rt.setLayerRoom(30'000'000, 8);
    const QSize size(640, 360);
    auto* busy = s.front->AddComponent<Busy>();
    // Busy frames leave the picture for later (a busy frame is drawn whole and looks the same)...
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(DifferingPixels(s.frame(size), s.uncached(size)), 0);
        EXPECT_FALSE(s.rt.showedLayerPicture()) << "busy frame " << i;
    }
    // ...and so does the first light frame after one; the next makes it.
    busy->setEnabled(false);
    s.frame(size);
    EXPECT_FALSE(s.rt.showedLayerPicture());
    s.frame(size);
    EXPECT_TRUE(s.rt.showedLayerPicture());
    EXPECT_EQ(DifferingPixels(s.frame(size), s.uncached(size)), 0);
    // A scene busy in every frame still gets its picture once the layer has waited its frames.
    busy->setEnabled(true);
    s.layer->Invalidate();
    int frames = 0;
    while (frames < 20 && (s.frame(size), !s.rt.showedLayerPicture())) ++frames;
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(DifferingPixels(s.frame(size), s.uncached(size)), 0);
}

// Draws from a colour the engine cannot see, as a scene's own drawing component might.
class Swatch : public Component {
public:
    const QColor* colour = nullptr;
    bool draws() const override { return true; }
    QRectF bounds() const override { return gameObject()->localRect(); }
    bool describeLook(QByteArray&) const override { return true; }
    void paint(QPainter* p) override { p->fillRect(QRectF(0, -100, 200, 100), *colour); }
};

TEST(StaticLayer, InvalidateDrawsItAgain) {
    Scene s;
    QColor colour(Qt::red);
    s.panel->AddComponent<Swatch>()->colour = &colour;
    for (int i = 0; i < 2; ++i) s.frame({640, 360});
    ASSERT_TRUE(s.rt.showedLayerPicture());
    const QImage red = s.frame({640, 360});
    colour = Qt::green;
    EXPECT_EQ(DifferingPixels(s.frame({640, 360}), red), 0);  // unseen, so still the old picture
    s.layer->Invalidate();
    const QImage green = s.frame({640, 360});
    EXPECT_GT(DifferingPixels(green, red), 0);
    EXPECT_EQ(DifferingPixels(green, s.uncached({640, 360})), 0);
}

TEST(StaticLayer, AShapeLargerThanTheScreenLooksAsIfMadeWhole) {
    // Such a shape is made only as far as the screen shows it; the shown pixels must be those of
    // the whole shape, wherever it stands and at any screen size, in the layer's picture too.
    // (Each case has a colour of its own: the whole shape's picture must not be at hand already.)
    struct Glow {
        Runtime rt;
        explicit Glow(bool layered, QColor colour, QVector2D at) {
            rt.setLayerRoom(std::numeric_limits<std::int64_t>::max(), 1);
            Runtime::SetScreenSize(640, 360);
            CreateMainCamera(rt.world(), QColor(12, 24, 48));
            GameObject* canvas = rt.world().Create("Canvas");
            canvas->AddComponent<Canvas>();
            GameObject* glow = canvas->CreateChild("Glow");
            glow->setRect({0.5f, 0.5f}, at, {4000, 4000});
            auto* img = glow->AddComponent<Image>();
            img->circle = true;
            img->color = colour;
            img->shadowColor = QColor(0, 0, 0, 90);
            if (layered) glow->AddComponent<StaticLayer>();
        }
        std::vector<QImage> frames(QSize size) {
            std::vector<QImage> out;
            for (int i = 0; i < 3; ++i) {
                rt.loop().tick(1.0 / 60);
                out.push_back(rt.render(size));
            }
            return out;
        }
    };
    const struct {
        QSize size;
        QVector2D at;
    } cases[] = {{{640, 360}, {0, 0}}, {{640, 360}, {-2160.4f, 157.7f}}, {{1024, 768}, {90.5f, -1845.25f}}, {{800, 500}, {1500.5f, 1200}}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1x%2 at %3,%4").arg(c.size.width()).arg(c.size.height()).arg(c.at.x()).arg(c.at.y()).toStdString());
        const QColor colour(30 + 20 * n++, 60, 110);
        std::vector<QImage> layered, whole;
        {
            Glow g(true, colour, c.at);
            layered = g.frames(c.size);
            EXPECT_TRUE(g.rt.showedLayerPicture());
        }
        whole = Glow(false, colour, c.at).frames(c.size);
        for (size_t i = 0; i < layered.size(); ++i) EXPECT_EQ(DifferingPixels(layered[i], whole[i]), 0) << "frame " << i;
    }
}
