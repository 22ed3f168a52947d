#include "app/menu/user_select.h"
#include "app/localisation/language_fonts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/app_manager.h"
#include "app/menu/main_menu.h"
#include "app/menu/menu_components.h"
#include "app/menu/menu_manager.h"
#include "app/menu/settings.h"
#include "app/ui/code_fit.h"
#include "app/ui/menu_screen.h"
#include "app/ui/reading_order.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "storage/master_storage.h"

namespace veska {

using engine::PlayerPrefs;
using S = Strings::S;

void UserSelectController::Awake() { RegisterMethod("SetScrollBarValue", [this] { SetScrollBarValue(); }); }

UserSelectController* UserSelectController::OfMenu() {
    MenuScreenAnimController* screen = MenuManager::FindScreen("UserSelectScreen");
    return screen ? screen->gameObject()->GetComponent<UserSelectController>() : nullptr;
}

std::vector<int> UserSelectController::GetUserIDs() {
    std::vector<int> ids;
    // With UserIds0 = 0, UserIds1 = 3 and no UserIds2 the result is {0, 3}; a key stored after a
    // gap is not reached.
    for (int i = 0; PlayerPrefs::HasKey("UserIds" + QString::number(i)); ++i)
        ids.push_back(PlayerPrefs::GetInt("UserIds" + QString::number(i)));
    return ids;
}

void UserSelectController::SaveUserIds(const std::vector<int>& ids) {
    // The old keys go first because a shorter list would leave a tail: saving {0, 2} over {0, 1,
    // 2} would keep UserIds2 and read back as 0, 2, 2.
    for (int i = 0; PlayerPrefs::HasKey("UserIds" + QString::number(i)); ++i) PlayerPrefs::DeleteKey("UserIds" + QString::number(i));
    for (size_t i = 0; i < ids.size(); ++i) PlayerPrefs::SetInt("UserIds" + QString::number(int(i)), ids[i]);
    PlayerPrefs::Save();
}

void UserSelectController::SaveUserIds() {
    UserSelectController* users = OfMenu();
    if (!users) {
        engine::Debug::LogError("The user list is not loaded; the user ids were not saved");
        return;
    }
    SaveUserIds(users->playerIDs);
}

int UserSelectController::GetNewID() const { return NewID(playerIDs); }

int UserSelectController::NewID(const std::vector<int>& ids) {
    // A folder on disk holds someone's results even when the id list has lost them (a
    // preferences file that could not be read): a new user never moves into it.
    const QString data = engine::Application::persistentDataPath() + "/";
    // With ids {0, 2} and a leftover folder "1", the search passes 0, 1 and 2 and returns 3.
    int id = 0;
    while (std::find(ids.begin(), ids.end(), id) != ids.end() || QFileInfo::exists(data + QString::number(id))) ++id;
    return id;
}

int UserSelectController::AddAndSelectParticipant() {
    using engine::PlayerPrefs;
    // Read from the preferences rather than playerIDs, so no controller has to exist.
    std::vector<int> ids = GetUserIDs();
    const int id = NewID(ids);
    ids.push_back(id);
    SaveUserIds(ids);
    // Known to the platform or backend by its own ids; on the device it has no patient code.
    PlayerPrefs::SetString("User" + QString::number(id), QString());
    PlayerPrefs::SetInt("SelectedUser", id);
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
    return id;
}

float UserSelectController::contentHeight() const {
    int children = 0;
    if (buttonsParent)
        for (engine::GameObject* c : buttonsParent->children())
            if (!c->destroyed()) ++children;
    // Two buttons to a row, plus one: 5 children give 5 / 2 + 1 = 3 rows, 450 at the default cell
    // height, and 4 children also give 3. An empty grid still has one row.
    return cellHeight * float(children / 2 + 1);
}

void UserSelectController::Setup() {
    for (engine::GameObject* b : userButtons) {
        b->SetActive(false);  // out of the grid at once; removed at the end of the frame
        engine::Destroy(b);
    }
    userButtons.clear();
    if (!buttonsParent) return;

    if (newUserButtonTemplate) {
        engine::GameObject* n = newUserButtonTemplate(buttonsParent);
        userButtons.push_back(n);
        if (engine::GameObject* btn = n->Find("NewUserBtn"))
            if (auto* b = btn->GetComponent<engine::Button>()) b->AddListener([this] { OnNewUserBtn(); });
    }

    playerIDs = GetUserIDs();
    std::vector<engine::Text*> captions;
    std::vector<QString> codes;
    for (int id : playerIDs) {
        if (!userButtonTemplate) break;
        engine::GameObject* u = userButtonTemplate(buttonsParent);
        u->setName("User" + QString::number(id));
        userButtons.push_back(u);
        if (engine::GameObject* text = u->Find("Select/Text"))
            if (auto* t = text->GetComponent<engine::Text>()) {
                captions.push_back(t);
                codes.push_back(PlayerPrefs::GetString("User" + QString::number(id)));
            }
        if (engine::GameObject* sel = u->Find("Select"))
            if (auto* b = sel->GetComponent<engine::Button>()) b->AddListener([this, id] { OnSelectUserBtn(id); });
        if (engine::GameObject* del = u->Find("Delete"))
            if (auto* b = del->GetComponent<engine::Button>()) b->AddListener([this, id] { OnDeleteUserBtn(id); });
    }

    // Every code fitted to its button, and no two alike (the buttons share one layout).
    if (!captions.empty()) {
        const std::vector<QString> shown = ui::FitCodes(codes, ui::MeasureFor(captions.front()), ui::WidthOf(captions.front()));
        for (size_t i = 0; i < captions.size(); ++i) captions[i]->setText(shown[i]);
    }

    // The grid reads like a line of text: the new-user button and the first user on the right
    // in Arabic.
    if (auto* grid = buttonsParent->GetComponent<engine::GridLayoutGroup>())
        grid->startCorner = ui::ReadingOrderRow::RightToLeft() ? engine::GridLayoutGroup::Corner::UpperRight
                                                               : engine::GridLayoutGroup::Corner::UpperLeft;

    const float h = contentHeight();
    const QVector2D s = buttonsParent->sizeDelta();
    buttonsParent->setSizeDelta(s.x(), h);
    const bool scrolls = h > kScrollAbove;
    if (scrollBar) {
        scrollBar->gameObject()->SetActive(scrolls);
        scrollBar->interactable = scrolls;
    }
    if (scrollRect) scrollRect->vertical = scrolls;
    Invoke("SetScrollBarValue", 0.1f);

    if (titleText) titleText->setText(AppManager::GetString(S::User));
    if (emptyHint) {
        emptyHint->setText(AppManager::GetString(S::NoUsersHint));
        emptyHint->setRightToLeft(Strings::CurrentLanguage() == QLatin1String("Arabic"));
        emptyHint->gameObject()->SetActive(playerIDs.empty());
    }
    if (deleteUserPopupText) deleteUserPopupText->setText(AppManager::GetString(S::DeleteUserPopup));
    for (engine::Text* t : clearBtnText)
        if (t) t->setText(AppManager::GetString(S::ClearAllDataButton));
    if (clearPopupBtnText) clearPopupBtnText->setText(AppManager::GetString(S::ClearAllDataButton));
    if (clearPopupText) clearPopupText->setText(AppManager::GetString(S::ClearAllDataPopup));
    // Cancel leads in reading order: on the left, on the right in Arabic.
    const float lead = CurrentLanguageRunsRightToLeft() ? 1.f : -1.f;
    for (const PopupChoice& p : popupChoices) {
        if (p.cancelText) p.cancelText->setText(AppManager::GetString(S::Cancel));
        if (p.cancel) p.cancel->setAnchoredPosition(lead * p.offset, p.cancel->anchoredPosition().y());
        if (p.confirm) p.confirm->setAnchoredPosition(-lead * p.offset, p.confirm->anchoredPosition().y());
    }
    // Clearing everything is not offered from the user list.
    if (clearBtn) clearBtn->SetActive(false);
}

void UserSelectController::SetScrollBarValue() {
    // Setup switches the bar off when the list is short, and the position is then set on the
    // scroll view itself.
    if (scrollBar && scrollBar->gameObject()->activeInHierarchy()) scrollBar->setValue(1);
    else if (scrollRect) scrollRect->setVerticalNormalizedPosition(1);
}

void UserSelectController::OnSelectUserBtn(int userID) {
    PlayerPrefs::SetInt("SelectedUser", userID);
    PlayerPrefs::Save();
    // Comes after the selection is stored, so the storage opens for the user just chosen. Its
    // unreadable state is reported only once the main menu has been asked for.
    MasterStorage& storage = MasterStorage::NewInstance();
    MenuManager::ShowScreen("MainMenuScreen");
    if (storage.UserDataUnreadable()) AppManager::TellUser(S::UserDetailsUnreadable);
}

void UserSelectController::OnNewUserBtn() {
    // Nothing is written until the new user's details are saved (Cancel leaves no trace).
    const int id = GetNewID();
    playerIDs.push_back(id);
    MenuManager::State().newUserId = id;
    MenuManager::State().isNewUser = true;
    MenuManager::ShowScreen("SettingsScreen");
}

void UserSelectController::OnDeleteUserBtn(int userID) {
    if (deleteUserPopupBtn) {
        // One popup button serves all users. Without this, a user whose deletion was cancelled
        // earlier would be deleted along with the one confirmed now.
        deleteUserPopupBtn->RemoveAllListeners();
        deleteUserPopupBtn->AddListener([this, userID] { OnDeleteUserPopupBtn(userID); });
    }
    if (deleteUserPopupBtnText)
        deleteUserPopupBtnText->setText(AppManager::GetString(S::DeleteUserButton) + " " +
                                        PlayerPrefs::GetString("User" + QString::number(userID)));
    if (deleteUserPopup) deleteUserPopup->In();
}

void UserSelectController::OnDeleteUserPopupBtn(int userID) {
    std::erase(playerIDs, userID);
    MasterStorage::DeleteUserFolder(userID);
    // Everything of the user goes (results, details, exports in the folder), the patient code
    // kept for the user buttons too.
    PlayerPrefs::DeleteKey("User" + QString::number(userID));
    SaveUserIds();
    // The selected user is gone: nothing may be stored for it any more.
    if (PlayerPrefs::HasKey("SelectedUser") && PlayerPrefs::GetInt("SelectedUser") == userID) {
        PlayerPrefs::DeleteKey("SelectedUser");
        PlayerPrefs::Save();
        MasterStorage::NewInstance();
    }
    if (deleteUserPopup) deleteUserPopup->Out();
    Setup();
}

void UserSelectController::ClearSettingsOnClick() {
    MasterStorage::DeleteDataFolder();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
    MenuManager::State().isNewUser = false;
    // A fresh start: language selection first, as on the very first launch.
    MenuManager::State().isFirstLoad = true;
    MenuManager::State().currentScreen.clear();
    MenuManager::State().prevScreen.clear();
    if (AppManager* app = AppManager::Instance()) engine::Destroy(app->gameObject());
    engine::SceneManager::LoadScene("MenuScene");
}

}  // namespace veska
