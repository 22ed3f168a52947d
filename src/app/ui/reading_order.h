#pragma once
// One right-to-left rule for every row whose order is reading order (task rows, tabs, an icon
// beside its caption, rating scales, button pairs): laid out left to right, the row runs right to
// left while the interface language is written right to left. Each item is mirrored within its
// parent (anchors, pivot and position), so a row built for one direction serves both, and it
// follows a change of language the next time it is shown. A picture that points along the
// reading direction (the back arrow) is mirrored as well, so it points the way the row reads.
#include <vector>

#include "engine/object.h"

namespace veska::ui {

class ReadingOrderRow : public engine::Behaviour {
public:
    // Whether the current interface language reads right to left.
    static bool RightToLeft();
    // Puts a row on `owner` (any object that is shown with the items) for `items` as they are now
    // placed, left to right; returns it.
    static ReadingOrderRow* Attach(engine::GameObject* owner, std::vector<engine::GameObject*> items);
    // A row that keeps its place on the screen (a cluster of controls in one corner, all anchored
    // at one point): right to left, only the order of the items reverses within the span they
    // cover together.
    static ReadingOrderRow* AttachInPlace(engine::GameObject* owner, std::vector<engine::GameObject*> items);
    // Also mirrors `glyph`'s picture (left for right) while the row runs right to left.
    ReadingOrderRow* MirrorGlyph(engine::GameObject* glyph);

    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }
    // Places the items for the current language (nothing when it is already so).
    void Apply();
    bool mirrored() const { return mirrored_; }

private:
    struct Item {
        engine::GameObject* object;
        engine::RectTransformData leftToRight;
    };
    std::vector<Item> items_;
    std::vector<engine::GameObject*> glyphs_;
    bool inPlace_ = false;
    float spanLeft_ = 0, spanRight_ = 0;  // of an in-place row, left to right
    bool mirrored_ = false;
};

}  // namespace veska::ui
