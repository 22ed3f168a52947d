/*
 * Checks where the layout components put their children, by comparing measured rectangles with
 * sums worked out from cell size, spacing and padding. The scroll view tests let frames run the
 * layout and then read positions and heights, including how the content's fitted height feeds the
 * scrollbar. The corner and alignment test builds a runtime for each case and forces the rebuild
 * directly, while the last test stacks wrapped text in a column. Local rectangles have y pointing
 * up, so QRectF's bottom() is the upper edge on screen and top() the lower one.
 */
#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

// A user list as on the user selection screen: a two-column grid inside a scroll view whose
// content grows with its rows.
class GridTest : public UiTest {
protected:
    void SetUp() override {
        // Has to come first: the base creates canvasObj, which the scroll view is attached to.
        UiTest::SetUp();
        sr = Controls::CreateScrollView(canvasObj, "Users", {800, 600});
        sr->inertia = false;
        content = sr->content;
        grid = content->AddComponent<GridLayoutGroup>();
        grid->cellSize = {340, 120};
        grid->spacing = {20, 20};
        // The last two values are top and bottom, which is where the 16 px first row offset and
        // the 32 px in the expected heights come from.
        grid->padding = {10, 10, 16, 16};
        grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
        grid->constraintCount = 2;
        grid->childAlignment = TextAnchor::UpperCenter;
        content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    }
    GameObject* addCell() {
        GameObject* c = content->CreateChild("Cell" + QString::number(content->children().size()));
        // The 10×10 size is only a start value; the grid overwrites it with cellSize, which the
        // 340×120 checks rely on.
        c->setRect({0.5f, 0.5f}, {0, 0}, {10, 10});
        c->AddComponent<Image>();
        return c;
    }
    // A cell's top-left corner measured from the content's top-left corner, y down.
    QPointF cellCorner(GameObject* c) {
        // With y up, (left, bottom) is the visual top-left corner. Both differences are taken
        // against the content's own rectangle, so the result does not depend on where its local
        // origin lies.
        const QRectF r = c->localRect();
        const QPointF p = c->item()->mapToItem(content->item(), QPointF(r.left(), r.bottom()));
        const QRectF cr = content->localRect();
        return {p.x() - cr.left(), cr.bottom() - p.y()};
    }
    ScrollRect* sr = nullptr;
    GameObject* content = nullptr;
    GridLayoutGroup* grid = nullptr;
};

TEST_F(GridTest, PlacesCellsInTwoColumnsInSiblingOrderAndFitsTheHeight) {
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(addCell());
    // The cells are placed during the tick, so measuring comes after it.
    frame();
    // 736 wide content, two 340 cells with a 20 gap, centred: the block starts at x = 18.
    ASSERT_NEAR(content->localRect().width(), 736, 0.01);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Column is i % 2 and row is i / 2 in whole numbers; the steps are cell plus spacing, 340
        // + 20 and 120 + 20. The 18 is the left padding of 10 plus half of the 16 left over from
        // 736 - 20 - 700. Cell 3, for example, is in column 1, row 1, at (378, 156).
        const QPointF want(18 + (i % 2) * 360, 16 + (i / 2) * 140);
        EXPECT_NEAR(cellCorner(cells[size_t(i)]).x(), want.x(), 0.01);
        EXPECT_NEAR(cellCorner(cells[size_t(i)]).y(), want.y(), 0.01);
        EXPECT_NEAR(cells[size_t(i)]->localRect().width(), 340, 0.01);
        EXPECT_NEAR(cells[size_t(i)]->localRect().height(), 120, 0.01);
    }
    EXPECT_NEAR(content->localRect().height(), 32 + 3 * 120 + 2 * 20, 0.01);

    // Inactive cells take no place; order is sibling order.
    cells[0]->SetActive(false);
    // The inactive cell 0 keeps sibling index 0, so index 1 makes cell 4 the first active one. The
    // active order becomes 4, 1, 2, 3: two full rows, and a height of 292 instead of 432.
    cells[4]->SetSiblingIndex(1);
    frame();
    EXPECT_NEAR(cellCorner(cells[4]).x(), 18, 0.01);
    EXPECT_NEAR(cellCorner(cells[4]).y(), 16, 0.01);
    EXPECT_NEAR(cellCorner(cells[1]).x(), 18 + 360, 0.01);
    EXPECT_NEAR(cellCorner(cells[3]).y(), 16 + 140, 0.01);
    EXPECT_NEAR(content->localRect().height(), 32 + 2 * 120 + 20, 0.01);
}

TEST_F(GridTest, GrowingListScrollsToItsLastRow) {
    for (int i = 0; i < 4; ++i) addCell();
    frame();
    EXPECT_NEAR(sr->verticalScrollbar()->size(), 1.0, 1e-4);  // two rows fit in the view

    // Holds just the second batch; its last entry is the twelfth child, in the right column of the
    // sixth row.
    std::vector<GameObject*> cells;
    for (int i = 0; i < 8; ++i) cells.push_back(addCell());
    frame();
    const double height = 32 + 6 * 120 + 5 * 20;  // 852
    EXPECT_NEAR(content->localRect().height(), height, 0.01);
    // The bar's size is the visible share of the content, 600 / 852, about 0.704.
    EXPECT_NEAR(sr->verticalScrollbar()->size(), 600 / height, 1e-4);

    // Position 0 is the end of the list and 1 its start. Reaching the end moves the content up by
    // the hidden part, 852 - 600 = 252.
    sr->setVerticalNormalizedPosition(0);
    frame();
    EXPECT_NEAR(content->anchoredPosition().y(), height - 600, 0.01);
    // The last cell's bottom now sits 16 px (the padding) above the viewport's bottom.
    const QRectF vr = sr->viewRect()->localRect();
    // Mapped into the viewport's space, where y is up, so top() of both rectangles is the lower
    // edge and the difference is the gap beneath the cell.
    const QRectF last = cells.back()->item()->mapRectToItem(sr->viewRect()->item(), cells.back()->localRect());
    EXPECT_NEAR(last.top() - vr.top(), 16, 0.01);
    EXPECT_NEAR(sr->verticalScrollbar()->value(), 0, 1e-4);
}

