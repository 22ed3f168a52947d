#include "app/menu/tab_panels.h"

#include <functional>

#include "app/ui/menu_screen.h"
#include "engine/ui_controls.h"

namespace veska {

void TabbedPanelController::Awake() {
    if (bound_) return;
    bound_ = true;
    // Value changes are gathered and settled once, at the end of the frame: a tap on a tab
    // switches two toggles, and the panel must see both before it chooses.
    for (engine::Toggle* t : toggles)
        t->onValueChanged.AddListener([this](bool) { pending_ = true; });
}

void TabbedPanelController::setOnly(int index) {
    for (size_t i = 0; i < toggles.size(); ++i) toggles[i]->SetIsOnWithoutNotify(int(i) == index);
}

void TabbedPanelController::OnEnable() {
    if (toggles.empty()) return;
    setOnly(0);
    changedThisFrame = false;
    ChangeToTab();
}

void TabbedPanelController::ChangeToTab() {
    if (changedThisFrame) return;
    changedThisFrame = true;
    pending_ = false;
    int chosen = 0;
    for (size_t i = 0; i < toggles.size(); ++i)
        if (toggles[i]->isOn()) {
            chosen = int(i);
            break;
        }
    if (toggles.empty()) return;
    shown_ = chosen;
    const QString name = toggles[size_t(chosen)]->gameObject()->name();
    for (MenuScreenAnimController* s : subscreens) {
        if (s->gameObject()->name() == name) s->On();
        else s->Off();
    }
}

void TabbedPanelController::Reset(int startingTab) {
    setOnly(startingTab);
    // An explicit choice: it is not held back by a change earlier in the frame.
    changedThisFrame = false;
    ChangeToTab();
}

void TabbedPanelController::LateUpdate() {
    if (pending_) ChangeToTab();
    changedThisFrame = false;
}

// ---- ToggleTabController ------------------------------------------------------------------

void ToggleTabController::Awake() {
    if (!toggle) toggle = gameObject()->GetComponent<engine::Toggle>();
    if (!toggle) return;
    onParts.clear();
    if (toggle->graphic) {
        std::function<void(engine::GameObject*)> collect = [&](engine::GameObject* g) {
            for (engine::GameObject* c : g->children()) {
                if (c->name() != "Checkmark") onParts.push_back(c);
                collect(c);
            }
        };
        collect(toggle->graphic->gameObject());
    }
    listener_ = toggle->onValueChanged.AddListener([this](bool) { Follow(); });
    Follow();
}

void ToggleTabController::Follow() {
    if (!toggle) return;
    for (engine::GameObject* g : onParts)
        if (g->activeSelf() != toggle->isOn()) g->SetActive(toggle->isOn());
}

void ToggleTabController::LateUpdate() { Follow(); }

}  // namespace veska
