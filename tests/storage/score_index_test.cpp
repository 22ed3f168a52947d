// The score index: a fresh start over an unchanged history reads no record, a save keeps the
// index in step without reading the folder again, and a damaged part of the index costs only
// that folder's records.
#include <gtest/gtest.h>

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
