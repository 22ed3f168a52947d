#include "app/ui/reading_order.h"

#include <algorithm>
#include <cmath>

#include "app/localisation/language_fonts.h"
#include "app/localisation/strings.h"

namespace veska::ui {

bool ReadingOrderRow::RightToLeft() { return TextDirectionFor(Strings::CurrentLanguage()) == Qt::RightToLeft; }

ReadingOrderRow* ReadingOrderRow::Attach(engine::GameObject* owner, std::vector<engine::GameObject*> items) {
    auto* row = owner->AddComponent<ReadingOrderRow>();
    for (engine::GameObject* g : items)
        if (g) row->items_.push_back({g, g->rectData()});
    // The items are placed left to right now, whatever an early OnEnable (an owner already
    // shown, a row made while the screen is up) took them for.
    row->mirrored_ = false;
    row->Apply();
    return row;
}

namespace {
float LeftOf(const engine::RectTransformData& r) { return r.anchoredPosition.x() - r.pivot.x() * r.sizeDelta.x(); }
float RightOf(const engine::RectTransformData& r) { return r.anchoredPosition.x() + (1 - r.pivot.x()) * r.sizeDelta.x(); }
}  // namespace

ReadingOrderRow* ReadingOrderRow::AttachInPlace(engine::GameObject* owner, std::vector<engine::GameObject*> items) {
    auto* row = owner->AddComponent<ReadingOrderRow>();
    row->inPlace_ = true;
    for (engine::GameObject* g : items) {
        if (!g) continue;
        const engine::RectTransformData r = g->rectData();
        if (row->items_.empty()) {
            row->spanLeft_ = LeftOf(r);
            row->spanRight_ = RightOf(r);
        }
        row->spanLeft_ = std::min(row->spanLeft_, LeftOf(r));
        row->spanRight_ = std::max(row->spanRight_, RightOf(r));
        row->items_.push_back({g, r});
    }
    row->mirrored_ = false;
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
        if (rtl && inPlace_) {
            // The same span, read from its other end; anchors and pivot stay.
            const float left = spanLeft_ + spanRight_ - RightOf(item.leftToRight);
            r.anchoredPosition.setX(left + r.pivot.x() * r.sizeDelta.x());
        } else if (rtl) {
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
