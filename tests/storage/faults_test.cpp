// Storage under crashes, full and read-only disks and bad files: a session is never left half
// stored, a failed save says so and touches nothing, a bad file never costs the rest.
#include <QDirIterator>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "storage/atomic_file.h"
#include "storage/test_data.h"
#include "storage_fixture.h"

using namespace storage_test;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

int CountLines(const engine::LogCapture& log, const QString& fragment) {
    int n = 0;
    for (const QString& l : log.lines()) n += l.contains(fragment);
    return n;
}

struct HookReset {
    ~HookReset() { file_faults::SetHook(nullptr); }
};

// Every file below the user's folder, relative to it.
QStringList Tree(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(root.size() + 1);
    out.sort();
    return out;
}

class FaultTest : public StorageTest {
protected:
    // A session with all five results, each told apart by its numbers, kept pending the way
    // the flow keeps it (Temp written after every task).
    void PlayWholeSession() {
        SessionStorage& s = ms().CreateNewSession();
        s.stage = Games::CRT;
        s.SetQuestionaire(DataStorageScript::RandomQuestionaire());
        s.SetCRT(Crt(7, 321));
        s.SetNBack(DataStorageScript::RandomNBack(11, 11));
        s.SetDSST(DataStorageScript::RandomDSST(12, 12));
        s.SetTMT(DataStorageScript::RandomTMT(13, 13));
        s.stage = Games::TMT;
        ms().SaveTemporarySession();
        expected_ = {{"CRT", s.CRT()->FileBytes()},
                     {"NBACK", s.NBack()->FileBytes()},
                     {"DSST", s.DSST()->FileBytes()},
                     {"TMT", s.TMT()->FileBytes()},
                     {"QUESTIONAIRE", s.Questionaire()->FileBytes()}};
    }

    // Runs `work` in a child process that dies at file step `killAt` (counted from 1). Returns
    // true when the work finished before that step.
    bool RunUntilKilled(int killAt, const std::function<void()>& work) {
        const pid_t pid = fork();
        if (pid == 0) {
            int step = 0;
            file_faults::SetHook([&](file_faults::Step, const QString&) {
                if (++step == killAt) _exit(9);
            });
            try {
                work();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 3) << "the work failed at step " << killAt;
        return WEXITSTATUS(status) == 0;
    }

    // After a start: either session 0 is stored with every result, or the session is pending
    // with every result, and nothing half-written lies anywhere.
    void ExpectCompleteOrPending(int killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        const QStringList tree = Tree(user());
        for (const QString& f : tree) EXPECT_FALSE(f.contains(".veska.") || f.startsWith("Temp/CRT.")) << f.toStdString();
        if (!ms().HasPendingSession()) {
            ++completed_;
            EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska"}));
            for (const auto& [folder, bytes] : expected_)
                EXPECT_EQ(ReadFile(user() + "/" + folder + "/_session_0.veska"), bytes) << folder.toStdString();
            EXPECT_TRUE(Files("/Temp").isEmpty());
            auto sessions = ms().GetSessions(0, 1);
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_TRUE(sessions[0]->HasAllTaskRecords());
            EXPECT_EQ(sessions[0]->SessionFileId, QString("0"));
            EXPECT_FALSE(sessions[0]->TimeCompleted.IsZero());
            return;
        }
        ++pending_;
        EXPECT_TRUE(Files("/Sessions").isEmpty());
        for (const auto& [folder, bytes] : expected_) EXPECT_TRUE(Files("/" + folder).isEmpty()) << folder.toStdString();
        ms().RestoreTemporarySession();
        SessionStorage* s = ms().ActiveSession();
        ASSERT_TRUE(s && s->HasAllTaskRecords());
        EXPECT_FALSE(s->SessionFileId.has_value());
        EXPECT_EQ(s->CRT()->FileBytes(), expected_.at("CRT"));
        EXPECT_EQ(s->TMT()->FileBytes(), expected_.at("TMT"));
        // Continuing stores it as the first session.
        ms().SaveCompletedSession();
        EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska"}));
        for (const auto& [folder, bytes] : expected_)
            EXPECT_EQ(ReadFile(user() + "/" + folder + "/_session_0.veska"), bytes) << folder.toStdString();
    }

    void ResetUser() {
        QDir(user()).removeRecursively();
        MasterStorage::NewInstance();
    }

    std::map<QString, QByteArray> expected_;
    int completed_ = 0, pending_ = 0;
    HookReset hookReset_;
};

}  // namespace

