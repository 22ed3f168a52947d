// Menu navigation through the real clinic scene: the first launch, the back key on every screen,
// the main menu's input block and drop-in, graphs, scale mode, and the other editions' menus.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "app/localisation/strings.h"
#include "app/menu/main_menu.h"
#include "app/ui/choice_popup.h"
#include "app/ui/menu_screen.h"
#include "app/ui/storage_notice.h"
#include "engine/camera.h"
#include "menu_fixture.h"

using namespace menu_test;
using veska::MainMenuController;

TEST(MenuFlow, FirstLaunchGoesFromLanguageThroughTermsAndANewUserToTheMainMenu) {
    MenuFixture m;
    m.load();
    EXPECT_EQ(MenuManager::State().currentScreen, "LanguageSelectScreen");
    EXPECT_FALSE(MenuManager::State().isFirstLoad);

    m.tap("LanguageSelectScreen/Languages/German");
    EXPECT_EQ(veska::Strings::CurrentLanguage(), "German");
    EXPECT_EQ(PlayerPrefs::GetString("Language"), "German");
    ASSERT_EQ(MenuManager::State().currentScreen, "FirstLaunchTandCScreen");
    m.wait(0.4);
    EXPECT_EQ(m.text("FirstLaunchTandCScreen/NavigationButton/Text")->text(), veska::AppManager::GetString(veska::Strings::S::Accept));

    m.tap("FirstLaunchTandCScreen/NavigationButton");
    EXPECT_EQ(PlayerPrefs::GetInt("AcceptedT&Cs"), 1);
    ASSERT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
    m.wait(0.4);

    // Nothing is written until the new user is saved: Cancel (or the back key) leaves no trace.
    for (const bool byBackKey : {true, false}) {
        m.tap("UserSelectScreen/UserScroll/Viewport/Content/NewUser/NewUserBtn");
        ASSERT_EQ(MenuManager::State().currentScreen, "SettingsScreen");
        EXPECT_TRUE(veska::MenuManager::State().isNewUser);
        m.wait(0.4);
        EXPECT_FALSE(m.find("SettingsScreen/BackButton")->activeSelf());
        EXPECT_TRUE(m.find("SettingsScreen/CancelButton")->activeSelf());
        if (byBackKey) m.back();
        else m.tap("SettingsScreen/CancelButton");
        EXPECT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
        EXPECT_FALSE(veska::MenuManager::State().isNewUser);
        EXPECT_FALSE(PlayerPrefs::HasKey("SelectedUser"));
        EXPECT_FALSE(PlayerPrefs::HasKey("UserIds0"));
        EXPECT_FALSE(QFileInfo::exists(m.home.dataPath() + "/0"));
        m.wait(0.4);
    }

    m.tap("UserSelectScreen/UserScroll/Viewport/Content/NewUser/NewUserBtn");
    ASSERT_EQ(MenuManager::State().currentScreen, "SettingsScreen");
    EXPECT_FALSE(PlayerPrefs::HasKey("UserIds0"));  // not saved before the details are
    m.wait(0.4);
    // Save is offered only with a patient code.
    auto* save = m.component<engine::CanvasGroup>("SettingsScreen/SaveButton");
    EXPECT_FALSE(save->interactable);

    m.component<engine::InputField>("SettingsScreen/Tabs/UserDetails/Area/Left/PatientCode")->setText("PATIENT-0042-LONG");
    m.frame();
    EXPECT_TRUE(save->interactable);
    m.tap("SettingsScreen/SaveButton");
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    EXPECT_FALSE(veska::MenuManager::State().isNewUser);
    EXPECT_EQ(MenuFixture::savedIds(), std::vector<int>{0});
    EXPECT_EQ(PlayerPrefs::GetString("User0"), "PATIENT-0042-LONG");
    EXPECT_TRUE(QFileInfo::exists(m.home.dataPath() + "/0/userdata.veska"));
    m.wait(0.4);
    // Fitted to the pill, keeping the end that tells patients apart.
    const QString shown = m.text("MainMenuScreen/UserButton/Text")->text();
    EXPECT_TRUE(shown == "PATIENT-0042-LONG" || shown.endsWith(QStringLiteral("…-LONG"))) << shown.toStdString();
    EXPECT_TRUE(m.text("MainMenuScreen/UserButton/Text")->fitsBox());
}

