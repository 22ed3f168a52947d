#include "app/ui/reading_order.h"

#include "app/localisation/language_fonts.h"
#include "app/localisation/strings.h"

namespace veska::ui {

bool ReadingOrderRow::RightToLeft() { return TextDirectionFor(Strings::currentLanguage) == Qt::RightToLeft; }

ReadingOrderRow* ReadingOrderRow::Attach(engine::GameObject* owner, std::vector<engine::GameObject*> items) {
    auto* row = owner->AddComponent<ReadingOrderRow>();
    for (engine::GameObject* g : items)
        if (g) row->items_.push_back({g, g->rectData()});
    row->Apply();
    return row;
}

void ReadingOrderRow::Apply() {
    const bool rtl = RightToLeft();
    if (rtl == mirrored_) return;
    mirrored_ = rtl;
    for (const Item& item : items_) {
        if (item.object->destroyed()) continue;
        engine::RectTransformData r = item.leftToRight;
        if (rtl) {
            r.anchorMin.setX(1 - item.leftToRight.anchorMax.x());
            r.anchorMax.setX(1 - item.leftToRight.anchorMin.x());
            r.pivot.setX(1 - item.leftToRight.pivot.x());
            r.anchoredPosition.setX(-item.leftToRight.anchoredPosition.x());
        }
        engine::RectTransformData& now = item.object->rect();
        // Only the horizontal placement is the row's: heights and sizes may be animated meanwhile.
        now.anchorMin.setX(r.anchorMin.x());
        now.anchorMax.setX(r.anchorMax.x());
        now.pivot.setX(r.pivot.x());
        item.object->setAnchoredPosition(r.anchoredPosition.x(), now.anchoredPosition.y());
    }
}

}  // namespace veska::ui
