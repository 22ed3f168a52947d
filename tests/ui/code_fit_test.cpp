// Patient codes fitted to the room a screen has: whole when they fit, else a middle ellipsis that
// keeps the distinctive end, and never two different codes alike.
#include <gtest/gtest.h>

#include <set>

#include "app/ui/code_fit.h"

namespace {

// One unit per character: widths read as character counts.
double Chars(const QString& s) { return double(s.size()); }

}  // namespace

TEST(CodeFit, KeepsTheDistinctiveEnd) {
    const struct {
        const char* code;
        double width;
        const char* shown;
    } cases[] = {
        {"P-0042", 10, "P-0042"},                       // fits
        {"STUDY-A-2026-0001", 14, "STUDY-A-…-0001"},    // the last part stays whole
        {"STUDY-A-2026-0001", 10, "STUD…-0001"},
        {"ABCDEFGHIJKLMNOP", 10, "ABCDE…MNOP"},         // no separator: the last four
        {"STUDY-A-2026-0001", 4, "…001"},               // too narrow for any start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString shown = veska::ui::FitCode(QString::fromUtf8(c.code), Chars, c.width);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_LE(Chars(shown), c.width);
    }
}

TEST(CodeFit, DifferentCodesNeverLookAlikeOnOneScreen) {
    // Codes that differ only in the middle would shorten alike; each keeps where it differs.
    const std::vector<QString> codes = {"SITE1-2026-A-0001", "SITE1-2027-A-0001", "SITE1-2028-A-0001", "SITE1-2026-A-0002",
                                        "SITE1-2026-A-0002"};
    const std::vector<QString> shown = veska::ui::FitCodes(codes, Chars, 12);
    ASSERT_EQ(shown.size(), codes.size());
    std::set<QString> distinct(shown.begin(), shown.begin() + 4);
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(shown[3], shown[4]);  // the same code twice is shown the same
    for (const QString& s : shown) EXPECT_LE(Chars(s), 12) << s.toStdString();
}
