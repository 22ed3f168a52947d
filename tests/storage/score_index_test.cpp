// The score index: a fresh start over an unchanged history reads no record, a save keeps the
// index in step without reading the folder again, and a damaged part of the index costs only
// that folder's records.
#include <QElapsedTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/log.h"
#include "storage/atomic_file.h"
#include "storage_fixture.h"

using namespace storage_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

std::vector<std::pair<QString, int>> Scores(const MasterStorage& s, const QString& folder) {
    std::vector<std::pair<QString, int>> out;
    for (const GameSummary& g : s.IndexOf(folder).files) out.emplace_back(g.name, g.unreadable ? -1 : g.score);
    return out;
}

}  // namespace

TEST_F(StorageTest, TheScoreIndexIsReadInsteadOfTheRecordsWhileTheFoldersAreUnchanged) {
    for (int i = 0; i < 3; ++i) CompleteSession(Crt(5 + i));
    for (int i = 1; i <= 4; ++i) ms().SaveAdHocGame(*Crt(i * 4, 300 + 10 * i));
    const QString folders[] = {ms().baseSessions, ms().baseCRT, ms().baseDSST};
    for (const QString& f : folders) ASSERT_TRUE(ms().IndexResults(f));
    ms().SaveScoreIndex();
    const auto crt = Scores(ms(), ms().baseCRT);
    ASSERT_EQ(crt.size(), 7u);
    const QString index = user() + "/score.index";
    ASSERT_TRUE(QFileInfo::exists(index));

    // A fresh start: every folder as it was, and not one record read.
    MasterStorage::NewInstance();
    int read = ms().RecordsSummarised();
    for (const QString& f : folders) ASSERT_TRUE(ms().IndexResults(f));
    EXPECT_EQ(ms().RecordsSummarised(), read);
    EXPECT_EQ(Scores(ms(), ms().baseCRT), crt);
    EXPECT_EQ(ms().IndexOf(ms().baseSessions).files.size(), 3u);
    EXPECT_TRUE(ms().IndexOf(ms().baseSessions).files.back().hasSessionId);

    // A save keeps it in step: only the new result is read, and the next start reads nothing.
    ms().SaveAdHocGame(*Crt(30, 250));
    EXPECT_EQ(ms().RecordsSummarised(), read + 1);
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().RecordsSummarised(), read + 1);
    EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.back().score, Crt(30, 250)->CalculatedScore());
    MasterStorage::NewInstance();
    read = ms().RecordsSummarised();
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().RecordsSummarised(), read);
    EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.size(), 8u);

    // One folder's part damaged: that folder is read again from its records, the others not.
    QByteArray bytes = ReadFile(index);
    const QByteArray marker = QStringLiteral("_adhoc_4.veska").toUtf8();
    const qsizetype at = bytes.lastIndexOf(marker);
    ASSERT_GT(at, 0);
    bytes[at + 3] = 'X';
    WriteFile(index, bytes);
    MasterStorage::NewInstance();
    read = ms().RecordsSummarised();
    ASSERT_TRUE(ms().IndexResults(ms().baseSessions));
    EXPECT_EQ(ms().RecordsSummarised(), read);
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().RecordsSummarised(), read + 8);
    EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.back().score, Crt(30, 250)->CalculatedScore());

    // A result added behind the app's back (the folder changes): listed again, only it is read.
    ms().SaveScoreIndex();
    MasterStorage::NewInstance();
    WriteFile(user() + "/CRT/_adhoc_50.veska", Crt(2, 900)->FileBytes());
    read = ms().RecordsSummarised();
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().RecordsSummarised(), read + 1);
    EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.back().name, "_adhoc_50.veska");
}

TEST_F(StorageTest, ReadingTheIndexWithADeadlineGetsOnEveryCallAndEndsWithTheWholeFolder) {
    for (int i = 1; i <= 6; ++i) ms().SaveAdHocGame(*Crt(i, 300 + i));
    MasterStorage::NewInstance();
    QFile::remove(user() + "/score.index");
    MasterStorage::NewInstance();
    int calls = 0;
    // A deadline already passed: one record per call, never none.
    while (!ms().IndexResults(ms().baseCRT, 0)) ASSERT_LT(++calls, 10);
    EXPECT_EQ(calls, 5);
    std::vector<int> scores;
    for (const GameSummary& g : ms().IndexOf(ms().baseCRT).files) scores.push_back(g.score);
    std::vector<int> expected;
    for (int i = 1; i <= 6; ++i) expected.push_back(Crt(i, 300 + i)->CalculatedScore());
    EXPECT_EQ(scores, expected);
}

