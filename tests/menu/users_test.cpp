// The user list through the real screen: ids, selecting, deleting with the popup, the grid and
// scroll bar, and clearing all data.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <functional>

#include "app/menu/user_select.h"
#include "menu_fixture.h"

using namespace menu_test;
using veska::UserSelectController;

namespace {

struct Users : MenuFixture {
    UserSelectController* list = nullptr;
    explicit Users(const std::vector<std::pair<int, QString>>& users, int selected = -1) {
        setUsers(users);
        if (selected >= 0) returning(selected);
        else {
            PlayerPrefs::SetInt("AcceptedT&Cs", 1);
            PlayerPrefs::Save();
        }
        MenuManager::State().isFirstLoad = false;
        load();
        show("UserSelectScreen");
        list = m_list();
    }
    UserSelectController* m_list() { return find("UserSelectScreen")->GetComponent<UserSelectController>(); }
    GameObject* userButton(int id) { return find("UserSelectScreen/UserScroll/Viewport/Content/User" + QString::number(id)); }
    int gridChildren() {
        int n = 0;
        for (GameObject* c : list->buttonsParent->children())
            if (!c->destroyed()) ++n;
        return n;
    }
};

}  // namespace

// A gap is filled before the list grows: with 0, 1 and 3 in use the next id is 2, with 1 and 2 it
// is 0, and with 0, 1 and 2 it is 3.
TEST(MenuUsers, NewUserTakesTheSmallestFreeId) {
    const std::pair<std::vector<int>, int> cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 1, 2}, 3}};
    for (const auto& [ids, next] : cases) {
        std::vector<std::pair<int, QString>> users;
        for (int id : ids) users.push_back({id, "P" + QString::number(id)});
        Users m(users);
        EXPECT_EQ(m.list->playerIDs, ids);
        EXPECT_EQ(m.list->GetNewID(), next);
    }
}

TEST(MenuUsers, ListShowsEachCodeFittedAndSelectingOneOpensTheMainMenu) {
    Users m({{0, "Short"}, {1, "ABCDEFGHIJKLMNOP"}, {3, "Third"}});
    ASSERT_EQ(m.gridChildren(), 4);  // the new-user button and three users
    // A code too long for its button keeps its start and its end.
    const QString shown = m.text("UserSelectScreen/UserScroll/Viewport/Content/User1/Select/Text")->text();
    EXPECT_TRUE(shown.startsWith("ABCD") && shown.endsWith(QStringLiteral("…MNOP"))) << shown.toStdString();
    EXPECT_EQ(m.text("UserSelectScreen/UserScroll/Viewport/Content/User0/Select/Text")->text(), "Short");
    // The clear-all button is not offered here.
    EXPECT_FALSE(m.find("UserSelectScreen/ClearAllDataButton")->activeSelf());

    m.tap("UserSelectScreen/UserScroll/Viewport/Content/User3/Select");
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 3);
    EXPECT_EQ(veska::MasterStorage::Instance().baseFolder, m.home.dataPath() + "/3");
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
}

