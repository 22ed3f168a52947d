#pragma once
// Tab panels: a row of tab toggles and one sub-screen per toggle with the same object name.
#include <vector>

#include "engine/object.h"

namespace engine {
class Toggle;
}

namespace veska {

class MenuScreenAnimController;

class TabbedPanelController : public engine::Behaviour {
public:
    std::vector<engine::Toggle*> toggles;
    std::vector<MenuScreenAnimController*> subscreens;
    bool changedThisFrame = false;

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;
    // Shows the sub-screen of the lowest-index toggle that is on (the first when none is); at
    // most once per frame.
    void ChangeToTab();
    // Only `startingTab` on, then its sub-screen shown.
    void Reset(int startingTab);
    // Index of the tab shown last (-1 before any).
    int shownTab() const { return shown_; }

private:
    void setOnly(int index);
    bool pending_ = false;
    bool bound_ = false;
    int shown_ = -1;
};

// Shows the parts of a tab toggle's check mark (its "on" caption) only while the toggle is on.
class ToggleTabController : public engine::Behaviour {
public:
    engine::Toggle* toggle = nullptr;
    std::vector<engine::GameObject*> onParts;

    void Awake() override;
    void LateUpdate() override;
    void Follow();

private:
    int listener_ = 0;
};

}  // namespace veska
