#pragma once
// The history and game-data screens of the menu: their tabs, navigation and captions, and a clear
// "not enough data yet" state where a user has nothing stored. The graphs themselves are drawn
// into the graph views by the results display.
#include <vector>

#include "app/localisation/strings.h"
#include "engine/object.h"
#include "storage/game_types.h"

namespace engine {
class Text;
}

namespace veska {

class TabbedPanelController;

class HistoryScreenController : public engine::Behaviour {
public:
    TabbedPanelController* tabPanelController = nullptr;
    std::vector<std::pair<engine::Text*, Strings::S>> captions;
    // Shown while the user has no completed session.
    std::vector<engine::Text*> noDataTexts;

    void Awake() override;
    void Setup();
    void DelayedTabChange();
};

class AdvancedDataScreenController : public engine::Behaviour {
public:
    TabbedPanelController* tabPanelController = nullptr;
    std::vector<std::pair<engine::Text*, Strings::S>> captions;
    // One per tab: shown while there is no stored result of that kind.
    std::vector<std::pair<engine::Text*, Games>> noDataTexts;

    void Awake() override;
    void Setup();
    void DelayedTabChange();
    // Stored results of one kind, session and free play together.
    static int StoredCount(Games kind);
};

}  // namespace veska