TEST(MenuUsers, DeletingTheMiddleUserRemovesItsFilesAndRewritesTheIdKeys) {
    Users m({{0, "Ann"}, {1, "Bob"}, {2, "Cid"}}, 0);
    // Bob has results on disk.
    testing_support::WriteFile(m.home.dataPath() + "/1/CRT/_adhoc_0.veska", "data");
    testing_support::WriteFile(m.home.dataPath() + "/1/Exports/VESKA_it_Bob_2024-06-03_09-15-00.csv", "Bob,");
    testing_support::WriteFile(m.home.dataPath() + "/2/userdata.veska", "keep");

    m.tap("UserSelectScreen/UserScroll/Viewport/Content/User1/Delete");
    m.wait(0.3);
    EXPECT_EQ(m.text("UserSelectScreen/DeleteUserPopup/Body/DeleteButton/Text")->text(),
              veska::AppManager::GetString(veska::Strings::S::DeleteUserButton) + " Bob");
    // Nothing happens until it is confirmed.
    EXPECT_TRUE(QFileInfo::exists(m.home.dataPath() + "/1/CRT/_adhoc_0.veska"));
    EXPECT_EQ(MenuFixture::savedIds(), (std::vector<int>{0, 1, 2}));

    m.tap("UserSelectScreen/DeleteUserPopup/Body/DeleteButton");
    EXPECT_FALSE(QFileInfo::exists(m.home.dataPath() + "/1"));
    EXPECT_TRUE(QFileInfo::exists(m.home.dataPath() + "/2/userdata.veska"));
    EXPECT_EQ(PlayerPrefs::GetInt("UserIds0"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("UserIds1"), 2);
    EXPECT_FALSE(PlayerPrefs::HasKey("UserIds2"));
    EXPECT_FALSE(PlayerPrefs::HasKey("User1"));  // nothing of Bob stays behind, not even the code
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 0);
    m.frame();
    EXPECT_EQ(m.gridChildren(), 3);
    EXPECT_EQ(m.userButton(1), nullptr);
    m.wait(0.3);
    EXPECT_FALSE(m.find("UserSelectScreen/DeleteUserPopup")->GetComponent<veska::MenuPopup>()->isOpen());
}

// User 5 has never been selected and has no folder, so its deletion has only the preferences to
// change. User 4 is the selected one and does have a folder.
TEST(MenuUsers, DeletingAUserWithoutAFolderOrTheSelectedUser) {
    Users m({{4, "Gone"}, {5, "Here"}}, 4);
    ASSERT_FALSE(QFileInfo::exists(m.home.dataPath() + "/5"));
    // The popup always confirms the user it was last opened for.
    m.list->OnDeleteUserBtn(4);
    // The popup is asked for user 4 and then for user 5 without an answer in between. Confirming
    // must remove 5 and leave 4 listed and selected.
    m.list->OnDeleteUserBtn(5);
    m.tap("UserSelectScreen/DeleteUserPopup/Body/DeleteButton");
    EXPECT_EQ(MenuFixture::savedIds(), std::vector<int>{4});
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 4);

    // Deleting the selected user leaves no user selected to store anything for.
    ASSERT_TRUE(QFileInfo::exists(m.home.dataPath() + "/4"));
    m.list->OnDeleteUserBtn(4);
    m.tap("UserSelectScreen/DeleteUserPopup/Body/DeleteButton");
    EXPECT_TRUE(MenuFixture::savedIds().empty());
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedUser"));
    // The storage object in memory must lose its user too, or a later save could bring the deleted
    // folder back.
    EXPECT_FALSE(veska::MasterStorage::Instance().HasUser());
    EXPECT_FALSE(QFileInfo::exists(m.home.dataPath() + "/4"));
}

// Cancel, beside the action of either popup, closes it and removes nothing at all.
TEST(MenuUsers, CancelClosesEitherPopupAndKeepsEveryUserAndFile) {
    Users m({{0, "Ann"}, {1, "Bob"}}, 1);
    const QString file = m.home.dataPath() + "/1/CRT/_adhoc_0.veska";
    testing_support::WriteFile(file, "data");
    PlayerPrefs::SetString("Audio", "Off");
    PlayerPrefs::Save();
    QStringList prefs = PlayerPrefs::keys();
    prefs.sort();
    veska::AppManager* app = veska::AppManager::Instance();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"DeleteUserPopup", [&m] { m.tap(m.userButton(1)->Find("Delete")); }},
        {"ClearAllDataPopup", [&m] { m.list->clearPopup->In(); }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        const QString popup = QString("UserSelectScreen/") + name;
        open();
        m.wait(0.3);
        ASSERT_TRUE(m.component<veska::MenuPopup>(popup)->isOpen());
        EXPECT_EQ(m.text(popup + "/Body/CancelButton/Text")->text(), veska::AppManager::GetString(veska::Strings::S::Cancel));
        m.tap(popup + "/Body/CancelButton");
        m.wait(0.3);
        EXPECT_FALSE(m.component<veska::MenuPopup>(popup)->isOpen());
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(MenuFixture::savedIds(), (std::vector<int>{0, 1}));
        QStringList after = PlayerPrefs::keys();
        after.sort();
        EXPECT_EQ(after, prefs);
        EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 1);
        EXPECT_EQ(veska::AppManager::Instance(), app);
        EXPECT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
        EXPECT_NE(m.userButton(1), nullptr);
    }
}

