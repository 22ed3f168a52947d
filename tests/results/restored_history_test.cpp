// A restored home (the task's folder on a new inode, its score index out of step): the results
// screen waits, hidden, while the folder is listed on a worker, then shows exactly what it
// shows over an index in step.
#include <QDir>
#include <QElapsedTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "results_fixture.h"

using namespace results_test;
using testing_support::MoveToNewInode;

TEST(RestoredHistory, TheResultsScreenComparesAsOverAnIndexInStepWithoutReadingTheFolderInItsFirstFrame) {
    ResultsScene s;
    const QString first = s.storage().SaveAdHocGame(*SpotterCorrect(20, 500));
    // A long history: more names than a frame lists.
    for (int k = 1; k <= 600; ++k)
        ASSERT_TRUE(QFile::copy(first, s.storage().baseCRT + "/_adhoc_" + QString::number(1000 + k) + ".veska"));
    for (int latency : {480, 470}) s.storeFreePlay(*SpotterCorrect(24, latency));
    auto played = SpotterCorrect(30, 300);
    s.storeFreePlay(*played);
    played->SetGamificationScores();
    ASSERT_TRUE(s.storage().IndexResults(s.storage().baseCRT));
    const std::optional<HistoryComparison> inStep = Gamification::Compare(*played, s.storage(), false, true);
    ASSERT_TRUE(inStep);
    ASSERT_EQ(inStep->MetricsToShow(), QStringList({"NewBestSingleResponseTime", "NewBestCorrectAnswers", "NewBestStreak"}));
    s.storage().SaveScoreIndex();

    MoveToNewInode(s.storage().baseCRT);
    MasterStorage::NewInstance();
    const int read = s.storage().RecordsSummarised();
    s.app->freePlay = true;
    s.app->lastFreeplayGame = Games::CRT;
    s.app->lastFreePlayRecord = played;
    s.app->lastFreePlaySaved = true;
    s.open();
    // Its first frame leaves the folder to a worker and compares nothing yet.
    ASSERT_NE(s.screen(), nullptr);
    EXPECT_FALSE(s.screen()->historyRead());
    EXPECT_FALSE(s.curtain()->shown());
    EXPECT_TRUE(s.storage().ScoreIndexBusy());
    EXPECT_TRUE(s.names().isEmpty());

    QElapsedTimer clock;
    clock.start();
    while (!s.screen()->historyRead()) {
        ASSERT_FALSE(s.curtain()->shown());
        s.frame();
        ASSERT_LT(clock.elapsed(), 60'000);
    }
    EXPECT_EQ(s.names(), inStep->MetricsToShow());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.screen()->comparisons[size_t(k)], inStep->values[size_t(k)]) << k;
    // The kept summaries served: not one record read again.
    EXPECT_EQ(s.storage().RecordsSummarised(), read);
    s.untilShown();
}
