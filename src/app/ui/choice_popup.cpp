/*
 * Builds a two-button question on a canvas of its own and reports the answer through a callback.
 * Show() discards a popup already open, moves both callbacks into answers_ and wires the buttons
 * to Choose() with index 0 or 1. Choose() takes the popup down before it runs the callback, so
 * that callback can open another popup.
 */
#include "app/ui/choice_popup.h"

#include "app/localisation/arabic_fixer.h"
#include "app/ui/ui_kit.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace veska {

ChoicePopup* ChoicePopup::Current() { return current_; }

ChoicePopup* ChoicePopup::Show(const QString& name, const QString& message, const QString& detailText, Choice first,
                               Choice second) {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    if (current_) {
        // The replaced popup goes without running either of its answers.
        ChoicePopup* old = current_;
        current_ = nullptr;
        old->gameObject()->SetActive(false);
        engine::Destroy(old->gameObject());
    }
    // A canvas of its own above the scene's canvases; the shade takes every tap meant for the
    // screen behind it.
    engine::GameObject* root = w->Create(name);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 990;  // a storage notice still goes above it
    auto* popup = root->AddComponent<ChoicePopup>();
    popup->answers_[0] = std::move(first.onChoose);
    popup->answers_[1] = std::move(second.onChoose);

    engine::GameObject* dim = ui::Stretch(root, "Dim");
    dim->AddComponent<engine::Image>()->color = QColor(0, 0, 0, 170);
    engine::Image* panel = ui::Panel(root, "Panel", {0.5f, 0.5f}, {0, 0}, {1280, 660});
    panel->outlineColor = ui::Style::primary;
    panel->outlineWidth = 4;
    engine::GameObject* body = panel->gameObject();
    const bool hasDetail = !detailText.isEmpty();
    // With a detail line the message rect shrinks from 380 to 300 high and moves from 80 to 120,
    // which leaves room for the 80-high detail at -75.
    popup->text = ui::Label(body, "Text", QString(), {0.5f, 0.5f}, {0, hasDetail ? 120.f : 80.f}, {1160, hasDetail ? 300.f : 380.f}, 44);
    popup->text->setWrap(true);
    popup->text->setRightToLeft(ArabicFixer::ContainsArabic(message));
    popup->text->setText(ArabicFixer::ForDisplay(message));
    if (hasDetail) {
        popup->detail = ui::Label(body, "Detail", ArabicFixer::ForDisplay(detailText), {0.5f, 0.5f}, {0, -75}, {1160, 80}, 48,
                                  engine::Text::HCenter | engine::Text::VCenter, ui::Style::text, true);
        popup->detail->setRightToLeft(ArabicFixer::ContainsArabic(detailText));
    }
    // The two choices in reading order: the first on the right in Arabic.
    const float firstX = ArabicFixer::ContainsArabic(first.caption) ? 300 : -300;
    // Using firstX and its negation mirrors the pair: centres 600 apart and buttons 540 wide leave
    // a gap of 60. The first caption alone decides the sides.
    ui::MakeButton(body, first.name, ArabicFixer::ForDisplay(first.caption), {0.5f, 0}, {firstX, 90}, {540, 112},
                   [popup] { popup->Choose(0); }, ui::Style::panelLight);
    ui::MakeButton(body, second.name, ArabicFixer::ForDisplay(second.caption), {0.5f, 0}, {-firstX, 90}, {540, 112},
                   [popup] { popup->Choose(1); });
    current_ = popup;
    return popup;
}

void ChoicePopup::Choose(int index) {
    if (index < 0 || index > 1) return;
    // The answer moves to a local and both slots are emptied, so a second call runs nothing.
    std::function<void()> answer = std::move(answers_[index]);
    answers_[0] = answers_[1] = nullptr;
    if (current_ == this) current_ = nullptr;
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
    // Runs last: if the answer calls Show(), the new current_ is not cleared afterwards.
    if (answer) answer();
}

void ChoicePopup::OnDestroy() {
    // The check matters after a replacement, when current_ may already point to the newer popup.
    if (current_ == this) current_ = nullptr;
}

}  // namespace veska
