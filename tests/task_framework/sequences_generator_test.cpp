// The seeded generator. The pinned values below were not taken from this code: they come from a
// separate Python script written straight from the generator's description (seeding, the four
// mixing rounds, the raw step), using Python's unbounded integers and emulating 32-bit signed
// words explicitly, and were cross-checked against the C++ output only afterwards.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "task_framework/sequences/seeded_random.h"

using veska::SeededRandom;

namespace {
std::vector<int> firstRaw(int seed, int n) {
    SeededRandom r(seed);
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(r.NextRaw());
    return v;
}
}  // namespace

TEST(SeededRandom, RawValuesOfKnownSeeds) {
    struct Case {
        int seed;
        std::vector<int> raw;
    };
    const Case cases[] = {
        {0, {1559595546, 1755192844, 1649316166, 1198642031, 442452829, 1200195957}},
        {1, {534011718, 237820880, 1002897798, 1657007234, 1412011072, 929393559}},
        {39, {216531900, 559744717, 61319931, 1895015772, 1748002307, 1376320670}},
        {123456789, {1091672793, 381850644, 1335622286, 865414785, 1968738143, 1473299219}},
        // Seeds above 161803398 make the first state word negative and the mixing rounds wrap
        // around 32 bits; with unbounded arithmetic this seed would repeat seed 0's stream.
        {INT_MAX, {1559595546, 1755192844, 1649316172, 1198642031, 442452829, 1200195955}},
    };
    for (const Case& c : cases) EXPECT_EQ(firstRaw(c.seed, 6), c.raw) << "seed " << c.seed;
}

TEST(SeededRandom, SignOfTheSeedDoesNotMatterAndTheMostNegativeCountsAsTheLargest) {
    EXPECT_EQ(firstRaw(-7, 200), firstRaw(7, 200));
    EXPECT_EQ(firstRaw(INT_MIN, 200), firstRaw(INT_MAX, 200));
    EXPECT_NE(firstRaw(1, 10), firstRaw(2, 10));
}

TEST(SeededRandom, DoubleAndRangeFollowTheRawValue) {
    SeededRandom raw(2024), dbl(2024), rng(2024);
    for (int i = 0; i < 5000; ++i) {
        const int v = raw.NextRaw();
        ASSERT_GE(v, 0);
        ASSERT_LT(v, SeededRandom::MBIG);
        const double d = dbl.NextDouble();
        ASSERT_EQ(d, double(v) / 2147483647.0);
        const int k = rng.Next(3, 9);
        ASSERT_EQ(k, 3 + int(d * 6));
        ASSERT_GE(k, 3);
        ASSERT_LT(k, 9);
    }
    // An empty range still draws, and gives its lower end.
    SeededRandom a(5), b(5);
    EXPECT_EQ(a.Next(4, 4), 4);
    b.NextRaw();
    EXPECT_EQ(a.NextRaw(), b.NextRaw());
}