TEST_F(FaultTest, ACrashAtAnyStepOfCompletionLeavesTheSessionCompleteOrPending) {
    int kills = 0;
    for (int k = 1;; ++k) {
        ResetUser();
        PlayWholeSession();
        const bool finished = RunUntilKilled(k, [&] { ms().SaveCompletedSession(); });
        // The next start may itself be cut short, at any of its own steps.
        for (int j = 1;; ++j) {
            ++kills;
            if (RunUntilKilled(j, [] { MasterStorage::NewInstance(); })) break;
            ASSERT_LT(j, 200);
        }
        MasterStorage::NewInstance();
        ExpectCompleteOrPending(k);
        if (finished) break;
        ASSERT_LT(k, 200);
    }
    // Both outcomes happen: early crashes roll back, late ones are finished from Temp.
    EXPECT_GT(completed_, 0);
    EXPECT_GT(pending_, 0);
    RecordProperty("kills", kills);
}

TEST_F(FaultTest, AFullDiskFailsTheSaveLoudlyAndTouchesNothingStored) {
    CompleteSession();
    ms().SaveAdHocGame(*Crt(2));
    const QStringList before = Tree(user());
    const QByteArray firstCrt = ReadFile(user() + "/CRT/_session_0.veska");

    file_faults::SetHook([](file_faults::Step step, const QString&) {
        if (step == file_faults::Step::Write) throw StorageError("No space left on device", ENOSPC);
    });
    try {
        ms().SaveAdHocGame(*Crt(5));
        FAIL() << "a save on a full disk succeeded";
    } catch (const StorageError& e) {
        EXPECT_TRUE(e.diskFull());
    }
    // Nothing can be written, so a session cannot even begin.
    EXPECT_THROW(ms().CreateNewSession(), StorageError);
    EXPECT_EQ(ms().ActiveSession(), nullptr);
    file_faults::SetHook(nullptr);
    EXPECT_EQ(Tree(user()), before);
    EXPECT_EQ(ReadFile(user() + "/CRT/_session_0.veska"), firstCrt);

    // The disk fills up half-way through a completion: nothing of it is stored, it stays
    // pending in memory and on disk, and it completes once there is room.
    PlayWholeSession();
    int writes = 0;
    file_faults::SetHook([&](file_faults::Step step, const QString& path) {
        if (step == file_faults::Step::Write && path.contains("/NBACK/") && ++writes == 1)
            throw StorageError("No space left on device", ENOSPC);
    });
    EXPECT_THROW(ms().SaveCompletedSession(), StorageError);
    file_faults::SetHook(nullptr);
    EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska"}));
    EXPECT_EQ(Files("/CRT"), QStringList({"_adhoc_1.veska", "_session_0.veska"}));
    ASSERT_TRUE(ms().ActiveSession());
    EXPECT_FALSE(ms().ActiveSession()->SessionFileId.has_value());
    MasterStorage::NewInstance();
    EXPECT_EQ(ms().LastRecovery(), MasterStorage::Recovery::None);
    ms().RestoreTemporarySession();
    ms().SaveCompletedSession();
    EXPECT_EQ(Files("/Sessions"), QStringList({" 0.veska", " 1.veska"}));
    EXPECT_EQ(ReadFile(user() + "/TMT/_session_1.veska"), expected_.at("TMT"));
}

