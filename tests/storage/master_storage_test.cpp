// Master storage: folder layout, file names, listing order, the pending session, free play.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "storage_fixture.h"

using namespace storage_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {
void SetWriteTime(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}
}  // namespace

TEST_F(StorageTest, SetupCreatesTheUserFolders) {
    for (const char* folder : {"", "/Sessions", "/CRT", "/TMT", "/DSST", "/NBACK", "/QUESTIONAIRE", "/Temp"})
        EXPECT_TRUE(QFileInfo(user() + folder).isDir()) << folder;
    EXPECT_EQ(ms().baseTemporarySession, user() + "/currentSession.veska");
    EXPECT_EQ(ms().baseUserdata, user() + "/userdata.veska");
    // No details saved yet: an empty record.
    EXPECT_FALSE(ms().userData.patientCode.has_value());
    EXPECT_EQ(ms().userData.age, 0);

    ms().userData.patientCode = QStringLiteral("P-17");
    ms().userData.age = 71;
    ms().SaveUserData();
    MasterStorage::NewInstance();
    EXPECT_EQ(ms().userData.patientCode, QStringLiteral("P-17"));
    EXPECT_EQ(ms().userData.age, 71);
}

TEST_F(StorageTest, FirstCompletedSessionAndItsResults) {
    auto session = CompleteSession();
    EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska"}));
    for (const char* folder : {"/CRT", "/TMT", "/DSST", "/NBACK", "/QUESTIONAIRE"})
        EXPECT_EQ(Files(folder), QStringList({"_session_0.veska"})) << folder;
    EXPECT_EQ(session->SessionFileId, QStringLiteral("0"));
    EXPECT_EQ(session->TimeCompleted, DateTime::FromQDateTime(FixedNow()));
    EXPECT_FALSE(ms().HasPendingSession());
    EXPECT_EQ(ms().ActiveSession(), nullptr);
    EXPECT_TRUE(Files("/Temp").isEmpty());

    // Read back: the session with its five results; the task records carry their summary.
    ASSERT_EQ(ms().GetTotalSessionsCount(), 1);
    auto loaded = ms().GetSessions(0, 1).at(0);
    EXPECT_EQ(loaded->stage, Games::TMT);
    EXPECT_FALSE(loaded->tmtSkipped);
    EXPECT_EQ(loaded->TimeStarted, DateTime::FromQDateTime(FixedNow()));
    ASSERT_TRUE(loaded->HasAllTaskRecords());
    EXPECT_EQ(loaded->CRT()->StoredCorrectResponses, 3);
    EXPECT_EQ(loaded->CRT()->StoredTimeouts, 1);
}

TEST_F(StorageTest, FreePlayNamesCountEveryResultOfTheFolder) {
    CompleteSession();
    CompleteSession();
    EXPECT_EQ(ms().SaveAdHocGame(*Crt(1)), user() + "/CRT/_adhoc_2.veska");
    EXPECT_EQ(ms().SaveAdHocGame(*Crt(1)), user() + "/CRT/_adhoc_3.veska");
    CompleteSession();
    EXPECT_EQ(Files("/CRT"), QStringList({"_adhoc_2.veska", "_adhoc_3.veska", "_session_0.veska",
                                          "_session_1.veska", "_session_2.veska"}));
    // A result file of another kind in the folder does not count.
    WriteFile(user() + "/CRT/notes.txt", "x");
    EXPECT_EQ(ms().SaveAdHocGame(*Crt(1)), user() + "/CRT/_adhoc_5.veska");

    const struct {
        RetrievalId id;
        int count;
    } table[] = {{RetrievalId::Session, 3}, {RetrievalId::Adhoc, 3}, {RetrievalId::Both, 6},
                 {static_cast<RetrievalId>(3), 0}};
    for (const auto& c : table) {
        EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(c.id), c.count) << int(c.id);
        EXPECT_EQ(int(ms().GetAllGameData<CRTStorage>(c.id).size()), c.count);
    }
    EXPECT_EQ(ms().GetGameDataCount<TMTStorage>(RetrievalId::Adhoc), 0);
    EXPECT_EQ(ms().GetGameDataCount<TMTStorage>(RetrievalId::Both), 3);
}