// The safe answer comes first in reading order, and both answers take the language chosen on the
// language screen.
TEST(MenuUsers, PopupAnswersAndTheGridFollowTheLanguageAndItsReadingOrder) {
    Users m({{0, "Ann"}, {1, "Ben"}});
    for (const char* language : {"Arabic", "German"}) {
        SCOPED_TRACE(language);
        m.tap("UserSelectScreen/LanguageButton");
        m.wait(0.4);
        m.tap(QString("LanguageSelectScreen/Languages/") + language);
        m.wait(0.4);
        ASSERT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
        // The grid in reading order: the new-user button, then Ann beside it, Ben below it.
        m.frame();
        const QPointF add = veska::ScreenCentreOf(m.find("UserSelectScreen/UserScroll/Viewport/Content/NewUser"));
        const QPointF ann = veska::ScreenCentreOf(m.userButton(0)), ben = veska::ScreenCentreOf(m.userButton(1));
        // Within a button: the user icon, the code, then the delete button.
        const double icon = veska::ScreenCentreOf(m.userButton(0)->Find("Select/Icon")).x(),
                     code = veska::ScreenCentreOf(m.userButton(0)->Find("Select/Text")).x(),
                     del = veska::ScreenCentreOf(m.userButton(0)->Find("Delete")).x();
        if (QString(language) == "Arabic") {
            EXPECT_GT(add.x(), ann.x());
            EXPECT_GT(icon, code);
            EXPECT_GT(code, del);
        } else {
            EXPECT_LT(add.x(), ann.x());
            EXPECT_LT(icon, code);
            EXPECT_LT(code, del);
        }
        EXPECT_EQ(add.y(), ann.y());
        EXPECT_EQ(ben.x(), add.x());
        EXPECT_LT(ben.y(), add.y());
        m.tap("UserSelectScreen/UserScroll/Viewport/Content/User0/Delete");
        m.wait(0.3);
        for (const char* popup : {"DeleteUserPopup", "ClearAllDataPopup"}) {
            const QString body = QString("UserSelectScreen/") + popup + "/Body/";
            EXPECT_EQ(m.text(body + "CancelButton/Text")->text(), veska::AppManager::GetString(veska::Strings::S::Cancel));
            const double cancel = veska::ScreenCentreOf(m.find(body + "CancelButton")).x();
            const double action = veska::ScreenCentreOf(m.find(body + (popup == QString("DeleteUserPopup") ? "DeleteButton" : "ClearButton"))).x();
            if (QString(language) == "Arabic") EXPECT_GT(cancel, action) << popup;
            else EXPECT_LT(cancel, action) << popup;
        }
        EXPECT_TRUE(m.text("UserSelectScreen/DeleteUserPopup/Body/DeleteButton/Text")->text().startsWith(
            veska::AppManager::GetString(veska::Strings::S::DeleteUserButton)));
        m.tap("UserSelectScreen/DeleteUserPopup/Body/CancelButton");
        m.wait(0.3);
    }
    EXPECT_EQ(MenuFixture::savedIds(), (std::vector<int>{0, 1}));
    veska::AppManager::ApplyLanguage("English");
}

