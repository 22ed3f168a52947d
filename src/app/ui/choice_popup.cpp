#include "app/ui/choice_popup.h"

#include "app/localisation/arabic_fixer.h"
#include "app/ui/storage_notice.h"
#include "app/ui/ui_kit.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace veska {

ChoicePopup* ChoicePopup::Current() {
    engine::World* w = engine::World::current();
    return w ? w->FindObjectOfType<ChoicePopup>() : nullptr;
}

ChoicePopup* ChoicePopup::Show(const QString& name, const QString& message, const QString& detailText, Choice first,
                               Choice second) {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    if (ChoicePopup* old = Current()) {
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

    ui::PopupBackdrop(root);
    engine::GameObject* body = ui::PopupPanel(root, "Panel", {1160, 640})->gameObject();
    // The close icon, like the back key, gives the popup's own safe answer (or none).
    ui::PopupCloseIcon(body, [popup] { popup->Back(); });
    const bool hasDetail = !detailText.isEmpty();
    // The question keeps clear of the close icon in the top corner.
    popup->text = ui::Label(body, "Text", QString(), {0.5f, 0.5f}, {0, hasDetail ? 115.f : 80.f}, {940, hasDetail ? 260.f : 340.f}, 44);
    popup->text->setWrap(true);
    popup->text->setRightToLeft(ArabicFixer::ContainsArabic(message));
    popup->text->setText(ArabicFixer::ForDisplay(message));
    if (hasDetail) {
        popup->detail = ui::Label(body, "Detail", ArabicFixer::ForDisplay(detailText), {0.5f, 0.5f}, {0, -75}, {1000, 80}, 48,
                                  engine::Text::HCenter | engine::Text::VCenter, ui::Style::text, true);
        popup->detail->setRightToLeft(ArabicFixer::ContainsArabic(detailText));
    }
    // The two choices in reading order: the first on the right in Arabic.
    const float firstX = ArabicFixer::ContainsArabic(first.caption) ? 270 : -270;
    ui::ButtonParts a = ui::MakeButton(body, first.name, ArabicFixer::ForDisplay(first.caption), {0.5f, 0}, {firstX, 100},
                                       {500, 112}, [popup] { popup->Choose(0); }, ui::Style::panel);
    ui::ButtonParts b = ui::MakeButton(body, second.name, ArabicFixer::ForDisplay(second.caption), {0.5f, 0}, {-firstX, 100},
                                       {500, 112}, [popup] { popup->Choose(1); });
    // Side by side, one size.
    auto captions = engine::TextSizeGroup::Create();
    captions->Add(a.label);
    captions->Add(b.label);
    return popup;
}

void ChoicePopup::Choose(int index) {
    if (index < 0 || index > 1) return;
    std::function<void()> answer = std::move(answers_[index]);
    answers_[0] = answers_[1] = nullptr;
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
    if (answer) answer();
}

void ChoicePopup::Back() {
    if (backAnswer == 0 || backAnswer == 1) return Choose(backAnswer);
    answers_[0] = answers_[1] = nullptr;
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
}

bool ChoicePopup::CloseTopForBackKey() {
    // One press closes one popup: whatever handles the key later in the frame sees it spent.
    static std::int64_t spentFrame = -1;
    if (spentFrame == engine::Time::frameCount) return true;
    if (StorageNotice* n = StorageNotice::Current()) {
        spentFrame = engine::Time::frameCount;
        n->Close();
        return true;
    }
    if (ChoicePopup* p = Current()) {
        spentFrame = engine::Time::frameCount;
        p->Back();
        return true;
    }
    return false;
}

void ChoicePopup::OnDestroy() { answers_[0] = answers_[1] = nullptr; }

}  // namespace veska