TEST_F(StorageTest, TwelveSessionsListInTheOrderTheyWereStored) {
    for (int i = 0; i < 12; ++i) CompleteSession(Crt(i));
    // " 9.veska" sorts after " 11.veska" by name; the order is the order of writing.
    auto newest = ms().GetSessions(ms().GetTotalSessionsCount() - 1, 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0]->SessionFileId, QStringLiteral("11"));
    EXPECT_EQ(newest[0]->CRT()->StoredCorrectResponses, 11);
    auto all = ms().GetSessions(0, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(all[i]->SessionFileId, QString::number(i));
    auto games = ms().GetGameData<CRTStorage>(9, 3, RetrievalId::Session);
    EXPECT_EQ(games[0]->StoredCorrectResponses, 9);
    EXPECT_EQ(games[2]->StoredCorrectResponses, 11);

    EXPECT_THROW(ms().GetSessions(11, 2), std::out_of_range);
    EXPECT_THROW(ms().GetSessions(-1, 1), std::out_of_range);
    EXPECT_THROW(ms().GetGameData<CRTStorage>(12, 1, RetrievalId::Both), std::out_of_range);
    EXPECT_TRUE(ms().GetGameData<CRTStorage>(12, 0, RetrievalId::Both).empty());
}

TEST_F(StorageTest, ListingFollowsWriteTimesAndBreaksTiesByNumber) {
    for (int i = 0; i < 3; ++i) ms().SaveAdHocGame(*Crt(i));
    // Written by hand, out of name order (as copied files might be).
    const QDateTime t0(QDate(2023, 1, 1), QTime(12, 0));
    SetWriteTime(user() + "/CRT/_adhoc_0.veska", t0.addSecs(20));
    SetWriteTime(user() + "/CRT/_adhoc_1.veska", t0);
    SetWriteTime(user() + "/CRT/_adhoc_2.veska", t0);
    std::vector<int> order;
    for (const auto& g : ms().GetAllGameData<CRTStorage>(RetrievalId::Adhoc)) order.push_back(g->StoredCorrectResponses);
    EXPECT_EQ(order, std::vector<int>({1, 2, 0}));
    // A new result is always listed last, even when the clock has not moved on.
    ms().SaveAdHocGame(*Crt(7));
    EXPECT_EQ(ms().GetGameData<CRTStorage>(3, 1, RetrievalId::Adhoc).at(0)->StoredCorrectResponses, 7);

    // Twelve sessions with one time stamp (a copied folder): the number decides, as a number.
    for (int i = 0; i < 12; ++i) CompleteSession(Crt(i));
    for (const QString& folder : {QString("/Sessions"), QString("/CRT")})
        for (const QFileInfo& f : QDir(user() + folder).entryInfoList({"*.veska"}, QDir::Files)) SetWriteTime(f.filePath(), t0);
    std::vector<QString> ids;
    for (const auto& session : ms().GetSessions(0, 12)) ids.push_back(session->SessionFileId.value_or(""));
    std::vector<QString> want;
    for (int i = 0; i < 12; ++i) want.push_back(QString::number(i));
    EXPECT_EQ(ids, want);
    EXPECT_EQ(ms().GetGameData<CRTStorage>(11, 1, RetrievalId::Session).at(0)->StoredCorrectResponses, 11);
}

