// The Trails tutorial pieces: the per-language letters on its pictures and the row of nodes.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tasks/trails/tmt_tutorial.h"

using veska::Distribute;
using veska::TMTTutorialSetup;

namespace {

// Each call makes a new object, and the returned component is good only while its runtime lives.
engine::Text* label(engine::World& w, const QString& text) {
    auto* t = w.Create("Label")->AddComponent<engine::Text>();
    t->setText(text);
    return t;
}

}  // namespace

TEST(TrailsTutorial, LettersFollowTheLanguageWhereItHasItsOwn) {
    struct Case {
        const char* language;
        QString a, i, one, nine;
    };
    // The a and i values are the first and ninth signs of each script, such as あ and け in
    // あいうえおかきくけ. Only the Arabic case changes the digits, to U+0661 and U+0669.
    const Case cases[] = {
        {"Korean", "가", "자", "1", "9"},
        {"Chinese", "壹", "玖", "1", "9"},
        {"Japanese", "あ", "け", "1", "9"},
        {"Arabic", QString(QChar(0x0623)), QString(QChar(0x0630)), QString(QChar(0x0661)), QString(QChar(0x0669))},
        {"English", "A", "I", "1", "9"},
        {"Hungarian", "A", "I", "1", "9"},
    };
    for (const Case& c : cases) {
        engine::Runtime rt;
        auto* setup = rt.world().Create("Tutorial")->AddComponent<TMTTutorialSetup>();
        // Two labels share this list to show that Apply writes to each entry, not just the first.
        setup->a = {label(rt.world(), "A"), label(rt.world(), "A")};
        setup->i = {label(rt.world(), "I")};
        setup->one = {label(rt.world(), "1")};
        setup->nine = {label(rt.world(), "9")};
        setup->Apply(c.language);
        for (engine::Text* t : setup->a) EXPECT_EQ(t->text(), c.a) << c.language;
        EXPECT_EQ(setup->i[0]->text(), c.i) << c.language;
        EXPECT_EQ(setup->one[0]->text(), c.one) << c.language;
        EXPECT_EQ(setup->nine[0]->text(), c.nine) << c.language;
    }
}

TEST(TrailsTutorial, DistributeSpreadsOnePiecePerCharacterAndKeepsThem) {
    engine::Runtime rt;
    auto* row = rt.world().Create("Row")->AddComponent<Distribute>();
    rt.loop().tick(1.0 / 60);
    auto pieces = row->pieces();
    ASSERT_EQ(pieces.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pieces[size_t(k)]->name(), QString("ABCDEF").mid(k, 1));
        EXPECT_EQ(pieces[size_t(k)]->GetComponentInChildren<engine::Text>(true)->text(), QString("ABCDEF").mid(k, 1));
        // Six pieces 1.03 apart span 5 * 1.03 = 5.15, so centring puts the first at -2.575 and the
        // last at 2.575.
        EXPECT_NEAR(pieces[size_t(k)]->localPosition().x(), -2.575f + 1.03f * float(k), 1e-5);
    }
    // Another row length is built once, not again on every frame.
    row->elements = "1234567";
    rt.loop().tick(1.0 / 60);
    pieces = row->pieces();
    ASSERT_EQ(pieces.size(), 7u);
    for (int f = 0; f < 3; ++f) rt.loop().tick(1.0 / 60);
    // The lists hold pointers, so a rebuild during these frames would show up as different
    // objects.
    EXPECT_EQ(row->pieces(), pieces);
    // Seven pieces end at the same 2.575 as six did: the span stays 5.15 and the step shrinks to
    // 5.15 / 6, about 0.858.
    EXPECT_NEAR(pieces.back()->localPosition().x(), 2.575f, 1e-5);
    // A single piece sits in the middle.
    row->elements = "X";
    rt.loop().tick(1.0 / 60);
    ASSERT_EQ(row->pieces().size(), 1u);
    EXPECT_FLOAT_EQ(row->pieces()[0]->localPosition().x(), 0.0f);
}