TEST(MenuUsers, GridGrowsByRowsAndScrollsOnlyWhenTallerThanTheView) {
    // Each case holds the users, the expected rows and whether the bar is needed. The new-user
    // button counts as an entry, and the rows equal half the entries, rounded down, plus one: 5
    // users make 6 entries and 6 / 2 + 1 = 4 rows. Five rows still fit the view, the sixth does
    // not.
    const std::tuple<int, int, bool> cases[] = {{0, 1, false}, {1, 2, false}, {5, 4, false}, {8, 5, false}, {9, 6, true}};
    for (auto [users, rows, scrolls] : cases) {
        SCOPED_TRACE(users);
        std::vector<std::pair<int, QString>> list;
        for (int i = 0; i < users; ++i) list.push_back({i, "U" + QString::number(i)});
        Users m(list);
        EXPECT_EQ(m.list->buttonsParent->sizeDelta().y(), rows * m.list->cellHeight);
        EXPECT_EQ(m.list->scrollBar->gameObject()->activeSelf(), scrolls);
        EXPECT_EQ(m.list->scrollBar->interactable, scrolls);
        if (scrolls) {
            // Shown from the top, and the last button is below the view until scrolled.
            EXPECT_FLOAT_EQ(m.list->scrollBar->value(), 1);
            // The bar runs from 1 at the top to 0 at the bottom. The frame after it lets the
            // scroll view take over the new value.
            m.list->scrollBar->setValue(0);
            m.frame();
            EXPECT_LT(m.list->scrollRect->verticalNormalizedPosition(), 0.01f);
        }
    }
}

TEST(MenuUsers, ClearAllDataRemovesEveryFileAndPreferenceAndStartsAgainWithTheLanguage) {
    Users m({{0, "Ann"}, {1, "Bob"}}, 1);
    testing_support::WriteFile(m.home.dataPath() + "/1/Sessions/ 0.veska", "x");
    PlayerPrefs::SetString("Audio", "Off");

    m.find("UserSelectScreen/ClearAllDataPopup")->GetComponent<veska::MenuPopup>()->In();
    m.wait(0.3);
    m.tap("UserSelectScreen/ClearAllDataPopup/Body/ClearButton");
    m.frame();

    EXPECT_TRUE(QDir(m.home.dataPath()).isEmpty());
    EXPECT_EQ(QDir(m.home.path()).entryList({".data-deleted*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_TRUE(PlayerPrefs::keys().isEmpty());
    EXPECT_FALSE(veska::MasterStorage::Instance().HasUser());
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    EXPECT_EQ(MenuManager::State().currentScreen, "LanguageSelectScreen");
    veska::AppManager* after = veska::AppManager::Instance();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(m.rt.world().FindObjectsOfType<veska::AppManager>(true).size(), 1u);
    EXPECT_EQ(veska::Strings::CurrentLanguage(), "English");
    EXPECT_FALSE(veska::AppManager::GetString(veska::Strings::S::BeginTest).isEmpty());
    // And the first launch follows: the terms are asked again.
    m.tap("LanguageSelectScreen/Languages/English");
    EXPECT_EQ(MenuManager::State().currentScreen, "FirstLaunchTandCScreen");
}

TEST(MenuUsers, WithoutASelectedUserTheMainMenuAsksForOneBeforeAnyTask) {
    Users m({{4, "Gone"}}, 4);
    m.list->OnDeleteUserBtn(4);
    m.tap("UserSelectScreen/DeleteUserPopup/Body/DeleteButton");
    m.show("MainMenuScreen");
    m.wait(0.6);
    m.tap("MainMenuScreen/BeginTestButton");
    EXPECT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
    m.show("MainMenuScreen");
    m.wait(0.6);
    m.tap(m.find("MainMenuScreen/GameButtons/CRT/Button"));
    m.frame();
    EXPECT_EQ(MenuManager::State().currentScreen, "UserSelectScreen");
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
}
