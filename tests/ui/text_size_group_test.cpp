// Texts that share one shown size (a row of tab captions): the size is the smallest at which every
// member fits, and it follows the members' texts, boxes and membership.
#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

class TextSizeGroupTest : public UiTest {
protected:
    // A caption as a tab shows it: best fit in a box of its own.
    Text* caption(const QString& s, bool bold, float width = 350) {
        GameObject* g = canvasObj->CreateChild(s);
        g->setRect({0.5f, 0.5f}, {0, 0}, {width, 84});
        auto* t = g->AddComponent<Text>();
        t->setFontSize(36);
        t->setBold(bold);
        t->setWrap(false);
        t->setBestFit(true, 14);
        t->setText(s);
        return t;
    }
    // The size the caption's own best fit picks, alone.
    float alone(const QString& s, bool bold, float width = 350) {
        Text* t = caption(s, bold, width);
        const float size = t->shownFontSize();
        Destroy(t->gameObject());
        return size;
    }
    void expectAllAt(const std::vector<Text*>& texts, float size) {
        for (Text* t : texts) {
            EXPECT_EQ(t->shownFontSize(), size) << t->text().toStdString();
            EXPECT_TRUE(t->fitsBox()) << t->text().toStdString();
        }
    }
};

}  // namespace

TEST_F(TextSizeGroupTest, MembersShowTheSmallestSizeAtWhichAllFitAndFollowTheirTexts) {
    const QString longCaption = QString::fromUtf8("Felhasználói adatok");
    const float longBold = alone(longCaption, true);
    ASSERT_LT(longBold, 36);  // it has to shrink, or there is nothing to share
    ASSERT_LT(longBold, alone(longCaption, false));
    ASSERT_EQ(alone("Hang", false), 36);

    auto group = TextSizeGroup::Create();
    std::vector<Text*> row;
    for (auto [s, bold] : {std::pair{longCaption, false}, {longCaption, true}, {QString("Hang"), false}, {QString("Hang"), true},
                           {QString::fromUtf8("Jelentés"), false}}) {
        row.push_back(caption(s, bold));
        group->Add(row.back());
    }
    frame();
    EXPECT_EQ(group->size(), longBold);
    expectAllAt(row, longBold);

    // Another language: shorter words grow back to the full size, longer ones shrink the row.
    row[0]->setText("User details");
    row[1]->setText("User details");
    EXPECT_EQ(group->size(), 36);
    expectAllAt(row, 36);
    const QString german = QString::fromUtf8("Benutzerangaben und Einstellungen");
    row[4]->setText(german);
    frame();
    const float germanSize = alone(german, false);
    ASSERT_LT(germanSize, 36);
    expectAllAt(row, germanSize);

    // A wider box and a member leaving let the others grow.
    row[4]->gameObject()->setSizeDelta(900, 84);
    frame();
    expectAllAt(row, 36);
    row[4]->gameObject()->setSizeDelta(350, 84);
    frame();
    expectAllAt(row, germanSize);
    group->Remove(row[4]);
    EXPECT_EQ(row[4]->sizeGroup(), nullptr);
    EXPECT_EQ(row[4]->shownFontSize(), germanSize);  // back on its own fit
    row.pop_back();
    expectAllAt(row, 36);
    Destroy(row[1]->gameObject());
    frame();
    EXPECT_EQ(group->members().size(), 3u);
}

// A change of language changes the font of every text at once: the group measures again then,
// though no member's own setter was called.
TEST_F(TextSizeGroupTest, AFontChangeForEveryTextResizesTheGroup) {
    auto group = TextSizeGroup::Create();
    Text* a = caption("Audio report", false, 230);
    Text* b = caption("Audio", true, 230);
    group->Add(a);
    group->Add(b);
    frame();
    ASSERT_EQ(group->size(), 36);

    const auto before = Text::familyFor;
    Text::familyFor = [](const QString&) { return QString("DejaVu Sans Mono"); };  // a far wider face
    Text::InvalidateAll();
    const float wide = b->shownFontSize();  // asked of the member whose words still fit
    EXPECT_LT(wide, 36);
    EXPECT_EQ(a->shownFontSize(), wide);
    EXPECT_TRUE(a->fitsBox());
    Text::familyFor = before;
    Text::InvalidateAll();
    EXPECT_EQ(b->shownFontSize(), 36);
}
