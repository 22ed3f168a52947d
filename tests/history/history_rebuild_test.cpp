// A history whose score index is gone is taken in again without a long frame: a long folder
// is listed on a worker while the screen waits, and every folder taken in is kept in the index
// at once, so what the menu read ahead is not read again at the next start.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "history/history_fixture.h"
#include "results/graph_area.h"

using namespace history_test;

TEST(ScoreHistoryRebuild, HistoryOpenedWhileALongFolderIsListedWaitsThenShowsEveryGame) {
    HistoryFixture f;
    f.storeSessions(2);
    f.storeSpotterGames(1, 2);
    // A long free-play history: copies of the one game, in the order written.
    const QString first = f.storage().baseCRT + "/" + QDir(f.storage().baseCRT).entryList({"_adhoc_*.veska"}).value(0);
    constexpr int kCopies = 1200;
    for (int k = 1; k <= kCopies; ++k) {
        const QString path = f.storage().baseCRT + "/_adhoc_" + QString::number(100 + k) + ".veska";
        ASSERT_TRUE(QFile::copy(first, path));
        StampWritten(path, 2 + k);
    }
    ASSERT_GT(QFileInfo(f.storage().baseCRT).size(), 16 * 1024);  // long enough to go to the worker
    QFile::remove(f.storage().baseFolder + "/score.index");
    veska::MasterStorage::NewInstance();
    veska::ScoreHistory::Shared().Clear();
    f.load();
    veska::MenuManager::ShowScreen("HistoryScreen");
    f.frame();
    auto* view = f.find("HistoryScreen/Tabs/SessionTab/Area/GraphFrame/GraphImage")->GetComponent<veska::GraphImageView>();
    ASSERT_TRUE(f.history()->loading());
    EXPECT_TRUE(view->waiting());
    EXPECT_TRUE(f.storage().ScoreIndexBusy());
    QElapsedTimer clock;
    clock.start();
    while (f.history()->loading()) {
        ASSERT_LT(clock.elapsed(), 60'000);
        f.frame();
    }
    f.wait(0.5);
    EXPECT_FALSE(view->waiting());
    const veska::ScoreHistory& h = veska::ScoreHistory::Shared();
    EXPECT_EQ(h.GameCount(veska::Games::CRT, veska::RetrievalId::Adhoc), kCopies + 1);
    EXPECT_EQ(h.GameCount(veska::Games::CRT, veska::RetrievalId::Both), kCopies + 3);
    const auto sessions = f.storage().GetSessions(0, 2);
    const auto model = h.Sessions(0, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(model[size_t(i)].crt, sessions[size_t(i)]->CRT()->CalculatedScore());

    // What was read is kept: the next start reads no record.
    f.storage().FinishScoreIndexWrite();
    veska::MasterStorage::NewInstance();
    const int read = f.storage().RecordsSummarised();
    EXPECT_EQ(int(f.storage().GetGameSummaries<veska::CRTStorage>(veska::RetrievalId::Both).size()), kCopies + 3);
    EXPECT_EQ(f.storage().RecordsSummarised(), read);
}

TEST(ScoreHistoryRebuild, AFolderReadAheadIsKeptInTheIndexBeforeTheWholeHistoryIsRead) {
    HistoryFixture f;
    f.storeSessions(3);
    QFile::remove(f.storage().baseFolder + "/score.index");
    veska::MasterStorage& m = veska::MasterStorage::NewInstance();
    veska::ScoreHistory h;
    // No time to spare: a record a call, as in the menu's idle frames. The app is left once
    // Spotter's folder is in, the rest of the history still to be read.
    int calls = 0;
    while (!m.IndexOf(m.baseCRT).complete()) {
        ASSERT_FALSE(h.Refresh(m, 0));
        ASSERT_LT(++calls, 50);
    }
    ASSERT_FALSE(m.IndexOf(m.baseSessions).complete());
    m.FinishScoreIndexWrite();
    veska::MasterStorage& next = veska::MasterStorage::NewInstance();
    const int read = next.RecordsSummarised();
    ASSERT_TRUE(next.IndexResults(next.baseCRT));
    EXPECT_EQ(next.RecordsSummarised(), read);
    EXPECT_EQ(next.IndexOf(next.baseCRT).files.size(), 3u);
}
