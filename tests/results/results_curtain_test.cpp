// The results screen comes up in the frames after the game is stored: hidden while its pictures
// are drawn ahead, then shown exactly as it is drawn without drawing ahead.
#include <gtest/gtest.h>

#include "results_fixture.h"

using namespace results_test;

namespace {

enum class Ahead { OneObjectAFrame, AllAtOnce, Not };

// A Spotter personal best (spinning bursts, the wide glow) at `size`, 1.5 s after the screen was
// loaded.
QImage ShownAt(QSize size, Ahead ahead, int* hiddenFrames = nullptr) {
    engine::PictureCache::Shared().Clear();  // nothing drawn by an earlier screen is reused
    ResultsScene s;
    engine::Runtime::SetScreenSize(size.width(), size.height());
    for (int latency : {500, 480, 470}) {
        auto earlier = SpotterCorrect(20, latency);
        s.storeFreePlay(*earlier);
    }
    auto played = SpotterCorrect(30, 300);
    s.app->freePlay = true;
    s.app->lastFreeplayGame = Games::CRT;
    s.storeFreePlay(*played);
    engine::SceneManager::LoadSceneNow("GamificationScene");
    ResultsCurtain* curtain = s.curtain();
    if (!curtain) return {};
    if (ahead == Ahead::OneObjectAFrame) curtain->frameShareNs = 0;
    if (ahead == Ahead::AllAtOnce) curtain->frameShareNs = std::numeric_limits<std::int64_t>::max();
    if (ahead == Ahead::Not) {
        curtain->setEnabled(false);
        curtain->gameObject()->GetComponent<engine::CanvasGroup>()->setAlpha(1);
    }
    int hidden = 0;
    for (int i = 0; i < 90; ++i) {
        s.frame();
        if (curtain->enabled() && !curtain->shown()) ++hidden;
    }
    if (hiddenFrames) *hiddenFrames = hidden;
    EXPECT_EQ(s.names(), QStringList({"NewBestSingleResponseTime", "NewBestCorrectAnswers", "NewBestStreak"}));
    return s.rt.render(size);
}

}  // namespace

TEST(ResultsCurtain, ShownAsDrawnWithoutDrawingAhead) {
    for (QSize size : {QSize(1920, 1080), QSize(2048, 1536)}) {
        int spread = 0, once = 0;
        const QImage plain = ShownAt(size, Ahead::Not);
        const QImage spreadOut = ShownAt(size, Ahead::OneObjectAFrame, &spread);
        const QImage atOnce = ShownAt(size, Ahead::AllAtOnce, &once);
        ASSERT_FALSE(plain.isNull());
        EXPECT_EQ(testing_support::DifferingPixels(plain, spreadOut), 0) << size.width();
        EXPECT_EQ(testing_support::DifferingPixels(plain, atOnce), 0) << size.width();
        // Drawn ahead one object a frame, it stays hidden for as long as that allows; all at once,
        // it shows in the frame after the one that reads the record.
        EXPECT_EQ(spread, ResultsCurtain::kMostHiddenFrames - 1) << size.width();
        EXPECT_EQ(once, 1) << size.width();
    }
}

TEST(ResultsCurtain, TheFrameThatStoresTheGameDrawsNoneOfTheScreen) {
    ResultsScene s;
    auto played = SpotterCorrect(30, 300);
    s.app->freePlay = true;
    s.app->lastFreeplayGame = Games::CRT;
    s.app->lastFreePlayRecord = played;
    // As a task ends: the game stored and the screen loaded at the end of that frame.
    s.app->FreePlayOver(*played);
    s.frame();
    ASSERT_EQ(engine::SceneManager::activeSceneName(), "GamificationScene");
    const QImage stored = s.rt.render(QSize(1920, 1080));
    const QColor bg = engine::Camera::main()->backgroundColor;
    QImage plain(stored.size(), stored.format());
    plain.fill(bg);
    EXPECT_EQ(testing_support::DifferingPixels(stored, plain), 0);
    // Its record is read in the next frame, and it comes up within a few more.
    EXPECT_TRUE(s.names().isEmpty());
    s.frame();
    EXPECT_EQ(s.names().size(), 3);
    ASSERT_TRUE(s.rt.loop().runUntil([&] { return s.curtain()->shown(); }, ResultsCurtain::kMostHiddenFrames * kFrame, kFrame));
    EXPECT_GT(testing_support::DifferingPixels(s.rt.render(QSize(1920, 1080)), plain), 100000);
}