// With two columns the third cell begins a second row, so the block is 2 × 100 + 10 wide and 2 ×
// 50 + 10 high. The start corner picks the slot of cell 0 inside the block: from the right it
// moves by 110, from below by 60. The alignment then shares out the free 190×190: half of it, 95,
// for the middle and all of it for the lower right.
TEST(GridLayout, StartCornersAndAlignmentsPlaceTheBlock) {
    struct Case {
        GridLayoutGroup::Corner corner;
        TextAnchor align;
        QPointF first;  // corner of cell 0 from the top-left, y down
    };
    // 3 cells of 100×50, 2 columns, 10 gaps, in a 400×300 rect: the block is 210×110.
    const Case cases[] = {
        {GridLayoutGroup::Corner::UpperLeft, TextAnchor::UpperLeft, {0, 0}},
        {GridLayoutGroup::Corner::UpperRight, TextAnchor::UpperLeft, {110, 0}},
        {GridLayoutGroup::Corner::LowerLeft, TextAnchor::UpperLeft, {0, 60}},
        {GridLayoutGroup::Corner::UpperLeft, TextAnchor::MiddleCenter, {95, 95}},
        {GridLayoutGroup::Corner::UpperLeft, TextAnchor::LowerRight, {190, 190}},
    };
    for (const Case& c : cases) {
        // The screen size is set before the runtime is made, in the same order as in the fixture's
        // Start.
        Runtime::SetScreenSize(1920, 1080);
        Runtime rt;
        GameObject* root = rt.world().Create("Canvas");
        root->AddComponent<Canvas>();
        GameObject* box = root->CreateChild("Box");
        box->setRect({0.5f, 0.5f}, {0, 0}, {400, 300});
        auto* g = box->AddComponent<GridLayoutGroup>();
        g->cellSize = {100, 50};
        g->spacing = {10, 10};
        g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
        g->constraintCount = 2;
        g->startCorner = c.corner;
        g->childAlignment = c.align;
        std::vector<GameObject*> kids;
        for (int i = 0; i < 3; ++i) {
            kids.push_back(box->CreateChild("C"));
            kids.back()->setRect({0.5f, 0.5f}, {0, 0}, {1, 1});
        }
        // Lays the box out at once, so no frame has to be ticked before measuring.
        LayoutRebuilder::ForceRebuild(box);
        const QRectF r = kids[0]->localRect();
        const QPointF p = kids[0]->item()->mapToItem(box->item(), QPointF(r.left(), r.bottom()));
        const QRectF br = box->localRect();
        EXPECT_NEAR(p.x() - br.left(), c.first.x(), 0.01) << int(c.corner) << " " << int(c.align);
        EXPECT_NEAR(br.bottom() - p.y(), c.first.y(), 0.01) << int(c.corner) << " " << int(c.align);
    }
}

TEST_F(UiTest, VerticalLayoutStacksChildrenAndFitsWrappedText) {
    GameObject* col = canvasObj->CreateChild("Terms");
    // Anchor and pivot are both at the top edge, so the column grows downwards as its height is
    // fitted.
    col->setRect({0.5f, 1}, {0, 0}, {600, 10}, {0.5f, 1});
    auto* v = col->AddComponent<VerticalLayoutGroup>();
    v->spacing = 10;
    v->padding = {20, 20, 30, 30};
    col->AddComponent<ContentSizeFitter>();
    GameObject* title = col->CreateChild("Title");
    // The title has no text and no fitter, so its height of 80 goes into the sums below unchanged;
    // the body's height comes from its wrapped text.
    title->setRect({0.5f, 0.5f}, {0, 0}, {100, 80});
    GameObject* body = col->CreateChild("Body");
    body->setRect({0.5f, 0.5f}, {0, 0}, {100, 10});
    auto* text = body->AddComponent<Text>();
    text->setFontSize(30);
    text->setText(QString("Long terms text that has to wrap. ").repeated(20));
    body->AddComponent<ContentSizeFitter>();
    frame();

    EXPECT_NEAR(body->localRect().width(), 560, 0.01);  // the column's width less its padding
    const double bodyH = body->localRect().height();
    EXPECT_GT(bodyH, 3 * 30);  // several lines
    // The preferred height depends on the wrap width, so this holds only if the text was measured
    // at the final 560 and not at the initial 100.
    EXPECT_NEAR(bodyH, text->preferredSize().height(), 0.01);
    EXPECT_NEAR(col->localRect().height(), 30 + 80 + 10 + bodyH + 30, 0.01);
    // The body starts below the title and the spacing.
    const QRectF cr = col->localRect();
    const QPointF top = body->item()->mapToItem(col->item(), QPointF(0, body->localRect().bottom()));
    EXPECT_NEAR(cr.bottom() - top.y(), 30 + 80 + 10, 0.01);
}

}  // namespace
