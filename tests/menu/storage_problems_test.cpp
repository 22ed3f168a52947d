// The menus when the storage fails: a read-only data folder, an unreadable preferences file and
// an unreadable user details file each give one clear message, and nothing is lost or reused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/menu/user_select.h"
#include "app/ui/choice_popup.h"
#include "app/ui/storage_notice.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "menu_fixture.h"
#include "storage/atomic_file.h"

using namespace menu_test;
using testing_support::ReadFile;
using testing_support::WriteFile;
using veska::StorageNotice;
using veska::UserSelectController;
using veska::Strings;

namespace {

QString English(Strings::S key) { return veska::AppManager::GetString(key); }

QString NoticeText() {
    StorageNotice* n = StorageNotice::Current();
    return n ? n->text->text() : QString();
}

struct HookReset {
    ~HookReset() { veska::file_faults::SetHook(nullptr); }
};

struct UserList : MenuFixture {
    explicit UserList(int selected) {
        setUsers({{0, "P-0"}});
        returning(selected);
        MenuManager::State().isFirstLoad = false;
        load();
        veska::AppManager::Ensure();
        show("UserSelectScreen");
    }
    UserSelectController* list() { return find("UserSelectScreen")->GetComponent<UserSelectController>(); }
};

}  // namespace

TEST(MenuStorageProblems, AReadOnlyDataFolderIsToldOnceAndNeverAborts) {
    HookReset reset;
    UserList m(0);
    ASSERT_TRUE(QFileInfo(m.home.dataPath() + "/0/CRT").isDir());
    veska::file_faults::SetHook([](veska::file_faults::Step step, const QString&) {
        if (step != veska::file_faults::Step::Remove) throw veska::StorageError("Read-only file system", EROFS);
    });

    // A new user cannot be made: the message when it is saved, and the user selected before stays.
    m.tap("UserSelectScreen/UserScroll/Viewport/Content/NewUser/NewUserBtn");
    ASSERT_EQ(MenuManager::State().currentScreen, "SettingsScreen");
    m.wait(0.4);
    m.component<engine::InputField>("SettingsScreen/Tabs/UserDetails/Area/Left/PatientCode")->setText("P-1");
    m.frame();
    m.tap("SettingsScreen/SaveButton");
    EXPECT_EQ(NoticeText(), English(Strings::S::NothingStoredBecause) + " " + English(Strings::S::StorageReadOnly));
    EXPECT_EQ(MenuManager::State().currentScreen, "SettingsScreen");
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 0);
    EXPECT_EQ(MenuFixture::savedIds(), std::vector<int>({0}));
    EXPECT_FALSE(QFileInfo::exists(m.home.dataPath() + "/1"));
    StorageNotice::Current()->Close();
    m.frame();
    veska::SettingsController::CancelNewUser();
    m.frame();

    // Begin test with the existing user: one message and one log line, the menu stays.
    engine::LogCapture log;
    m.show("MainMenuScreen");
    m.wait(0.5);
    m.tap("MainMenuScreen/BeginTestButton");
    m.wait(2.0);
    EXPECT_EQ(NoticeText(), English(Strings::S::NothingStoredBecause) + " " + English(Strings::S::StorageReadOnly));
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    int errors = 0;
    for (const QString& l : log.lines()) errors += l.contains("cannot") || l.contains("Could not");
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(veska::MasterStorage::Instance().HasPendingSession());
}

TEST(MenuStorageProblems, UnreadablePreferencesAreKeptAsideAndANewUserSkipsEveryFolderOnDisk) {
    MenuFixture m;
    // User 0's results are on disk; the preferences that listed the user cannot be read.
    {
        PlayerPrefs::SetInt("SelectedUser", 0);
        veska::MasterStorage& ms = veska::MasterStorage::NewInstance();
        ms.userData.patientCode = QStringLiteral("EARLIER");
        ms.SaveUserData();
    }
    const QString prefs = engine::Application::preferencesFile();
    WriteFile(prefs, "{\"SelectedUser\": {\"t\": \"i\", \"v\": 0");  // cut short
    WriteFile(prefs + ".a1B2c3", "half");  // an interrupted save beside it
    engine::LogCapture log;
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("SelectedUser"));
    EXPECT_EQ(ReadFile(prefs + ".unreadable"), QByteArray("{\"SelectedUser\": {\"t\": \"i\", \"v\": 0"));
    EXPECT_FALSE(QFileInfo::exists(prefs + ".a1B2c3"));
    EXPECT_TRUE(log.anyContains("The preferences could not be read"));

    PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    MenuManager::State().isFirstLoad = false;
    m.load();
    m.show("UserSelectScreen");
    auto* list = m.find("UserSelectScreen")->GetComponent<UserSelectController>();
    EXPECT_TRUE(list->playerIDs.empty());
    EXPECT_EQ(list->GetNewID(), 1);
    m.tap("UserSelectScreen/UserScroll/Viewport/Content/NewUser/NewUserBtn");
    m.wait(0.4);
    m.component<engine::InputField>("SettingsScreen/Tabs/UserDetails/Area/Left/PatientCode")->setText("NEW");
    m.frame();
    m.tap("SettingsScreen/SaveButton");
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 1);
    // The earlier patient's folder and details are untouched and not inherited.
    EXPECT_EQ(veska::MasterStorage::Instance().userData.patientCode, QString("NEW"));
    veska::MasterStorage earlier(0);
    EXPECT_EQ(earlier.userData.patientCode, QString("EARLIER"));
}