TEST(ScoreIndexSection, DecodedASliceAtATimeItIsTheWholeFolderAndADamagedOneGivesNothing) {
    IndexedFolder folder;
    folder.kind = 1;
    folder.folderNs = 42;
    folder.inode = 7;
    for (int i = 0; i < 1000; ++i) {
        GameSummary g;
        g.name = "_adhoc_" + QString::number(i) + ".veska";
        g.writtenNs = 1000 + i;
        g.score = i * 3;
        g.v = {i, -i, 2 * i, 5};
        g.hasSessionId = i % 7 == 0;
        if (g.hasSessionId) g.sessionId = QString::number(i / 7);
        g.unreadable = i == 500;
        folder.files.push_back(g);
    }
    const QByteArray bytes = EncodeScoreIndex({{"CRT", &folder}});
    const std::map<QString, IndexSection> sections = ScoreIndexSections(bytes);
    ASSERT_EQ(sections.count("CRT"), 1u);
    const IndexSection& s = sections.at("CRT");

    // A deadline already passed: every step gets on by a slice, and the end is the whole folder.
    IndexSectionDecoder d(bytes, s);
    int steps = 0;
    while (d.Step(0) == IndexSectionDecoder::State::Working) ASSERT_LT(++steps, 100);
    EXPECT_GT(steps, 2);
    ASSERT_EQ(d.state(), IndexSectionDecoder::State::Done);
    const IndexedFolder got = d.Take();
    EXPECT_EQ(got.folderNs, 42);
    EXPECT_EQ(got.inode, 7u);
    ASSERT_EQ(got.files.size(), folder.files.size());
    for (size_t i = 0; i < got.files.size(); ++i) {
        const GameSummary &a = got.files[i], &b = folder.files[i];
        ASSERT_TRUE(a.name == b.name && a.writtenNs == b.writtenNs && a.score == b.score && a.v == b.v &&
                    a.sessionId == b.sessionId && a.hasSessionId == b.hasSessionId && a.unreadable == b.unreadable)
            << i;
    }

    // One byte changed near the end of the folder's part: none of it is taken, in slices or whole.
    QByteArray damaged = bytes;
    damaged[s.offset + s.size - 3] = char(damaged[s.offset + s.size - 3] ^ 0x20);
    IndexSectionDecoder bad(damaged, s);
    while (bad.Step(0) == IndexSectionDecoder::State::Working) {
    }
    EXPECT_EQ(bad.state(), IndexSectionDecoder::State::Damaged);
    EXPECT_TRUE(bad.Take().files.empty());
    IndexedFolder whole;
    EXPECT_FALSE(DecodeScoreIndexSection(damaged, s, whole));
}

TEST_F(StorageTest, TheSummaryCachesOfOlderVersionsAreRemovedAtStart) {
    ms().SaveAdHocGame(*Crt(3, 300));
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    ms().SaveScoreIndex();
    // Left by an older version, in an indexed folder and in one without results.
    for (const QString& folder : {ms().baseCRT, ms().baseTMT}) WriteFile(folder + "/summary.cache", "old");
    MasterStorage::NewInstance();
    EXPECT_FALSE(QFileInfo::exists(ms().baseCRT + "/summary.cache"));
    EXPECT_FALSE(QFileInfo::exists(ms().baseTMT + "/summary.cache"));
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().IndexOf(ms().baseCRT).files.size(), 1u);
}

