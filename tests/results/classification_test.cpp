// The classification of each metric against the previous best and the average, and the number
// format of decimal values.
#include <gtest/gtest.h>

#include <QLocale>

#include "results/gamification.h"

using veska::Gamification;
using veska::GaugeClass;
using veska::GaugeMetric;
using veska::Standing;

namespace {

struct Case {
    int c, b, a;
    const char* expected;
};

// A rule's standing, under the name the screen gives a gauge of `metric` with it.
void check(Standing (*rule)(int, int, int), GaugeMetric metric, std::initializer_list<Case> cases, const char* what) {
    for (const Case& k : cases)
        EXPECT_EQ((GaugeClass{metric, rule(k.c, k.b, k.a)}.Name()), QString(k.expected))
            << what << " c=" << k.c << " b=" << k.b << " a=" << k.a;
}

}  // namespace

TEST(Classification, LowerIsBetterTimes) {
    check(&Gamification::ClassifyResponseTime, GaugeMetric::ResponseTime,
          {
              {300, 350, 400, "NewBestSingleResponseTime"},
              {350, 350, 400, "NewBestSingleResponseTime"},   // equal to the best is a best
              {380, 350, 380, "BeatAverageResponseTime"},     // equal to the average beats it
              {381, 350, 380, "CurrentResponseTime"},
              {0, 350, 400, "CurrentResponseTime"},           // no correct answer
              {-5, 350, 400, "CurrentResponseTime"},
              {0, 0, 0, "CurrentResponseTime"},
              {500, 2147483647, 600, "NewBestSingleResponseTime"},
          },
          "response time");
    check(&Gamification::ClassifyCompletionTime, GaugeMetric::TimeToComplete,
          {
              {20000, 25000, 30000, "NewBestTimeToComplete"},
              {25000, 25000, 30000, "NewBestTimeToComplete"},
              {30000, 25000, 30000, "BeatAverageTimeToComplete"},
              {30001, 25000, 30000, "CurrentTimeToComplete"},
              {0, 25000, 30000, "CurrentTimeToComplete"},
          },
          "completion time");
    // Errors have no zero test: none is the best there is.
    check(&Gamification::ClassifyErrors, GaugeMetric::Errors,
          {
              {0, 0, 1, "NewBestErrors"},
              {0, 0, 0, "NewBestErrors"},
              {2, 1, 2, "BeatAverageErrors"},
              {3, 1, 2, "CurrentErrors"},
              {1, 1, 5, "NewBestErrors"},
          },
          "errors");
}

TEST(Classification, HigherIsBetterCounts) {
    check(&Gamification::ClassifyCorrectAnswers, GaugeMetric::CorrectAnswers,
          {
              {31, 30, 20, "NewBestCorrectAnswers"},
              {30, 30, 20, "NewBestCorrectAnswers"},
              {20, 30, 20, "BeatAverageCorrectAnswers"},
              {19, 30, 20, "CurrentCorrectAnswers"},
              {0, 0, 0, "CurrentCorrectAnswers"},
              {0, 30, 0, "CurrentCorrectAnswers"},
          },
          "correct answers");
    // Symbol Check, Code Breaker and Trails: a streak of 0 is only ever the current value.
    check(&Gamification::ClassifyStreak, GaugeMetric::Streak,
          {
              {12, 10, 5, "NewBestStreak"},
              {10, 10, 5, "NewBestStreak"},
              {5, 10, 5, "BeatAverageStreak"},
              {4, 10, 5, "CurrentStreak"},
              {0, 0, 0, "CurrentStreak"},
              {0, 10, 0, "CurrentStreak"},
          },
          "streak");
    // Spotter: a streak of 0 against an average of 0 still beats the average, but is never a best.
    check(&Gamification::ClassifySpotterStreak, GaugeMetric::Streak,
          {
              {12, 10, 5, "NewBestStreak"},
              {10, 10, 5, "NewBestStreak"},
              {5, 10, 5, "BeatAverageStreak"},
              {4, 10, 5, "CurrentStreak"},
              {0, 0, 0, "BeatAverageStreak"},
              {0, 3, 0, "BeatAverageStreak"},
              {0, 3, 1, "CurrentStreak"},
          },
          "Spotter streak");
}

TEST(DoFormat, TwoDecimalsUnlessWhole) {
    const QLocale c = QLocale::c();
    EXPECT_EQ(Gamification::DoFormat(12.5f, c), "12.50");
    EXPECT_EQ(Gamification::DoFormat(12.0f, c), "12");
    EXPECT_EQ(Gamification::DoFormat(7.004f, c), "7");
    EXPECT_EQ(Gamification::DoFormat(23456 / 1000.0f, c), "23.46");
    EXPECT_EQ(Gamification::DoFormat(23000 / 1000.0f, c), "23");
    EXPECT_EQ(Gamification::DoFormat(0.0f, c), "0");
    EXPECT_EQ(Gamification::DoFormat(0.05f, c), "0.05");
    EXPECT_EQ(Gamification::DoFormat(1234.5f, c), "1234.50");  // no group separator
    // Whole in two decimals shows the whole number those decimals round to.
    EXPECT_EQ(Gamification::DoFormat(23.996f, c), "24");
    // The decimal separator follows the locale.
    EXPECT_EQ(Gamification::DoFormat(12.5f, QLocale(QLocale::German, QLocale::Germany)), "12,50");
    EXPECT_EQ(Gamification::DoFormat(12.0f, QLocale(QLocale::German, QLocale::Germany)), "12");
}
