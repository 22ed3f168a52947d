// The summaries the comparisons read are derived from the record files: they give the same
// answers as the records, and a missing, damaged or stale summary is made again from them.
#include <QDir>
#include <gtest/gtest.h>

#include "storage_fixture.h"

using namespace storage_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

struct Comparisons {
    int best, streak, quickest;
    float average;
    bool operator==(const Comparisons&) const = default;
};

Comparisons Compare(const MasterStorage& s) {
    return {CRTStorage::HighestNumberOfCorrectAnswers(s), CRTStorage::BestStreak(s),
            CRTStorage::QuickestCorrectResponseTime(s), CRTStorage::AverageCorrectAnswers(s, 12)};
}

// The same comparisons straight from the records.
Comparisons FromRecords(const MasterStorage& s) {
    auto games = s.GetAllGameData<CRTStorage>(RetrievalId::Both);
    Comparisons c{0, 0, INT_MAX, 0};
    std::int64_t sum = 12;
    for (size_t i = 0; i < games.size(); ++i) {
        sum += games[i]->StoredCorrectResponses;
        if (i + 1 == games.size()) continue;
        c.best = std::max(c.best, games[i]->StoredCorrectResponses);
        c.streak = std::max(c.streak, games[i]->StoredBestStreak);
        c.quickest = std::min(c.quickest, games[i]->StoredAverageLatencyForCorrecResponsesInMillisecs);
    }
    c.average = float(sum) / float(games.size() + 1);
    return c;
}

}  // namespace

TEST_F(StorageTest, SummariesAnswerLikeTheRecordsAndAreRebuiltWhenMissingDamagedOrStale) {
    CompleteSession(Crt(9, 380));
    for (int i = 1; i <= 5; ++i) ms().SaveAdHocGame(*Crt(i * 3, 300 + 20 * i));
    const QString cache = user() + "/score.index";
    EXPECT_EQ(Compare(ms()), FromRecords(ms()));
    ASSERT_TRUE(QFileInfo::exists(cache));
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Both), 6);  // the summary is not a result
    const QByteArray good = ReadFile(cache);

    // A fresh start reads the summary instead of the records, with the same answers.
    MasterStorage::NewInstance();
    EXPECT_EQ(Compare(ms()), FromRecords(ms()));
    EXPECT_EQ(ReadFile(cache), good);

    // Damaged (cut short, or not a summary at all): made again.
    for (const QByteArray& bad : {good.left(good.size() - 9), QByteArray("nonsense"), QByteArray()}) {
        WriteFile(cache, bad);
        MasterStorage::NewInstance();
        EXPECT_EQ(Compare(ms()), FromRecords(ms()));
        EXPECT_EQ(ReadFile(cache), good);
    }

    // Stale: a result replaced under the same name, one removed, one added behind its back.
    MasterStorage::NewInstance();
    Compare(ms());
    WriteFile(user() + "/CRT/_adhoc_3.veska", Crt(40, 250)->FileBytes());
    QFile::remove(user() + "/CRT/_adhoc_1.veska");
    WriteFile(user() + "/CRT/_adhoc_9.veska", Crt(2, 900)->FileBytes());
    const Comparisons now = Compare(ms());
    EXPECT_EQ(now, FromRecords(ms()));
    EXPECT_EQ(now.best, 40);

    // Summaries of sessions and free play apart, in listing order.
    const auto adhoc = ms().GetGameSummaries<CRTStorage>(RetrievalId::Adhoc);
    const auto sessions = ms().GetGameSummaries<CRTStorage>(RetrievalId::Session);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].name, "_session_0.veska");
    EXPECT_EQ(sessions[0].v[GameSummary::CRTCorrectResponses], 9);
    EXPECT_EQ(adhoc.size(), 5u);
    EXPECT_EQ(adhoc.back().name, "_adhoc_9.veska");
    EXPECT_EQ(adhoc.back().score, Crt(2, 900)->CalculatedScore());
}