// After a save the index is written by a worker. Whenever the app dies (before the result's
// rename, between it and the index's, during the index's own write) the next start shows what
// is stored, and a failed index write is a warning that loses nothing.
TEST_F(StorageTest, TheIndexOfASaveIsWrittenOffTheFrameAndAStartAfterACrashShowsWhatIsStored) {
    for (int i = 1; i <= 3; ++i) ms().SaveAdHocGame(*Crt(i, 300 + i));
    // The folder's stamp as the index keeps it, well before the next save's.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ms().baseCRT).constData(), old, 0), 0);
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    ms().SaveScoreIndex();
    const QString index = user() + "/score.index";
    const QByteArray before = ReadFile(index);
    ASSERT_FALSE(before.isEmpty());

    ms().SaveAdHocGame(*Crt(9, 250));
    ms().FinishScoreIndexWrite();
    EXPECT_FALSE(ms().ScoreIndexBusy());
    EXPECT_NE(ReadFile(index), before);
    const auto saved = Scores(ms(), ms().baseCRT);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back().second, Crt(9, 250)->CalculatedScore());
    MasterStorage::NewInstance();
    int read = ms().RecordsSummarised();
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(ms().RecordsSummarised(), read);  // all of it from the new index
    EXPECT_EQ(Scores(ms(), ms().baseCRT), saved);

    // Killed after the result was stored, before the index was (the old one is still there), or
    // half-way through the index's write (its temporary file beside it).
    for (bool midWrite : {false, true}) {
        SCOPED_TRACE(midWrite);
        WriteFile(index, before);
        if (midWrite) WriteFile(index + ".Ab12Cd", before.left(100));
        MasterStorage::NewInstance();
        EXPECT_FALSE(QFileInfo::exists(index + ".Ab12Cd"));
        read = ms().RecordsSummarised();
        ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
        EXPECT_EQ(Scores(ms(), ms().baseCRT), saved);
        EXPECT_EQ(ms().RecordsSummarised(), read + 1);  // the stale folder listed again, its new file read
    }

    // A disk that fails under the index: the result is stored and shown, the index is not.
    engine::LogCapture log;
    file_faults::SetHook([](file_faults::Step step, const QString& path) {
        if (step == file_faults::Step::Write && path.contains("score.index"))
            throw engine::FileError("no space left", ENOSPC, path);
    });
    const QByteArray kept = ReadFile(index);
    ms().SaveAdHocGame(*Crt(11, 240));
    ms().FinishScoreIndexWrite();
    file_faults::SetHook(nullptr);
    EXPECT_TRUE(log.anyContains("The score index of " + ms().baseFolder + " was not kept"));
    EXPECT_EQ(ReadFile(index), kept);
    EXPECT_EQ(Scores(ms(), ms().baseCRT).size(), 5u);
    MasterStorage::NewInstance();
    ASSERT_TRUE(ms().IndexResults(ms().baseCRT));
    EXPECT_EQ(Scores(ms(), ms().baseCRT).back().second, Crt(11, 240)->CalculatedScore());
}

// A save's write takes the folders it did not change from the index file on disk; when that
// file is not the one this storage wrote (deleted, or written by someone else), the whole index
// is written again from memory.
TEST_F(StorageTest, AnIndexWriteTakesUnchangedFoldersFromTheFileAndFallsBackOnMemory) {
    for (int i = 0; i < 2; ++i) CompleteSession(Crt(4 + i));
    ms().SaveAdHocGame(*Crt(2, 350));
    const QString folders[] = {ms().baseSessions, ms().baseCRT, ms().baseNBack, ms().baseDSST, ms().baseTMT, ms().baseQuestionaire};
    for (const QString& f : folders) ASSERT_TRUE(ms().IndexResults(f));
    ms().SaveScoreIndex();
    const QString index = user() + "/score.index";
    for (bool fileGone : {false, true}) {
        SCOPED_TRACE(fileGone);
        MasterStorage::NewInstance();
        ASSERT_TRUE(ms().PrepareScoreIndex(-1));
        for (const QString& f : folders) ASSERT_TRUE(ms().IndexResults(f));
        std::map<QString, std::vector<std::pair<QString, int>>> expected;
        if (fileGone) QFile::remove(index);
        ms().SaveAdHocGame(*Crt(fileGone ? 9 : 7, 280));
        ms().FinishScoreIndexWrite();
        for (const QString& f : folders) expected[f] = Scores(ms(), f);
        EXPECT_EQ(expected[ms().baseCRT].size(), fileGone ? 5u : 4u);

        MasterStorage::NewInstance();
        const int read = ms().RecordsSummarised();
        for (const QString& f : folders) {
            ASSERT_TRUE(ms().IndexResults(f));
            EXPECT_EQ(Scores(ms(), f), expected[f]) << f.toStdString();
        }
        EXPECT_EQ(ms().RecordsSummarised(), read);
    }
}

// A long results folder is looked through for what a crash left on a worker; it goes once the
// worker is done.
TEST_F(StorageTest, ALongFolderIsCleanedOfCrashLeftoversOffTheFrame) {
    const QString first = ms().SaveAdHocGame(*Crt(3, 300));
    for (int k = 1; k <= 1200; ++k) ASSERT_TRUE(QFile::copy(first, ms().baseCRT + "/_adhoc_" + QString::number(k) + ".veska"));
    ASSERT_GT(QFileInfo(ms().baseCRT).size(), 16 * 1024);
    const QString leftover = ms().baseCRT + "/_adhoc_1201.veska.Ab12Cd";
    WriteFile(leftover, "cut short");
    engine::LogCapture log;
    MasterStorage::NewInstance();
    QElapsedTimer clock;
    clock.start();
    while (ms().ScoreIndexBusy()) ASSERT_LT(clock.elapsed(), 60'000);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(log.contains("Removed " + leftover + ", left by an interrupted save"));
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), 1201);
}