TEST(MenuStorageProblems, AnUnreadableUserDetailsFileIsToldWhenTheUserIsSelected) {
    UserList m(0);
    WriteFile(m.home.dataPath() + "/0/userdata.veska", QByteArray("\x40\0\0\0garbage", 11));
    m.tap("UserSelectScreen/UserScroll/Viewport/Content/User0/Select");
    m.frame();
    EXPECT_EQ(MenuManager::State().currentScreen, "MainMenuScreen");
    EXPECT_EQ(NoticeText(), English(Strings::S::UserDetailsUnreadable));
    EXPECT_TRUE(QFileInfo::exists(m.home.dataPath() + "/0/userdata.veska.unreadable"));
}

TEST(MenuStorageProblems, TheMessageSaysWhatFailedAndAFailedPreferencesSaveIsToldOnce) {
    HookReset reset;
    UserList m(0);
    // A folder where the pending Spotter result belongs: said at Begin test, before any task is
    // played, with the path in the way.
    const QString inTheWay = m.home.dataPath() + "/0/Temp/CRT";
    ASSERT_TRUE(QDir().mkpath(inTheWay));
    m.show("MainMenuScreen");
    m.wait(0.5);
    m.tap("MainMenuScreen/BeginTestButton");
    m.wait(2.0);
    EXPECT_EQ(NoticeText(), English(Strings::S::NothingStoredBecause) + " " + English(Strings::S::StorageInTheWay) +
                                "\n\u200E" + inTheWay + "\u200E");
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    for (const char* language : {"German", "Arabic", "English"}) {
        veska::AppManager::ApplyLanguage(language);
        StorageNotice::Current()->text->setText(veska::AppManager::StorageFailureText(
            Strings::S::SessionNotSavedBecause, Strings::S::SessionNotSaved,
            veska::StorageError("in the way", EISDIR, inTheWay)));
        m.frame();
        testing_support::KeepPicture(m.rt.render(QSize(1920, 1080)), QString("storage_in_the_way_%1").arg(language));
    }
    StorageNotice::Current()->Close();
    m.frame();
    QDir(inTheWay).removeRecursively();

    // The preferences cannot be written (a full disk): one message, whatever is changed next,
    // and the file keeps what it had.
    const QByteArray before = ReadFile(engine::Application::preferencesFile());
    veska::file_faults::SetHook([](veska::file_faults::Step step, const QString& path) {
        if (step == veska::file_faults::Step::Write && path.endsWith("/prefs"))
            throw veska::StorageError("No space left on device", ENOSPC);
    });
    PlayerPrefs::SetString("Language", "German");
    PlayerPrefs::SetString("Audio", "Off");
    m.frame();
    EXPECT_EQ(NoticeText(), English(Strings::S::PreferencesNotSaved) + " " + English(Strings::S::StorageFull));
    StorageNotice::Current()->Close();
    m.frame();
    PlayerPrefs::SetString("Audio", "On");
    m.frame();
    EXPECT_EQ(StorageNotice::Current(), nullptr);
    EXPECT_EQ(ReadFile(engine::Application::preferencesFile()), before);
    // With room again, the next change writes everything kept in memory meanwhile.
    veska::file_faults::SetHook(nullptr);
    PlayerPrefs::SetString("Audio", "Off");
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetString("Language"), "German");
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 0);
}

TEST(MenuStorageProblems, AnUnreadableUnfinishedSessionIsToldAndContinuedFromItsFinishedParts) {
    UserList m(0);
    veska::MasterStorage& ms = veska::MasterStorage::Instance();
    ms.CreateNewSession().SetQuestionaire(std::make_shared<veska::QuestionaireStorage>());
    ms.SaveTemporarySession();
    WriteFile(ms.baseTemporarySession, "cut sh");
    veska::MasterStorage::NewInstance();
    m.show("MainMenuScreen");
    m.wait(0.5);
    m.tap("MainMenuScreen/BeginTestButton");
    m.wait(1.0);
    EXPECT_EQ(NoticeText(), English(Strings::S::PendingSessionRebuilt));
    testing_support::KeepPicture(m.rt.render(QSize(1920, 1080)), "pending_session_rebuilt");
    // Under the message, the usual choice: continue at Spotter, the questionnaire being done.
    ASSERT_NE(veska::ChoicePopup::Current(), nullptr);
    ASSERT_TRUE(veska::AppManager::ActiveSession());
    EXPECT_TRUE(veska::AppManager::ActiveSession()->Questionaire());
    EXPECT_EQ(veska::AppManager::FirstUnfinished(*veska::AppManager::ActiveSession()), veska::Games::CRT);
}
