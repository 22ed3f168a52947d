// A menu scene is drawn only once it has started: no frame, the first included, shows two of
// its screens at once.
#include <gtest/gtest.h>

#include "menu_fixture.h"

using namespace menu_test;

TEST(MenuFirstFrames, NoFrameDrawsTwoMenuScreensAtOnce) {
    MenuFixture m;
    MenuFixture::returning(0);
    const QStringList screens = {"MainMenuScreen",      "HistoryScreen",  "AdvancedDataScreen",     "AboutVeskaScreen",
                                 "AboutThisToolScreen", "SettingsScreen", "TandCScreen",            "FirstLaunchTandCScreen",
                                 "LanguageSelectScreen", "UserSelectScreen"};
    int frames = 0, worst = 0;
    QString worstFrame;
    m.rt.loop().onRender = [&] {
        GameObject* canvas = m.canvas();
        if (!canvas) return;
        ++frames;
        QStringList drawn;
        for (const QString& name : screens) {
            GameObject* s = canvas->Find(name);
            if (!s || !s->activeInHierarchy() || engine::CanvasGroup::AlphaAt(s) <= 0) continue;
            for (GameObject* child : s->children())
                if (!child->destroyed() && child->activeInHierarchy()) {
                    drawn << name;
                    break;
                }
        }
        if (drawn.size() > worst) {
            worst = int(drawn.size());
            worstFrame = "frame " + QString::number(frames) + ": " + drawn.join(", ");
        }
    };
    // Loaded the way the app loads it, at the end of a frame that then renders.
    engine::SceneManager::LoadScene("MenuScene");
    m.frame();
    EXPECT_EQ(frames, 1);
    for (const char* s : {"LanguageSelectScreen", "UserSelectScreen", "MainMenuScreen", "SettingsScreen", "HistoryScreen"})
        m.show(s);
    m.back();
    // And again from another scene (returning to the menu after a task).
    engine::SceneManager::LoadScene("InstructionsScene");
    m.frame();
    engine::SceneManager::LoadScene("MenuScene");
    m.frame();
    m.wait(0.5);
    EXPECT_GT(frames, 50);
    EXPECT_EQ(worst, 1) << worstFrame.toStdString();
    m.rt.loop().onRender = nullptr;
}
