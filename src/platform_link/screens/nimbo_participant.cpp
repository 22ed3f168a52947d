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
        if (!MasterStorage::Instance().HasUser()) MasterStorage::NewInstance();
        return;
    }
    int id = 0;
    if (!ids.empty()) {
        // A device that already has its participant (enrolled again) keeps the same folder.
        id = ids.front();
    } else {
        ids.push_back(id);
        UserSelectController::SaveUserIds(ids);
        // The participant is known to the platform by its subject id; on the device it has no code.
        PlayerPrefs::SetString("User" + QString::number(id), QString());
    }
    PlayerPrefs::SetInt("SelectedUser", id);
    PlayerPrefs::Save();
    MasterStorage::NewInstance();
}

}  // namespace veska
