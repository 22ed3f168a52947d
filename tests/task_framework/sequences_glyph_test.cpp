// Symbol Check and Code Breaker glyph strips, and the Code Breaker key.
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "task_framework/sequences/dss_sequence.h"
#include "task_framework/sequences/sequence_seeds.h"
#include "task_framework/sequences/tbt_sequence.h"

using veska::DSSSequence;
using veska::TBTSequence;

namespace {
QString glyphs(veska::GlyphSequence& s, int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += s.GetIndex(i);
    return out;
}
bool isPermutationOf123456(const QStringList& l) {
    QStringList sorted = l;
    std::sort(sorted.begin(), sorted.end());
    return sorted == QStringList{"1", "2", "3", "4", "5", "6"};
}
}  // namespace

TEST(TBTSequence, GrowsByChunksAndUsesOnlyItsFiveGlyphs) {
    TBTSequence s(42);
    EXPECT_EQ(s.GetPossibleSequenceGlyphs(), "12356");
    EXPECT_EQ(s.sequence().size(), 80);
    s.GetIndex(79);
    EXPECT_EQ(s.sequence().size(), 80);
    s.GetIndex(80);
    EXPECT_EQ(s.sequence().size(), 160);
    for (const QString& g : s.sequence()) ASSERT_TRUE(QString("12356").contains(g) && g.size() == 1) << g.toStdString();
    QSet<QString> seen(s.sequence().begin(), s.sequence().end());
    EXPECT_EQ(seen.size(), 5);
}

TEST(TBTSequence, KnownSeedsAndTheSeedLogLine) {
    // Python reference (see sequences_generator_test.cpp). Seeds above 2^31 reach the generator
    // as their signed 32-bit value.
    engine::LogCapture log;
    TBTSequence s(42);
    const QString first80 = glyphs(s, 80);
    EXPECT_EQ(first80, "51131253152232223163211563151653112361365211155125251153135521221513153331611151");
    EXPECT_TRUE(log.contains("Seed: 42, Sequence: " + first80));

    TBTSequence big(3000000000u);
    EXPECT_EQ(big.seed(), 3000000000u);
    EXPECT_EQ(glyphs(big, 20), "25526211616335222156");
    EXPECT_TRUE(log.anyContains("Seed: 3000000000, Sequence: 25526211616335222156"));
}

TEST(GlyphSequence, ReadingFarAheadStillGivesTheSameGlyphsAsReadingInOrder) {
    TBTSequence jump(7), walk(7);
    const QString at250 = jump.GetIndex(250);  // three chunks ahead
    EXPECT_EQ(jump.sequence().size(), 320);
    for (int i = 0; i <= 250; ++i) walk.GetIndex(i);
    EXPECT_EQ(at250, walk.GetIndex(250));
    EXPECT_EQ(jump.sequence(), walk.sequence());
    EXPECT_THROW(jump.GetIndex(-1), std::out_of_range);
}

TEST(DSSSequence, TheSameSeedRebuildsTheSameGame) {
    for (int seed = veska::CODE_BREAKER_MIN_SEED; seed <= veska::CODE_BREAKER_MAX_SEED; ++seed) {
        DSSSequence a(seed), b(seed);
        ASSERT_EQ(a.caption(), b.caption()) << seed;
        ASSERT_EQ(a.buttons(), b.buttons()) << seed;
        ASSERT_EQ(glyphs(a, 240), glyphs(b, 240)) << seed;
        ASSERT_TRUE(isPermutationOf123456(a.caption())) << seed;
        ASSERT_TRUE(isPermutationOf123456(a.buttons())) << seed;
        for (int k = 1; k <= 6; ++k) ASSERT_EQ(a.GetSymbolCode(QString::number(k)), a.caption().at(k - 1));
        const QString digits = glyphs(a, 80);
        ASSERT_TRUE(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= '1' && c <= '6'; }));
    }
}

TEST(DSSSequence, KnownGameVersions) {
    // Python reference (see sequences_generator_test.cpp): key, then buttons, then digits.
    struct Case {
        int seed;
        const char* caption;
        const char* buttons;
        const char* digits;
        const char* digits80to109;  // the second chunk, as recycled strips ask for it
    };
    const Case cases[] = {
        {1, "214653", "361425", "26542455611352525645516561442653355323423531616341121242665212363561321333314665",
         "116263211333421223521662646564"},
        {17, "463152", "461352", "22641416116633422536134316244362651553336644655362521646534124342514353531625643",
         "165254161263631346324211666663"},
        {39, "132654", "316425", "35232253634444362345662336113435314163626315533224521263351214636623136642546456",
         "456661422141241234552625455543"},
    };
    for (const Case& c : cases) {
        DSSSequence s(c.seed);
        EXPECT_EQ(s.seed(), c.seed);
        EXPECT_EQ(s.caption().join(""), c.caption) << c.seed;
        EXPECT_EQ(s.buttons().join(""), c.buttons) << c.seed;
        EXPECT_EQ(glyphs(s, 80), c.digits) << c.seed;
        QString second;
        for (int i = 80; i < 110; ++i) second += s.GetIndex(i);
        EXPECT_EQ(second, c.digits80to109) << c.seed;
    }
    DSSSequence s(1);
    EXPECT_EQ(s.GetSymbolCode("4"), "6");
    EXPECT_EQ(s.GetSymbolCode("7"), "");
    EXPECT_EQ(s.GetSymbolCode(""), "");
}

TEST(SequenceSeeds, CodeBreakerDrawsEveryOneOfTheThirtyNineVersionsAndNothingElse) {
    engine::Random::InitState(99);
    std::set<int> seen;
    for (int i = 0; i < 4000; ++i) {
        const int s = veska::NewCodeBreakerSeed();
        ASSERT_GE(s, 1);
        ASSERT_LE(s, 39);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 39u);
    const DSSSequence fresh;
    EXPECT_GE(fresh.seed(), 1);
    EXPECT_LE(fresh.seed(), 39);
}

TEST(SequenceSeeds, FreshSeedsDoNotRepeat) {
    std::set<std::uint32_t> seeds;
    for (int i = 0; i < 64; ++i) seeds.insert(veska::NewUnpredictableSeed());
    EXPECT_GT(seeds.size(), 60u);  // 64 draws of 32 bits: a repeat is a one-in-ten-million event
}
