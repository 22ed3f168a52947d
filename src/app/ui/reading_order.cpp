#include "app/ui/reading_order.h"

#include <cmath>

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

ReadingOrderRow* ReadingOrderRow::MirrorGlyph(engine::GameObject* glyph) {
    if (!glyph) return this;
    glyphs_.push_back(glyph);
    // Placed for the current language already: the new picture catches up now.
    if (mirrored_) {
        const QVector2D s = glyph->localScale();
        glyph->setLocalScale(QVector2D(-std::abs(s.x()), s.y()));
    }
    return this;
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
    // Flipped about its pivot, so the picture stays where the row put it.
    for (engine::GameObject* g : glyphs_) {
        if (g->destroyed()) continue;
        const QVector2D s = g->localScale();
        g->setLocalScale(QVector2D(rtl ? -std::abs(s.x()) : std::abs(s.x()), s.y()));
    }
}

}  // namespace veska::ui
