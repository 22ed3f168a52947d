/*
 * Settles which id "SelectedUser" holds: a listed selection is kept, otherwise the first listed id
 * is stored, and an empty list gets a new participant.
 */
#include "platform_link/screens/nimbo_participant.h"

#include <algorithm>

#include "app/menu/user_select.h"
#include "engine/core/prefs.h"
#include "storage/master_storage.h"

namespace veska {

void NimboParticipant::Ensure() {
    using engine::PlayerPrefs;
    std::vector<int> ids = UserSelectController::GetUserIDs();
    const int selected = PlayerPrefs::GetInt("SelectedUser", -1);
    if (PlayerPrefs::HasKey("SelectedUser") && std::find(ids.begin(), ids.end(), selected) != ids.end()) {
        // The saved selection can be valid while the storage has no user yet, so the storage is
        // checked separately.
        if (!MasterStorage::Instance().HasUser()) MasterStorage::NewInstance();
        return;
    }
    if (ids.empty()) {
        UserSelectController::AddAndSelectParticipant();
        return;
    }
    // A device that already has its participant (enrolled again) keeps the same folder.
    PlayerPrefs::SetInt("SelectedUser", ids.front());
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
}

}  // namespace veska
