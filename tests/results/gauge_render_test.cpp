// The gauge assets and how the screen draws them (VESKA_TEST_PICTURES keeps the pictures; the
// whole screen of every task: tool_results_pictures).
#include <cmath>
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "engine/camera.h"
#include "engine/core/log.h"
#include "results_fixture.h"

using namespace results_test;

namespace {


// Canvas reference point → pixel of a 1920×1080 render.
QColor pixelAt(const QImage& img, float x, float y) { return img.pixelColor(int(960 + x), int(540 - y)); }

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(GaugeAssets, EveryGaugeHasTheChildrenTheScreenMoves) {
    ResultsScene s;
    engine::GameObject* canvas = s.rt.world().Create("Sheet");
    canvas->AddComponent<engine::Canvas>();
    const QStringList paths = GaugeAssets::Paths();
    ASSERT_EQ(paths.size(), 24);
    const std::map<QString, QStringList> children = {
        {"_Higher_Best", {"Spinner0", "Spinner1"}},
        {"_Higher_Better", {"Arrow0", "Arrow1"}},
        {"_Higher_Neutral", {}},
        {"_Lower_Best", {"Spinning/Highlight0", "Spinning/Highlight1", "Spinning/Highlight2", "Spinning/Highlight3"}},
        {"_Lower_Better", {"Arrow0", "Arrow1", "Arrow2", "Arrow3"}},
        {"_Lower_Neutral", {"Arrow0", "Arrow1", "Arrow2", "Arrow3"}},
    };
    for (const QString& path : paths) {
        engine::GameObject* g = GaugeAssets::Instantiate(path, canvas);
        ASSERT_NE(g, nullptr) << path.toStdString();
        EXPECT_NE(g->GetComponent<engine::CanvasGroup>(), nullptr) << path.toStdString();
        engine::GameObject* clock = g->Find("Clock");
        ASSERT_NE(clock, nullptr) << path.toStdString();
        auto* img = clock->GetComponent<engine::Image>();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->type == engine::Image::Type::Filled, path.contains("Higher")) << path.toStdString();
        const QString suffix = path.mid(path.indexOf('_'));
        for (const QString& child : children.at(suffix)) {
            engine::GameObject* c = g->Find(child);
            EXPECT_TRUE(c && c->GetComponent<engine::Image>()) << path.toStdString() << " " << child.toStdString();
        }
    }
    engine::LogCapture capture;
    EXPECT_EQ(GaugeAssets::Instantiate("Gamification/CRT_Sideways_Best", canvas), nullptr);
    EXPECT_TRUE(capture.anyContains("Gamification/CRT_Sideways_Best"));
}

TEST(GaugeAssets, SheetOfAllKinds) {
    // Every gauge of every task, mid-animation, on one sheet per task.
    for (const char* game : {"CRT", "TBT", "DSS", "TMT"}) {
        ResultsScene s;
        engine::GameObject* cam = s.rt.world().Create("Main Camera");
        cam->AddComponent<engine::Camera>()->isMain = true;
        engine::GameObject* canvas = s.rt.world().Create("Sheet");
        canvas->AddComponent<engine::Canvas>();
        const AnimType kinds[] = {AnimType::HigherBest,   AnimType::HigherBetter, AnimType::HigherNeutral,
                                  AnimType::LowerBest,    AnimType::LowerBetter,  AnimType::LowerNeutral};
        for (int i = 0; i < 6; ++i) {
            engine::GameObject* g = GaugeAssets::Instantiate(GaugeAssets::Path(game, kinds[i]), canvas);
            g->setAnchoredPosition(float(-620 + 620 * (i % 3)), i < 3 ? 250.0f : -250.0f);
            if (auto* clock = g->Find("Clock")->GetComponent<engine::Image>(); clock->type == engine::Image::Type::Filled)
                clock->fillAmount = 0.65f;
            if (kinds[i] == AnimType::LowerBest)
                for (int h = 0; h < 4; ++h)
                    g->Find("Spinning/Highlight" + QString::number(h))->GetComponent<engine::Image>()->color = Qt::white;
        }
        s.frame();
        const QImage img = s.rt.render(QSize(1920, 1080));
        testing_support::KeepPicture(img, QString("sheet_") + game);
        // The higher-is-better dials fill clockwise from the top: the right side is drawn in the
        // accent, the left (beyond 65 %) is not.
        const QColor accent = GaugeAssets::Accent(game);
        EXPECT_TRUE(near(pixelAt(img, -620 + 132, 250), accent)) << game;
        EXPECT_FALSE(near(pixelAt(img, -620 - 132, 250), accent)) << game;
    }
}

TEST(GaugeRender, AFullDialIsDrawnFullOnceItHasCounted) {
    ResultsScene s;
    s.freePlay(Games::CRT, *SpotterCorrect(60, 350));  // streak 60 of 40: a full dial
    const QColor accent = GaugeAssets::Accent("CRT");
    const QPointF ringLeft(500 - 132, 0), ringBottom(500, -132), ringRight(500 + 132, 0);
    s.runFor(2.5);  // gauge 2 shown, its dial not counting yet
    QImage img = s.rt.render(QSize(1920, 1080));
    EXPECT_FALSE(near(pixelAt(img, ringRight.x(), ringRight.y()), accent));
    s.runFor(4);
    img = s.rt.render(QSize(1920, 1080));
    testing_support::KeepPicture(img, "screen_spotter_full_dial");
    for (QPointF p : {ringLeft, ringBottom, ringRight}) EXPECT_TRUE(near(pixelAt(img, p.x(), p.y()), accent)) << p.x();
}

// A number on a dial shrinks until it lies inside the dial: a Trails time of 100 s or more, or
// with four digits, does not run across the ring, while a short count keeps its full size.
TEST(GaugeRender, NumbersShrinkToFitInsideTheirDial) {
    struct Case {
        int ms;
        const char* shown;
        bool shrinks;
    };
    for (const Case& c : {Case{152050, "152.05", true}, Case{24450, "24.45", true}, Case{9000, "9", false}}) {
        ResultsScene s;
        s.freePlay(Games::TMT, *Trails(c.ms));
        s.runFor(7);
        engine::Text* number = s.screen()->statistic.at(0);
        ASSERT_EQ(number->text(), c.shown);
        const QRectF dial = number->bounds();
        const QRectF drawn = number->drawnRect();
        EXPECT_EQ(number->shownFontSize() < 92, c.shrinks) << c.shown;
        // The line's width stays within the chord of the dial at the line's half height.
        const double r = dial.width() / 2, halfInk = 0.36 * number->shownFontSize();
        EXPECT_LE(drawn.width() / 2, std::sqrt(r * r - halfInk * halfInk) + 1) << c.shown;
    }
}