TEST_F(FaultTest, AReadOnlyDataFolderNeverAbortsAndKeepsTheHistoryReadable) {
    CompleteSession();
    ms().SaveAdHocGame(*Crt(2));
    // No folder can be made and no file written (as on a read-only mount).
    file_faults::SetHook([](file_faults::Step step, const QString&) {
        if (step != file_faults::Step::Remove) throw StorageError("Read-only file system", EROFS);
    });
    {
        // A new user cannot get a folder: the storage says why instead of throwing.
        engine::PlayerPrefs::SetInt("SelectedUser", 2);
        engine::LogCapture log;
        MasterStorage& fresh = MasterStorage::NewInstance();
        EXPECT_FALSE(fresh.StorageProblem().isEmpty());
        EXPECT_EQ(CountLines(log, "cannot be stored"), 1);
        EXPECT_THROW(fresh.CreateNewSession(), StorageError);
        EXPECT_THROW(fresh.SaveUserData(), StorageError);
        EXPECT_EQ(fresh.GetTotalSessionsCount(), 0);
    }
    // The existing user's history reads as before; storing fails with an error, never silently.
    engine::PlayerPrefs::SetInt("SelectedUser", 1);
    MasterStorage::NewInstance();
    EXPECT_EQ(ms().GetTotalSessionsCount(), 1);
    EXPECT_EQ(ms().GetAllGameData<CRTStorage>(RetrievalId::Both).size(), 2u);
    EXPECT_THROW(ms().CreateNewSession(), StorageError);
    EXPECT_EQ(ms().ActiveSession(), nullptr);
    EXPECT_THROW(ms().SaveAdHocGame(*Crt(1)), StorageError);
}

TEST_F(FaultTest, BadFilesAreLeftOutAndReportedAndTheRestStaysUsable) {
    CompleteSession();
    for (int i = 1; i <= 3; ++i) ms().SaveAdHocGame(*Crt(i));
    ms().userData.patientCode = QStringLiteral("P-17");
    ms().SaveUserData();

    // One result cut short, one empty, the user's details cut short.
    const QByteArray adhoc2 = ReadFile(user() + "/CRT/_adhoc_2.veska");
    WriteFile(user() + "/CRT/_adhoc_2.veska", adhoc2.left(adhoc2.size() / 2));
    WriteFile(user() + "/CRT/_adhoc_3.veska", "");
    const QByteArray details = ReadFile(user() + "/userdata.veska");
    WriteFile(user() + "/userdata.veska", details.left(details.size() - 3));

    engine::LogCapture log;
    MasterStorage::NewInstance();
    EXPECT_TRUE(ms().UserDataUnreadable());
    EXPECT_FALSE(ms().userData.patientCode.has_value());
    // Kept aside, so saving the details again cannot destroy what is left of it.
    EXPECT_EQ(ReadFile(user() + "/userdata.veska.unreadable"), details.left(details.size() - 3));
    EXPECT_FALSE(QFileInfo::exists(user() + "/userdata.veska"));
    ms().SaveUserData();
    EXPECT_TRUE(QFileInfo::exists(user() + "/userdata.veska"));

    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Both), 4);  // not opened yet
    auto all = ms().GetAllGameData<CRTStorage>(RetrievalId::Both);
    std::vector<int> correct;
    for (const auto& g : all) correct.push_back(g->StoredCorrectResponses);
    EXPECT_EQ(correct, std::vector<int>({3, 1}));
    EXPECT_EQ(ms().UnreadableFiles().size(), 2);
    // Once known, counts and positions are those of what can be read.
    EXPECT_EQ(ms().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), 1);
    EXPECT_EQ(ms().GetGameData<CRTStorage>(0, 1, RetrievalId::Adhoc).at(0)->StoredCorrectResponses, 1);
    EXPECT_EQ(CountLines(log, "unreadable result file"), 2);
    // The comparisons still work over the readable games.
    EXPECT_EQ(CRTStorage::HighestNumberOfCorrectAnswers(ms()), 3);

    // A session whose Spotter file is bad still loads with its other results.
    WriteFile(user() + "/CRT/_session_0.veska", "bad");
    auto session = ms().GetSessions(0, 1).at(0);
    EXPECT_FALSE(session->CRT());
    EXPECT_TRUE(session->TMT());
}

