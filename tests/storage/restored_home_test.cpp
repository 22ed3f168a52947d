// A restored or copied home: every folder has a new inode, so the score index is out of step
// with all of them although their files are the same. Counting, saving and listing must still
// give what an in-step index gives, with the long folders listed on a worker.
#include <QDir>
#include <QElapsedTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/atomic_file.h"
#include "storage_fixture.h"

using namespace storage_test;
using testing_support::MoveToNewInode;
using testing_support::WriteFile;

namespace {

void WaitForListing(const MasterStorage& s, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    while (s.ListingUnderWay(folder)) ASSERT_LT(clock.elapsed(), 60'000);
}

}  // namespace

class RestoredHomeTest : public StorageTest {
protected:
    // A long Spotter folder (more names than a frame lists): 3 sessions, a few free-play games
    // and copies of the first one, one unreadable file among them; the index in step and kept.
    void SetUp() override {
        StorageTest::SetUp();
        for (int i = 0; i < 3; ++i) CompleteSession(Crt(5 + i));
        const QString first = ms().SaveAdHocGame(*Crt(4, 310));
        for (int k = 1; k <= 600; ++k)
            ASSERT_TRUE(QFile::copy(first, ms().baseCRT + "/_adhoc_" + QString::number(1000 + k) + ".veska"));
        WriteFile(ms().baseCRT + "/_adhoc_2000.veska", "not a record");
        for (int i = 1; i <= 3; ++i) ms().SaveAdHocGame(*Crt(10 + i, 280 - i));
        ASSERT_GT(QFileInfo(ms().baseCRT).size(), 16 * 1024);
        ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
        ms().SaveScoreIndex();
    }
};

TEST_F(RestoredHomeTest, CountsAndListingsAreThoseOfTheInStepIndex) {
    struct Counts {
        int session, adhoc, both;
        bool anySession, anyAdhoc;
        QStringList files;
        bool operator==(const Counts&) const = default;
    };
    const auto counts = [&] {
        Counts c{ms().GetGameDataCount<CRTStorage>(RetrievalId::Session),
                 ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc),
                 ms().GetGameDataCount<CRTStorage>(RetrievalId::Both),
                 ms().HasGameData<CRTStorage>(RetrievalId::Session),
                 ms().HasGameData<CRTStorage>(RetrievalId::Adhoc),
                 {}};
        for (const auto& g : ms().GetGameData<CRTStorage>(c.both - 2, 2, RetrievalId::Both))
            c.files << QString::number(g->CalculatedScore());
        return c;
    };
    const Counts inStep = counts();
    EXPECT_EQ(inStep.session, 3);
    EXPECT_EQ(inStep.adhoc, 604);  // the unreadable file is not counted
    EXPECT_TRUE(inStep.anySession && inStep.anyAdhoc);

    MoveToNewInode(ms().baseCRT);
    MasterStorage::NewInstance();
    const int read = ms().RecordsSummarised();
    EXPECT_EQ(counts(), inStep);
    // Once it is known unreadable, the names-only count still leaves it out.
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    MoveToNewInode(ms().baseCRT);
    EXPECT_EQ(counts(), inStep);
    // Kept summaries are matched by name, time and size: no record is read again.
    EXPECT_EQ(ms().RecordsSummarised(), read);
}

TEST_F(RestoredHomeTest, ASaveUsesTheWorkersListingOnlyWhileTheFolderIsAsListed) {
    for (bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile);
        MoveToNewInode(ms().baseCRT);
        MasterStorage::NewInstance();
        // A task's instructions ask: the folder goes to a worker.
        ASSERT_TRUE(ms().HasGameData<CRTStorage>(RetrievalId::Both));
        WaitForListing(ms(), ms().baseCRT);
        const int before = ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc);
        if (changedMeanwhile) {
            // Another copy of a result lands after the listing: the save and the index must see it.
            ASSERT_TRUE(QFile::copy(ms().baseCRT + "/_adhoc_1001.veska", ms().baseCRT + "/_adhoc_9000.veska"));
        }
        const QString path = ms().SaveAdHocGame(*Crt(20, 250));
        ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
        EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), before + (changedMeanwhile ? 2 : 1));
        const auto& listing = ms().Listing(ms().baseCRT);
        ASSERT_FALSE(listing.empty());
        EXPECT_EQ(listing.back().path, path);  // stamped the newest
        EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.back().score, Crt(20, 250)->CalculatedScore());
    }
}

TEST_F(RestoredHomeTest, AListingUnderWayIsLetGoWhenTheStorageGoesOrItsFolderIsDeleted) {
    MoveToNewInode(ms().baseCRT);
    MasterStorage::NewInstance();
    // A reader with a deadline: the folder is listed on a worker, and nothing is read in the call.
    EXPECT_FALSE(ms().IndexResults(ms().baseCRT, MasterStorage::NowNs() + 1'000'000'000));
    EXPECT_TRUE(ms().ScoreIndexBusy());
    // A new storage for the same user starts again and ends in step.
    MasterStorage::NewInstance();
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Both), 607);

    // Deleted while a worker lists it: nothing of the old folder comes back.
    MoveToNewInode(ms().baseCRT);
    MasterStorage::NewInstance();
    EXPECT_FALSE(ms().IndexResults(ms().baseCRT, MasterStorage::NowNs() + 1'000'000'000));
    ASSERT_TRUE(MasterStorage::DeleteUserFolder(1));
    EXPECT_FALSE(QFileInfo::exists(user()));
    MasterStorage::NewInstance();
    EXPECT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Both), 0);
    EXPECT_FALSE(ms().HasGameData<CRTStorage>(RetrievalId::Both));
}
