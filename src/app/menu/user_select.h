#pragma once
// The user list: one button per user in a two-column grid inside a scroll view, a button for a new
// user, deleting a user (after a confirmation popup) together with every stored result, and the
// clear-all-data popup.
//
// Users are small integer ids kept in the preferences: "UserIds0", "UserIds1", ... in list order
// (the list ends at the first missing index), "User" + id holds the patient code shown on the
// button, and "SelectedUser" the current one.
#include <QString>
#include <functional>
#include <vector>

#include "engine/object.h"

namespace engine {
class Button;
class Scrollbar;
class ScrollRect;
class Text;
}  // namespace engine

namespace veska {

class MenuPopup;

class UserSelectController : public engine::Behaviour {
public:
    // Builders of one user button (children "Select" with a "Text", and "Delete") and of the
    // new-user button (child "NewUserBtn"), under the given parent.
    std::function<engine::GameObject*(engine::GameObject* parent)> userButtonTemplate;
    std::function<engine::GameObject*(engine::GameObject* parent)> newUserButtonTemplate;
    std::vector<engine::GameObject*> userButtons;
    engine::GameObject* buttonsParent = nullptr;
    float cellHeight = 150;  // the grid's cell height
    std::vector<int> playerIDs;
    engine::Scrollbar* scrollBar = nullptr;
    engine::ScrollRect* scrollRect = nullptr;
    MenuPopup* deleteUserPopup = nullptr;
    engine::Button* deleteUserPopupBtn = nullptr;
    engine::Text* deleteUserPopupText = nullptr;
    engine::Text* deleteUserPopupBtnText = nullptr;
    std::vector<engine::Text*> clearBtnText;  // the screen's clear button and the popup's
    engine::Text* clearPopupText = nullptr;
    engine::Text* clearPopupBtnText = nullptr;
    engine::GameObject* clearBtn = nullptr;
    MenuPopup* clearPopup = nullptr;
    engine::Text* titleText = nullptr;
    engine::Text* emptyHint = nullptr;  // shown while the list has no user
    // A popup's two answers side by side, `offset` from its middle: Cancel, the safe one, comes
    // first in reading order (on the left, on the right in Arabic), the action it guards second.
    struct PopupChoice {
        engine::GameObject* cancel = nullptr;
        engine::Text* cancelText = nullptr;
        engine::GameObject* confirm = nullptr;
        float offset = 0;
    };
    std::vector<PopupChoice> popupChoices;  // the delete and the clear-all popups

    // The content may scroll once it is taller than this (reference px).
    static constexpr float kScrollAbove = 780;

    // The user list of the menu scene shown, if it has one.
    static UserSelectController* OfMenu();

    void Awake() override;
    void Setup();
    static std::vector<int> GetUserIDs();
    static void SaveUserIds();
    int GetNewID() const;
    // The lowest id that is neither in `ids` nor the name of a folder holding someone's results.
    static int NewID(const std::vector<int>& ids);
    // An edition without a user list keeps one participant of its own: adds a user without a
    // patient code, selects it and sets the storage up for it. Returns its id.
    static int AddAndSelectParticipant();
    void OnSelectUserBtn(int userID);
    void OnNewUserBtn();
    void OnDeleteUserBtn(int userID);
    void OnDeleteUserPopupBtn(int userID);
    void SetScrollBarValue();
    void ClearSettingsOnClick();
    // The list as saved, without the screen (an unsaved new user appended to the ids in memory).
    static void SaveUserIds(const std::vector<int>& ids);
    float contentHeight() const;
};

}  // namespace veska
