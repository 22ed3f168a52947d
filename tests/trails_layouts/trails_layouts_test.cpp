// The shipped Trails layouts against the board rules, and the table chosen for a screen.
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "common/test_support.h"
#include "engine/core/application.h"
#include "tasks/trails/trails_layouts.h"

using veska::TMTLevel;
using veska::TMTLevels;
using veska::TrailsLayouts;
namespace tr = veska::trails;

namespace {

// Loaded once, on first use, and shared by the tests. A load error is reported in the test that
// triggers it; the default tables returned then keep the reference valid for the others.
const TrailsLayouts& Shipped() {
    static const TrailsLayouts layouts = [] {
        QString error;
        auto l = TrailsLayouts::Load(&error);
        if (!l) ADD_FAILURE() << error.toStdString();
        return l.value_or(TrailsLayouts{});
    }();
    return layouts;
}

double Dist(QVector2D a, QVector2D b) { return double((a - b).length()); }

// Projects p onto the line through a and b and clamps to the segment, so a point past an end is
// measured to that end. With a = (0, 0), b = (2, 0) and p = (5, 4), t is 10 / 4 = 2.5, clamped to
// 1, and the distance is 5. The ends must differ, because their squared distance is the divisor.
double DistToSegment(QVector2D p, QVector2D a, QVector2D b) {
    const QVector2D v = b - a;
    const double len2 = double(QVector2D::dotProduct(v, v));
    const double t = std::clamp(double(QVector2D::dotProduct(p - a, v)) / len2, 0.0, 1.0);
    return Dist(p, a + float(t) * v);
}

// The segments cross when each one has its ends on opposite sides of the other. For (0, 0)-(2, 2)
// and (0, 2)-(2, 0) the sides are -4, 4 and 4, -4, so both products are -16. Touching or collinear
// segments give a product of 0 and do not count as crossing.
bool Crosses(QVector2D a, QVector2D b, QVector2D c, QVector2D d) {
    auto side = [](QVector2D o, QVector2D p, QVector2D q) {
        return double(p.x() - o.x()) * (q.y() - o.y()) - double(p.y() - o.y()) * (q.x() - o.x());
    };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// Sums the straight legs between consecutive nodes, one fewer than there are nodes.
double PathLength(const TMTLevel& l) {
    double s = 0;
    for (int k = 1; k < tr::kNodeCount; ++k) s += Dist(l.positions[k - 1], l.positions[k]);
    return s;
}

// Rounding slack: the file holds hundredths, read into floats.
constexpr double kEps = 1e-4;

struct TableCase {
    const char* name;
    TrailsLayouts::Table table;
    std::vector<double> aspects;  // real screens that get this table
};

// GoogleTest finds this by argument-dependent lookup and prints the table's name for the parameter
// instead of its raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Runs each board rule once per table; the parameter picks the table and lists the aspects to
// check it on.
class EveryLevel : public ::testing::TestWithParam<TableCase> {
protected:
    const TMTLevels& levels() const { return Shipped().table(GetParam().table); }
};

// Checks each pair once. Since j is greater than i, only i can be the start node, so only the
// inner radius needs the choice.
TEST_P(EveryLevel, DiscsKeepAFingersRoomApartAndClearOfTheStartMarker) {
    for (int l = 0; l < tr::kLevelCount; ++l) {
        const auto& p = levels().levels[l].positions;
        for (int i = 0; i < tr::kNodeCount; ++i)
            for (int j = i + 1; j < tr::kNodeCount; ++j) {
                // Node 0 is the start node: the marker ring around it takes the place of its disc.
                const double inner = i == 0 ? tr::kStartMarkerRadius : tr::kDiscRadius;
                const double need = inner + tr::kDiscRadius + tr::kFingerGap;
                EXPECT_GE(Dist(p[i], p[j]) + kEps, need) << "level " << l + 1 << " nodes " << i << "," << j;
            }
    }
}

TEST_P(EveryLevel, StaysInsideTheViewWithMarginsOnEveryScreenOfItsRange) {
    for (double aspect : GetParam().aspects) {
        // A wrong table stops the test here, because the bounds below would then be measured for
        // the wrong layout.
        ASSERT_EQ(TrailsLayouts::TableForAspect(aspect), GetParam().table) << aspect;
        // The view is centred on the origin, so half extents are compared with absolute
        // coordinates. At 16:9 the half height 5 gives a half width of about 8.89.
        const double halfH = TrailsLayouts::ViewHalfHeightFor(aspect), halfW = halfH * aspect;
        for (int l = 0; l < tr::kLevelCount; ++l)
            for (int k = 0; k < tr::kNodeCount; ++k) {
                const QVector2D p = levels().levels[l].positions[k];
                const double ext = (k == 0 ? tr::kStartMarkerRadius : tr::kDiscRadius) + tr::kScreenMargin;
                EXPECT_LE(std::abs(p.x()) + ext, halfW + kEps) << "aspect " << aspect << " level " << l + 1 << " node " << k;
                EXPECT_LE(std::abs(p.y()) + ext, halfH + kEps) << "aspect " << aspect << " level " << l + 1 << " node " << k;
            }
    }
}

TEST_P(EveryLevel, PathLengthsWithinTenPercentOfTheMedianLevel) {
    std::vector<double> lengths;
    for (const TMTLevel& l : levels().levels) lengths.push_back(PathLength(l));
    // Sorting a copy leaves lengths in level order, so a failure names the right level.
    std::vector<double> sorted = lengths;
    std::sort(sorted.begin(), sorted.end());
    // The level count is even, so the median is the mean of the two middle values: for 40 levels,
    // sorted[19] and sorted[20].
    const double median = (sorted[tr::kLevelCount / 2 - 1] + sorted[tr::kLevelCount / 2]) / 2;
    for (int l = 0; l < tr::kLevelCount; ++l) {
        EXPECT_GE(lengths[l], 0.9 * median) << "level " << l + 1;
        EXPECT_LE(lengths[l], 1.1 * median) << "level " << l + 1;
    }
}

// Segment s joins nodes s - 1 and s. A node too close to it could be hit by a straight stroke
// between those two targets.
TEST_P(EveryLevel, NoNodeLiesOnTheWayBetweenTwoConsecutiveTargetsAndThePathNeverCrossesItself) {
    for (int l = 0; l < tr::kLevelCount; ++l) {
        const auto& p = levels().levels[l].positions;
        for (int s = 1; s < tr::kNodeCount; ++s) {
            for (int k = 0; k < tr::kNodeCount; ++k) {
                // The segment's own ends are at distance 0 and would fail the clearance.
                if (k == s || k == s - 1) continue;
                EXPECT_GE(DistToSegment(p[k], p[s - 1], p[s]) + kEps, tr::kDiscRadius + tr::kSegmentClearance)
                    << "level " << l + 1 << " node " << k << " by segment " << s - 1 << "-" << s;
            }
            // Stopping before s - 1 leaves out the neighbouring segment, which shares a node with
            // this one. Each remaining pair is checked once, the first being s = 3 with t = 1.
            for (int t = 1; t < s - 1; ++t)
                EXPECT_FALSE(Crosses(p[s - 1], p[s], p[t - 1], p[t]))
                    << "level " << l + 1 << " segments " << s - 1 << "-" << s << " and " << t - 1 << "-" << t;
        }
    }
}

// Only exact copies fail: levels that differ in one coordinate of one node pass.
TEST_P(EveryLevel, LevelsAreAllDifferent) {
    for (int a = 0; a < tr::kLevelCount; ++a)
        for (int b = a + 1; b < tr::kLevelCount; ++b)
            EXPECT_NE(levels().levels[a].positions, levels().levels[b].positions) << a + 1 << " and " << b + 1;
}

// The aspects sit on both sides of the switch, 1.59 for Standard and 1.5901 for Wide. The last
// argument makes the table name part of the test name, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Shipped, EveryLevel,
    ::testing::Values(TableCase{"levelStorage", TrailsLayouts::Table::Standard, {1.0, 1.25, 4.0 / 3.0, 1.5, 1.59}},
                      TableCase{"levelStorage16x9", TrailsLayouts::Table::Wide, {1.5901, 1.6, 16.0 / 9.0, 2.0, 19.5 / 9.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrailsLayouts, TableForAspect) {
    using T = TrailsLayouts::Table;
    struct Case {
        double aspect;
        T table;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 1272 x 800 is exactly 1.59, but the float quotient widened to double is about 1.59000003.
    // The limit therefore needs slack for that, yet not enough to take in 1.5901. Zero, negative,
    // NaN and infinite aspects fall back to Standard.
    for (const Case& c : {Case{4.0 / 3.0, T::Standard}, Case{1.5, T::Standard}, Case{1.59, T::Standard},
                          Case{1272.0 / 800.0, T::Standard}, Case{double(1272.0f / 800.0f), T::Standard},
                          Case{1.5901, T::Wide}, Case{1.6, T::Wide}, Case{1920.0 / 1200.0, T::Wide},
                          Case{16.0 / 9.0, T::Wide}, Case{2.2, T::Wide}, Case{1.0, T::Standard},
                          Case{0.0, T::Standard}, Case{-1.6, T::Standard}, Case{nan, T::Standard},
                          Case{inf, T::Standard}})
        EXPECT_EQ(TrailsLayouts::TableForAspect(c.aspect), c.table) << c.aspect;
}

// Level indices start at 0, so 39 is the last one accepted and kLevelCount the first one refused
// above the range.
TEST(TrailsLayouts, PositionsComeFromTheTableOfTheAspectAndRefuseLevelsOutOfRange) {
    const TrailsLayouts& s = Shipped();
    EXPECT_EQ(s.Positions(4.0 / 3.0, 0)->positions, s.levelStorage.levels[0].positions);
    EXPECT_EQ(s.Positions(1.6, 39)->positions, s.levelStorage16x9.levels[39].positions);
    // Shows that the tables hold different data, at least for this level.
    EXPECT_NE(s.levelStorage.levels[7].positions, s.levelStorage16x9.levels[7].positions);
    EXPECT_FALSE(s.Positions(1.6, -1));
    EXPECT_FALSE(s.Positions(1.6, tr::kLevelCount));
}

TEST(TrailsLayouts, CameraWidensOnlyOnScreensNarrowerThanTheTableWasLaidOutFor) {
    EXPECT_FLOAT_EQ(TrailsLayouts::ViewHalfHeightFor(4.0 / 3.0), 5.0f);
    EXPECT_FLOAT_EQ(TrailsLayouts::ViewHalfHeightFor(16.0 / 9.0), 5.0f);
    EXPECT_FLOAT_EQ(TrailsLayouts::ViewHalfHeightFor(1.6), 5.0f);
    // The half height grows to 5.333, which keeps the half width at 5.333 * 1.25 = 6.667, the same
    // as at 4:3. An aspect of 0 gives the plain 5 instead of a division by zero.
    EXPECT_FLOAT_EQ(TrailsLayouts::ViewHalfHeightFor(1.25), float(5.0 * (4.0 / 3.0) / 1.25));
    EXPECT_FLOAT_EQ(TrailsLayouts::ViewHalfHeightFor(0.0), 5.0f);
}

TEST(TrailsLayouts, MalformedDataIsRefusedWithAReason) {
    // Builds the JSON for one level by repeating a node: level(2) gives [[1.5, -2],[1.5, -2]].
    auto level = [](int nodes, const QByteArray& node = "[1.5, -2]") {
        QByteArray s = "[";
        for (int k = 0; k < nodes; ++k) s += (k ? "," : "") + node;
        return s + "]";
    };
    auto table = [&](int levels, const QByteArray& lv) {
        QByteArray s = "[";
        for (int l = 0; l < levels; ++l) s += (l ? "," : "") + lv;
        return s + "]";
    };
    auto doc = [](const QByteArray& a, const QByteArray& b) {
        return "{\"levelStorage\": " + a + ", \"levelStorage16x9\": " + b + "}";
    };
    // All nodes share one position, which breaks the board rules but parses: Parse checks the
    // shape of the data, not the layout.
    const QByteArray good = table(40, level(18));
    ASSERT_TRUE(TrailsLayouts::Parse(doc(good, good)));
    EXPECT_FLOAT_EQ(TrailsLayouts::Parse(doc(good, good))->levelStorage16x9.levels[39].positions[17].y(), -2.0f);

    struct Case {
        const char* what;
        QByteArray json;
        const char* reason;
    };
    // Each document has a single defect. The malformed tables alternate between the two keys, so
    // both are seen to be checked.
    const Case cases[] = {
        {"not JSON", "{\"levelStorage\": [", "not valid JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"missing table", "{\"levelStorage\": " + good + "}", "\"levelStorage16x9\" is missing"},
        {"39 levels", doc(good, table(39, level(18))), "has 39 levels"},
        {"17 nodes", doc(table(40, level(17)), good), "does not hold 18 positions"},
        {"three numbers", doc(good, table(40, level(18, "[1, 2, 3]"))), "not an [x, y] pair"},
        {"text for a number", doc(table(40, level(18, "[\"1\", 2]")), good), "not an [x, y] pair"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(TrailsLayouts::Parse(c.json, &error)) << c.what;
        // The message must start with the file name and contain the reason; the wording around it
        // is free.
        EXPECT_TRUE(error.startsWith("trails/layouts.json: ")) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << c.what << ": " << error.toStdString();
    }
}

TEST(TrailsLayouts, AMissingFileIsAnErrorNotAnEmptyBoard) {
    const QString shipped = engine::Application::assetsPath();
    QTemporaryDir empty;
    engine::Application::SetAssetsPath(empty.path());
    QString error;
    const auto layouts = TrailsLayouts::Load(&error);
    // The assets path is global, so it is put back right after the load; Shipped() and later tests
    // read from it.
    engine::Application::SetAssetsPath(shipped);
    EXPECT_FALSE(layouts);
    EXPECT_EQ(error, "trails/layouts.json: cannot be read");
}

}  // namespace