TEST_F(StorageTest, PendingSessionLifeCycle) {
    EXPECT_FALSE(ms().HasPendingSession());
    // Left over from an abandoned session: not part of the next one.
    WriteFile(user() + "/Temp/CRT", Crt(9)->FileBytes());

    SessionStorage& s = ms().CreateNewSession();
    EXPECT_TRUE(ms().HasPendingSession());
    EXPECT_EQ(s.TimeStarted, DateTime::FromQDateTime(FixedNow()));
    EXPECT_TRUE(s.TimeCompleted.IsZero());
    EXPECT_FALSE(s.SessionFileId.has_value());
    EXPECT_TRUE(Files("/Temp").isEmpty());

    s.stage = Games::NBack;
    s.SetQuestionaire(std::make_shared<QuestionaireStorage>());
    s.SetCRT(Crt(4));
    ms().SaveTemporarySession();
    EXPECT_EQ(Files("/Temp"), QStringList({"CRT", "Questionaire"}));

    // Another instance (the app started again) restores it from disk.
    MasterStorage::NewInstance();
    EXPECT_EQ(ms().ActiveSession(), nullptr);
    ASSERT_TRUE(ms().HasPendingSession());
    ms().RestoreTemporarySession();
    SessionStorage* restored = ms().ActiveSession();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->stage, Games::NBack);
    ASSERT_TRUE(restored->CRT());
    EXPECT_EQ(restored->CRT()->StoredCorrectResponses, 4);
    EXPECT_TRUE(restored->Questionaire());
    EXPECT_FALSE(restored->TMT());

    // Completing needs all five results; refusing leaves nothing behind.
    EXPECT_THROW(ms().SaveCompletedSession(), StorageError);
    EXPECT_TRUE(ms().HasPendingSession());
    EXPECT_TRUE(Files("/Sessions").isEmpty());
    restored->SetNBack(std::make_shared<NBackStorage>());
    restored->SetDSST(std::make_shared<DSSTStorage>());
    restored->SetTMT(std::make_shared<TMTStorage>());
    EXPECT_TRUE(ms().HasPendingSession());
    ms().SaveCompletedSession();
    EXPECT_FALSE(ms().HasPendingSession());
    EXPECT_EQ(ms().GetTotalSessionsCount(), 1);
}

TEST_F(StorageTest, FreePlayDuringAnAbandonedSessionIsAFreePlayResult) {
    SessionStorage& s = ms().CreateNewSession();
    s.SetCRT(Crt(2));
    const QString path = ms().SaveAdHocGame(*Crt(6));
    EXPECT_EQ(path, user() + "/CRT/_adhoc_0.veska");
    const int n = ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc);
    EXPECT_EQ(ms().GetGameData<CRTStorage>(n - 1, 1, RetrievalId::Adhoc).at(0)->StoredCorrectResponses, 6);
    EXPECT_EQ(ms().ActiveSession(), &s);
    EXPECT_EQ(s.CRT()->Trials.size(), 3u);
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Session), 0);
}

TEST_F(StorageTest, SessionNumbersAndNamesNeverReplaceAStoredResult) {
    // A stray result already carries session number 0 (and an ad-hoc name is taken).
    WriteFile(user() + "/DSST/_session_0.veska", DSSTStorage().FileBytes());
    WriteFile(user() + "/CRT/_adhoc_0.veska", "not even a record");
    auto session = CompleteSession();
    EXPECT_EQ(session->SessionFileId, QStringLiteral("1"));
    EXPECT_EQ(Files("/Sessions"), QStringList({" 1.veska"}));
    EXPECT_EQ(Files("/DSST"), QStringList({"_session_0.veska", "_session_1.veska"}));
    // CRT holds 2 files, so the next free-play number is 2.
    EXPECT_EQ(ms().SaveAdHocGame(*Crt(1)), user() + "/CRT/_adhoc_2.veska");
    WriteFile(user() + "/CRT/_adhoc_4.veska", "taken");
    EXPECT_EQ(ms().SaveAdHocGame(*Crt(1)), user() + "/CRT/_adhoc_5.veska");
    EXPECT_EQ(ReadFile(user() + "/CRT/_adhoc_0.veska"), QByteArray("not even a record"));
    EXPECT_EQ(ReadFile(user() + "/CRT/_adhoc_4.veska"), QByteArray("taken"));

    // A session result keeps its session's number: a taken name is refused, not replaced.
    EXPECT_THROW(ms().SaveCompletedGame(*Crt(1), session.get()), StorageError);
}

