/*
 * Prepares tests that work in process through the MasterStorage singleton. The home member is
 * constructed before SetUp runs, and SetUp fixes the clock and selects the user before it replaces
 * the singleton, so the new instance starts from that state. Tests then build CRT results and
 * completed sessions with the helpers and look at the files under user().
 */
#pragma once
// A temp home with user 1 selected, a fixed wall clock, and small helpers to make results.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "storage/master_storage.h"

namespace storage_test {

using namespace veska;

inline QDateTime FixedNow() { return QDateTime(QDate(2024, 6, 3), QTime(9, 15, 0)); }

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::WallClock::SetFixed(FixedNow());
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
    }
    // The clock source outlives the test object, so it is cleared for the tests that follow.
    void TearDown() override { engine::WallClock::SetSource(nullptr); }

    MasterStorage& ms() { return MasterStorage::Instance(); }
    QString user() const { return home.dataPath() + "/1"; }
    QStringList Files(const QString& folder) const {
        return QDir(user() + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Adds one timed-out trial after the correct ones, so Crt(3) holds four trials and Crt(0) only
    // the miss.
    std::shared_ptr<CRTStorage> Crt(int correct, int latency = 400) {
        auto r = std::make_shared<CRTStorage>();
        for (int i = 0; i < correct; ++i) {
            CRTTrialStorage t;
            t.TrialNumber = i + 1;
            t.LatencyInMilisecs = latency;
            r->Trials.push_back(t);
        }
        CRTTrialStorage miss;
        miss.ErrorType = ErrorId::Timeout;
        miss.Response = CRTTestArrowDirection::None;
        miss.LatencyInMilisecs = 2000;
        r->Trials.push_back(miss);
        return r;
    }
    // Completes a session holding these task records (fresh ones where none is given).
    std::shared_ptr<SessionStorage> CompleteSession(std::shared_ptr<CRTStorage> crt = nullptr) {
        ms().CreateNewSession();
        // Taken before saving, so the caller can still read the session once it is no longer
        // active.
        std::shared_ptr<SessionStorage> session = ms().ActiveSessionShared();
        SessionStorage& s = *session;
        s.stage = Games::Questionnaire;
        s.SetQuestionaire(std::make_shared<QuestionaireStorage>());
        s.SetCRT(crt ? crt : Crt(3));
        s.SetNBack(std::make_shared<NBackStorage>());
        s.SetDSST(std::make_shared<DSSTStorage>());
        s.SetTMT(std::make_shared<TMTStorage>());
        s.stage = Games::TMT;
        ms().SaveCompletedSession();
        return session;
    }

    testing_support::TempHome home;
};

}  // namespace storage_test