TEST_F(FaultTest, WhatACrashLeftHalfWrittenIsRemovedAtTheNextStart) {
    CompleteSession();
    const QStringList keep = Tree(user());
    WriteFile(user() + "/CRT/_adhoc_1.veska.Ab3xYz", "half");
    WriteFile(user() + "/Sessions/ 1.veska.000000", "half");
    WriteFile(user() + "/Temp/TMT.q1W2e3", "half");
    WriteFile(user() + "/userdata.veska.ZZZZZZ", "half");
    // An export cut short holds the patient's details in full.
    WriteFile(user() + "/Exports/VESKA_it_P_2024-06-03_09-15-00.rtf.a1b2C3", "half");
    WriteFile(user() + "/Exports/VESKA_it_P_2024-06-03_09-15-00.csv", "whole");
    // Not ours: other names stay.
    WriteFile(user() + "/CRT/notes.txt.abcdef", "mine");
    WriteFile(user() + "/CRT/_adhoc_1.veska.toolong1", "mine");
    MasterStorage::NewInstance();
    QStringList expected = keep;
    expected << "CRT/_adhoc_1.veska.toolong1" << "CRT/notes.txt.abcdef" << "Exports/VESKA_it_P_2024-06-03_09-15-00.csv";
    expected.sort();
    EXPECT_EQ(Tree(user()), expected);
}

TEST_F(FaultTest, AnUnreadablePendingSessionIsMadeAgainFromItsFinishedParts) {
    SessionStorage& s = ms().CreateNewSession();
    s.SetQuestionaire(DataStorageScript::RandomQuestionaire());
    s.SetCRT(Crt(7, 321));
    s.stage = Games::NBack;
    ms().SaveTemporarySession();
    const QByteArray questionnaire = s.Questionaire()->FileBytes(), crt = s.CRT()->FileBytes();
    const QByteArray header = ReadFile(ms().baseTemporarySession);
    WriteFile(ms().baseTemporarySession, header.left(header.size() / 2));
    WriteFile(ms().baseTemp + "/NBack", "not a record");  // a part that is lost too

    MasterStorage::NewInstance();
    ASSERT_TRUE(ms().HasPendingSession());
    ms().RestoreTemporarySession();
    EXPECT_TRUE(ms().PendingRebuilt());
    SessionStorage* back = ms().ActiveSession();
    ASSERT_TRUE(back && back->Questionaire() && back->CRT());
    EXPECT_EQ(back->Questionaire()->FileBytes(), questionnaire);
    EXPECT_EQ(back->CRT()->FileBytes(), crt);
    EXPECT_FALSE(back->NBack());
    EXPECT_EQ(back->stage, Games::NBack);  // continues at the first part not done
    // Both unreadable files are kept beside, under names nothing writes to.
    EXPECT_EQ(ReadFile(ms().baseTemporarySession + ".unreadable"), header.left(header.size() / 2));
    EXPECT_EQ(ReadFile(ms().baseTemp + "/NBack.unreadable"), QByteArray("not a record"));
    // The rebuilt session is pending again on disk and completes like any other.
    MasterStorage::NewInstance();
    ms().RestoreTemporarySession();
    EXPECT_FALSE(ms().PendingRebuilt());
    ms().ActiveSession()->SetNBack(DataStorageScript::RandomNBack(11, 11));
    ms().ActiveSession()->SetDSST(DataStorageScript::RandomDSST(12, 12));
    ms().ActiveSession()->SetTMT(DataStorageScript::RandomTMT(13, 13));
    ms().SaveCompletedSession();
    EXPECT_EQ(ReadFile(user() + "/CRT/_session_0.veska"), crt);

    // With no readable part left there is nothing to continue: said, and the file kept aside.
    ms().CreateNewSession();
    WriteFile(ms().baseTemporarySession, "broken");
    MasterStorage::NewInstance();
    EXPECT_THROW(ms().RestoreTemporarySession(), StorageError);
    EXPECT_EQ(ms().ActiveSession(), nullptr);
    EXPECT_EQ(ReadFile(ms().baseTemporarySession + ".unreadable-2"), QByteArray("broken"));
}
