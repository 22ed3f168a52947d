/*
 * Fills in the texts of the history and game-data screens and decides from the stored results
 * which "not enough data" notices are visible. Both controllers work the same way: Awake registers
 * DelayedTabChange under its name, and Setup invokes that name 0.1 seconds later to put the tabs
 * back to the first one. Setup reads the store afresh on each call, so notices change only when it
 * runs again.
 */
#include "app/menu/history_screens.h"

#include "app/app_manager.h"
#include "app/menu/tab_panels.h"
#include "engine/ui.h"
#include "storage/master_storage.h"

namespace veska {

using S = Strings::S;

void HistoryScreenController::Awake() { RegisterMethod("DelayedTabChange", [this] { DelayedTabChange(); }); }

void HistoryScreenController::Setup() {
    Invoke("DelayedTabChange", 0.1f);
    for (auto& [text, key] : captions)
        if (text) text->setText(AppManager::GetString(key));
    // One answer serves all the notices here, since they depend on completed sessions and not on
    // the kind of task.
    const bool none = MasterStorage::Instance().GetTotalSessionsCount() == 0;
    for (engine::Text* t : noDataTexts) {
        t->setText(AppManager::GetString(S::NotEnoughData));
        t->gameObject()->SetActive(none);
    }
}

void HistoryScreenController::DelayedTabChange() {
    if (tabPanelController) tabPanelController->Reset(0);
}

void AdvancedDataScreenController::Awake() { RegisterMethod("DelayedTabChange", [this] { DelayedTabChange(); }); }

int AdvancedDataScreenController::StoredCount(Games kind) {
    const MasterStorage& m = MasterStorage::Instance();
    switch (kind) {
        case Games::CRT: return m.GetGameDataCount<CRTStorage>(RetrievalId::Both);
        case Games::NBack: return m.GetGameDataCount<NBackStorage>(RetrievalId::Both);
        case Games::DSST: return m.GetGameDataCount<DSSTStorage>(RetrievalId::Both);
        case Games::TMT: return m.GetGameDataCount<TMTStorage>(RetrievalId::Both);
        case Games::Questionnaire: return m.GetGameDataCount<QuestionaireStorage>(RetrievalId::Both);
    }
    // Reached only by a value outside the listed kinds; a count of zero keeps its notice showing.
    return 0;
}

void AdvancedDataScreenController::Setup() {
    Invoke("DelayedTabChange", 0.1f);
    for (auto& [text, key] : captions)
        if (text) text->setText(AppManager::GetString(key));
    // Captions may be null, but these entries are used unchecked, so each must hold a text.
    for (auto& [text, kind] : noDataTexts) {
        text->setText(AppManager::GetString(S::NotEnoughData));
        text->gameObject()->SetActive(StoredCount(kind) == 0);
    }
}

void AdvancedDataScreenController::DelayedTabChange() {
    if (tabPanelController) tabPanelController->Reset(0);
}

}  // namespace veska