TEST(MenuFlow, LaterStartsAskTheLanguageAndThenGoStraightToTheUsers) {
    MenuFixture m;
    MenuFixture::setUsers({{0, "A1"}});
    MenuFixture::returning(0);
    m.load();
    ASSERT_EQ(MenuManager::State().currentScreen, "LanguageSelectScreen");
    m.tap("LanguageSelectScreen/Languages/English");
    EXPECT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");

    // Back in the menu scene later in the same run: the main menu, no language question.
    engine::SceneManager::LoadSceneNow("MenuScene");
    m.frame();
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
}

TEST(MenuFlow, TheLanguageScreenReturnsToWhereItWasOpenedFrom) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.wait(0.4);
    m.tap("MainMenuScreen/LanguageButton");
    ASSERT_EQ(MenuManager::State().currentScreen, "LanguageSelectScreen");
    m.tap("LanguageSelectScreen/Languages/Japanese");
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    EXPECT_EQ(veska::Strings::CurrentLanguage(), "Japanese");
}

TEST(MenuFlow, BackKeyOnEveryScreen) {
    struct Case {
        const char* from;    // the screen shown before
        const char* screen;  // the screen the back key is pressed on
        const char* after;   // "" = the app quits
    };
    const Case cases[] = {
        {"", "MainMenuScreen", ""},
        {"SettingsScreen", "HistoryScreen", "MainMenuScreen"},  // always back to the main menu
        {"AboutVeskaScreen", "SettingsScreen", "MainMenuScreen"},
        {"MainMenuScreen", "AdvancedDataScreen", "MainMenuScreen"},
        {"HistoryScreen", "AdvancedDataScreen", "HistoryScreen"},
        {"MainMenuScreen", "AboutVeskaScreen", "MainMenuScreen"},
        {"MainMenuScreen", "AboutThisToolScreen", "MainMenuScreen"},
        {"MainMenuScreen", "TandCScreen", "MainMenuScreen"},
        {"MainMenuScreen", "UserSelectScreen", "MainMenuScreen"},
        {"LanguageSelectScreen", "FirstLaunchTandCScreen", "LanguageSelectScreen"},
        {"", "LanguageSelectScreen", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " from " + c.from);
        MenuFixture m;
        MenuFixture::returning(0);
        MenuManager::State().isFirstLoad = false;
        m.load();
        if (*c.from) m.show(c.from);
        m.show(c.screen);
        if (!*c.from) MenuManager::State().prevScreen.clear();
        m.back();
        if (*c.after) {
            EXPECT_EQ(m.quits, 0);
            EXPECT_EQ(MenuManager::State().currentScreen, c.after);
        } else {
            EXPECT_EQ(m.quits, 1);
            EXPECT_EQ(MenuManager::State().currentScreen, c.screen);
        }
    }
}

TEST(MenuFlow, MainMenuIgnoresTapsForAQuarterSecondAfterItIsShown) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    ASSERT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    m.wait(0.1);
    m.tap("MainMenuScreen/BeginTestButton");
    m.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    EXPECT_EQ(veska::MasterStorage::Instance().ActiveSession(), nullptr);

    m.wait(0.2);
    m.tap("MainMenuScreen/BeginTestButton");
    m.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "Questionnaire");
    ASSERT_NE(veska::MasterStorage::Instance().ActiveSession(), nullptr);
}