TEST_F(StorageTest, AFailedCompletionLeavesNothingHalfStored) {
    // The Trails folder cannot take files (a file stands where the folder should be).
    QDir(user() + "/TMT").removeRecursively();
    WriteFile(user() + "/TMT", "in the way");
    ms().CreateNewSession();
    SessionStorage* s = ms().ActiveSession();
    s->SetQuestionaire(std::make_shared<QuestionaireStorage>());
    s->SetCRT(Crt(2));
    s->SetNBack(std::make_shared<NBackStorage>());
    s->SetDSST(std::make_shared<DSSTStorage>());
    s->SetTMT(std::make_shared<TMTStorage>());
    EXPECT_THROW(ms().SaveCompletedSession(), StorageError);
    EXPECT_TRUE(Files("/Sessions").isEmpty());
    for (const char* folder : {"/CRT", "/DSST", "/NBACK", "/QUESTIONAIRE"}) EXPECT_TRUE(Files(folder).isEmpty());
    EXPECT_TRUE(ms().HasPendingSession());
    ASSERT_EQ(ms().ActiveSession(), s);
    EXPECT_FALSE(s->SessionFileId.has_value());
    EXPECT_TRUE(s->TimeCompleted.IsZero());

    // Once the folder is back, the same session completes as number 0.
    QFile::remove(user() + "/TMT");
    QDir().mkpath(user() + "/TMT");
    ms().SaveCompletedSession();
    EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska"}));
}

TEST_F(StorageTest, ASessionFileCannotPointOutsideTheTaskFolders) {
    CompleteSession();
    SessionStorage evil;
    evil.SessionFileId = QStringLiteral("../../1/CRT/_session_0");
    evil.Save(user() + "/Sessions/ 1.veska");
    engine::LogCapture log;
    auto loaded = ms().LoadSession(user() + "/Sessions/ 1.veska");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->CRT());
    EXPECT_TRUE(log.anyContains("no usable session number"));
}

TEST_F(StorageTest, ClearAllDataStartsTheUserAfresh) {
    CompleteSession();
    ms().SaveAdHocGame(*Crt(1));
    ms().userData.notes = QStringLiteral("n");
    ms().SaveUserData();
    EXPECT_TRUE(ms().ClearAllDataOnDisk());
    EXPECT_EQ(ms().GetTotalSessionsCount(), 0);
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Both), 0);
    EXPECT_FALSE(QFileInfo::exists(user() + "/userdata.veska"));
    EXPECT_TRUE(QFileInfo(user() + "/QUESTIONAIRE").isDir());
    EXPECT_FALSE(ms().userData.notes.has_value());
}

TEST(MasterStorageWithoutUser, LogsAndStoresNothing) {
    testing_support::TempHome home;
    engine::LogCapture log;
    MasterStorage& ms = MasterStorage::NewInstance();
    EXPECT_TRUE(log.contains("Reached MasterStorage constructor without a selected user"));
    EXPECT_FALSE(ms.HasUser());
    EXPECT_EQ(ms.GetTotalSessionsCount(), 0);
    EXPECT_EQ(ms.GetGameDataCount<CRTStorage>(RetrievalId::Both), 0);
    EXPECT_FALSE(ms.HasPendingSession());
    CRTStorage r;
    EXPECT_THROW(ms.SaveAdHocGame(r), StorageError);
    EXPECT_THROW(ms.CreateNewSession(), StorageError);
    EXPECT_FALSE(ms.ClearAllDataOnDisk());
    EXPECT_TRUE(log.contains("Failed to clear data"));
    EXPECT_TRUE(QDir(home.dataPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
