#include "app/ui/storage_notice.h"

#include "app/app_manager.h"
#include "app/localisation/arabic_fixer.h"
#include "app/ui/ui_kit.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace veska {

StorageNotice* StorageNotice::Current() {
    engine::World* w = engine::World::current();
    return w ? w->FindObjectOfType<StorageNotice>() : nullptr;
}

StorageNotice* StorageNotice::Show(const QString& message, std::function<void()> onOk) {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    if (StorageNotice* shown = Current()) {
        shown->onOk_ = nullptr;
        shown->Close();
    }
    // A canvas of its own above every scene canvas, so it covers whatever screen is shown.
    engine::GameObject* root = w->Create("StorageNotice");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 1000;
    auto* notice = root->AddComponent<StorageNotice>();
    notice->onOk_ = std::move(onOk);

    ui::PopupBackdrop(root);  // it takes every tap meant for the screen behind
    engine::GameObject* body = ui::PopupPanel(root, "Panel", {1160, 620})->gameObject();
    notice->text = ui::Label(body, "Text", QString(), {0.5f, 0.5f}, {0, 80}, {1040, 380}, 44);
    notice->text->setWrap(true);
    notice->text->setRightToLeft(ArabicFixer::ContainsArabic(message));
    notice->text->setText(ArabicFixer::ForDisplay(message));
    const QString ok = AppManager::GetString(Strings::S::OK);
    ui::ButtonParts button = ui::MakeButton(body, "StorageNoticeOK", ArabicFixer::ForDisplay(ok.isEmpty() ? "OK" : ok),
                                            {0.5f, 0}, {0, 90}, {360, 112}, [notice] { notice->Close(); });
    (void)button;
    return notice;
}

void StorageNotice::Close() {
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
    if (auto done = std::move(onOk_)) {
        onOk_ = nullptr;
        done();
    }
}

void StorageNotice::OnDestroy() { onOk_ = nullptr; }

}  // namespace veska