TEST(MenuFlow, TaskButtonsDropInAndPopOpenEachTimeTheMenuIsShown) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    GameObject* container = m.find("MainMenuScreen/GameButtons");
    GameObject* spotter = m.find("MainMenuScreen/GameButtons/CRT/Button");
    // Dropping at 2000 units per second: 800 units take 0.4 s, then 220 of growth 0.22 s.
    m.wait(0.2);
    EXPECT_GT(container->anchoredPosition().y(), MainMenuController::kRestY);
    EXPECT_EQ(spotter->sizeDelta(), QVector2D(0, 0));
    m.wait(0.3);
    EXPECT_EQ(container->anchoredPosition().y(), MainMenuController::kRestY);
    m.wait(0.3);
    EXPECT_EQ(spotter->sizeDelta(), QVector2D(220, 220));

    m.show("AboutVeskaScreen");
    EXPECT_EQ(container->anchoredPosition().y(), MainMenuController::kStartY);
    EXPECT_EQ(spotter->sizeDelta(), QVector2D(0, 0));
    m.show("MainMenuScreen");
    m.wait(0.6);
    EXPECT_EQ(spotter->sizeDelta(), QVector2D(220, 220));

    // A task button starts free play of its task.
    m.tap(m.find("MainMenuScreen/GameButtons/TMT/Button"));
    m.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
    EXPECT_TRUE(veska::AppManager::Instance()->freePlay);
    EXPECT_EQ(veska::AppManager::Instance()->lastFreeplayGame, veska::Games::TMT);
}

TEST(MenuFlow, BeginTestCaptionSizeFollowsTheLanguage) {
    const std::pair<const char*, float> cases[] = {{"English", 75}, {"German", 60}, {"French", 49}, {"Spanish(Spain)", 50},
                                                    {"Hungarian", 70}, {"Japanese", 64}};
    for (auto [language, size] : cases) {
        SCOPED_TRACE(language);
        MenuFixture m;
        MenuFixture::returning(0);
        MenuManager::State().isFirstLoad = false;
        m.load();
        veska::AppManager::ApplyLanguage(language);
        m.show("MainMenuScreen");
        engine::Text* caption = m.text("MainMenuScreen/BeginTestButton/Text");
        EXPECT_EQ(caption->fontSize(), size);
        EXPECT_EQ(caption->family(), QString(language) == "Hungarian" ? MainMenuController::AlternativeFont() : QString());
    }
}

TEST(MenuFlow, GraphViewsAreShownOnlyWithTheHistoryScreens) {
    MenuFixture m;
    MenuFixture::returning(0);
    m.load();
    ASSERT_EQ(MenuManager::Active()->graphs.size(), 2u);  // the phone cameras are gone
    EXPECT_EQ(m.rt.world().Find("LineGraphCameraPhone"), nullptr);
    EXPECT_EQ(MenuManager::Active()->reportGenerator, m.rt.world().Find("ReportGeneratorSTD"));
    const std::pair<const char*, bool> cases[] = {
        {"HistoryScreen", true}, {"SettingsScreen", false}, {"AdvancedDataScreen", true}, {"MainMenuScreen", false}};
    for (auto [screen, shown] : cases) {
        m.show(screen);
        for (GameObject* g : MenuManager::Active()->graphs) EXPECT_EQ(g->activeSelf(), shown) << screen;
    }
}

TEST(MenuFlow, ShowingAnUnknownScreenHidesEveryScreen) {
    MenuFixture m;
    m.load();
    m.show("NoSuchScreen");
    for (veska::MenuScreenAnimController* s : MenuManager::Active()->screens) EXPECT_FALSE(s->isOn) << s->gameObject()->name().toStdString();
    EXPECT_EQ(MenuManager::State().prevScreen, "LanguageSelectScreen");
}

// Every shape keeps the whole reference layout: the canvas is never narrower or lower than it.
TEST(MenuFlow, CanvasScaleModeKeepsTheWholeLayoutOnEveryShape) {
    // Expand takes the smaller of width / 1920 and height / 1080 as its scale. 1440x1080 gives
    // 0.75 and a canvas of 1920 by 1440; 2400x1080 gives 1 and a canvas of 2400 by 1080. The spare
    // room goes to one side and neither falls below the reference.
    const std::tuple<int, int, engine::Canvas::ScreenMatchMode> cases[] = {
        {1920, 1200, engine::Canvas::ScreenMatchMode::Expand},
        {1440, 1080, engine::Canvas::ScreenMatchMode::Expand},
        {1920, 1080, engine::Canvas::ScreenMatchMode::Expand},
        {2400, 1080, engine::Canvas::ScreenMatchMode::Expand},
    };
    for (auto [w, h, mode] : cases) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        MenuFixture m;
        // Set before the scene is loaded, so that the canvas meets this shape from its first
        // frame.
        engine::Runtime::SetScreenSize(w, h);
        engine::SceneManager::LoadSceneNow("MenuScene");
        // The opposite mode to start with, so the fixer has to choose.
        auto* canvas = m.canvas()->GetComponent<engine::Canvas>();
        canvas->screenMatchMode = mode == engine::Canvas::ScreenMatchMode::Shrink ? engine::Canvas::ScreenMatchMode::Expand
                                                                                 : engine::Canvas::ScreenMatchMode::Shrink;
        // The mode has to be corrected before the canvas can be sized by it, so two frames pass
        // before both are checked.
        m.frame();
        m.frame();
        EXPECT_EQ(m.canvas()->GetComponent<engine::Canvas>()->screenMatchMode, mode);
        // Half a unit below 1920 and 1080 allows for rounding in the scale.
        EXPECT_GE(m.canvas()->sizeDelta().x(), 1919.5f);
        EXPECT_GE(m.canvas()->sizeDelta().y(), 1079.5f);
    }
}

TEST(MenuFlow, PlatformMenuOpensOnItsStartRules) {
    MenuFixture m;
    m.load("NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "LanguageSelectScreen");
    // After language and terms the platform menu goes to its own start screen.
    m.tap("LanguageSelectScreen/Languages/English");
    ASSERT_EQ(MenuManager::State().currentScreen, "FirstLaunchTandCScreen");
    m.wait(0.4);
    m.tap("FirstLaunchTandCScreen/NavigationButton");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboQRLoginScreen");

    m.load("NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboQRLoginScreen");
    PlayerPrefs::SetInt("NimboLoggedIn", 1);
    m.load("NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboBeginTestScreen");
    // A stored session not yet sent comes first.
    MenuFixture::returning(0);
    testing_support::WriteFile(veska::MasterStorage::Instance().baseSessions + "/ 0.veska", "x");
    m.load("NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboSubmitDataScreen");
    PlayerPrefs::SetInt("NimboSentSessionsCount", 1);
    m.load("NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboBeginTestScreen");

    m.load("KivraIntro");
    EXPECT_EQ(MenuManager::State().currentScreen, "MainScreen");
    ASSERT_EQ(MenuManager::Active()->screens.size(), 1u);
}

// The back key closes an open popup before it does anything else: on the main menu it closes the
// info popup and only the next press quits.
TEST(MenuFlow, BackKeyClosesTheOpenPopupFirst) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    ASSERT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    auto* popup = m.find("MainMenuScreen/InfoPopup")->GetComponent<veska::MenuPopup>();
    popup->In();
    m.wait(0.5);
    ASSERT_TRUE(popup->isOpen());
    m.back();
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(m.quits, 0);
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    m.back();
    EXPECT_EQ(m.quits, 1);
}

// The continue/new-session question and a notice are popups too: the back key closes the one on
// top, choosing nothing, and the app stays.
TEST(MenuFlow, BackKeyClosesTheSessionQuestionAndNoticesBeforeAnythingElse) {
    MenuFixture m;
    MenuFixture::returning(0);
    MenuManager::State().isFirstLoad = false;
    m.load();
    int chosen = 0;
    veska::ChoicePopup::Show("ContinueSessionPopup", "Continue?", "Spotter", {"StartNewSessionButton", "New", [&] { ++chosen; }},
                             {"ContinueSessionButton", "Continue", [&] { ++chosen; }});
    veska::StorageNotice::Show("Nothing can be stored");
    m.back();
    EXPECT_EQ(veska::StorageNotice::Current(), nullptr);
    ASSERT_NE(veska::ChoicePopup::Current(), nullptr);  // one press, one popup
    m.back();
    EXPECT_EQ(veska::ChoicePopup::Current(), nullptr);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(m.quits, 0);
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    // A question with a safe answer gives it.
    veska::ChoicePopup::Show("QuitPopup", "Leave?", "", {"QuitSessionButton", "Leave", [&] { chosen += 10; }},
                             {"StayInSessionButton", "Stay", [&] { ++chosen; }})
        ->backAnswer = 1;
    m.back();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(m.quits, 0);
}

