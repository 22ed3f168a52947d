#pragma once
// A temp home with user 1 selected, a fixed wall clock and US English dates, and small records
// whose every field is known.
#include <QLocale>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "reports/csv_export.h"
#include "reports/report_generator.h"
#include "storage/master_storage.h"

#include "menu/menu_fixture.h"  // (also how failures print a QString)

// The version the records made here carry: the build's own, as text ("100" for 0.1.0).
#define REPORTS_TEST_STR2(x) #x
#define REPORTS_TEST_STR(x) REPORTS_TEST_STR2(x)
#define APP_VERSION REPORTS_TEST_STR(VESKA_BUNDLE_VERSION)

namespace reports_test {

using namespace veska;

// Two weeks after the day At uses, so a date taken from the clock can't be mistaken for one taken
// from a record.
inline QDateTime FixedNow() { return QDateTime(QDate(2024, 6, 3), QTime(9, 15, 0)); }
inline DateTime At(int hour, int minute, int second = 0) {
    return DateTime::FromQDateTime(QDateTime(QDate(2024, 5, 20), QTime(hour, minute, second)));
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        engine::WallClock::SetFixed(FixedNow());
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
    }
    void TearDown() override {
        engine::WallClock::SetSource(nullptr);
        QLocale::setDefault(QLocale::system());
    }

    MasterStorage& ms() { return MasterStorage::Instance(); }
    // What the export covers, as the tabs would set it, and the CSV an export of it writes
    // (on the platform whose checks ask for an e-mail address).
    ReportSelection selection;
    QString Csv(bool full) const {
        return csv::Build(MasterStorage::Instance(), {full, selection.context, selection.negativeIndex, selection.specificGame},
                          PlatformTypes::Android);
    }

public:
    // A 90-second record whose trials differ only in number, counted from 1. The response equals
    // the signal but the position is the opposite direction, so a report that mixes up signal and
    // position shows it.
    static std::shared_ptr<CRTStorage> Crt(int trials = 1) {
        auto r = std::make_shared<CRTStorage>();
        r->TimeStarted = At(10, 0);
        r->TimeCompleted = At(10, 1, 30);
        for (int i = 0; i < trials; ++i) {
            CRTTrialStorage t;
            t.TrialNumber = i + 1;
            t.ImperativeSignal = CRTTestArrowDirection::Right;
            t.Response = CRTTestArrowDirection::Right;
            t.ImperativeSignalPosition = CRTTestArrowDirection::Left;
            t.LatencyInMilisecs = 412;
            t.InterStimulusIntervalFromPreviousToThisInMilisecs = 1500;
            t.inputType = InputTypes::Touch;
            r->Trials.push_back(t);
        }
        return r;
    }
    // The argument becomes the seconds of the completion time, so it must stay within 0 to 59: 30
    // gives 10:10:00 to 10:10:30, while 60 would make an invalid QTime. The trial's own figures
    // don't depend on it.
    static std::shared_ptr<TMTStorage> Tmt(int seconds = 30) {
        auto r = std::make_shared<TMTStorage>();
        r->TimeStarted = At(10, 10);
        r->TimeCompleted = At(10, 10, seconds);
        r->GameVersion = 7;
        TMTTrialStorage t;
        t.TransitionTimeInMilisecs = 1800;
        t.WrongNodes = 1;
        t.GameVersion = 7;
        t.inputType = InputTypes::Mouse;
        r->Trials.push_back(t);
        return r;
    }
    // Five questions with the same answer, timed to finish before the Crt and Tmt records begin.
    static std::shared_ptr<QuestionaireStorage> Questions(AnswerId answer = AnswerId::Never) {
        auto r = std::make_shared<QuestionaireStorage>();
        r->TimeStarted = At(9, 50);
        r->TimeCompleted = At(9, 55);
        for (int i = 0; i < 5; ++i) {
            QuestionStorage q;
            q.TrialNumber = i + 1;
            q.Id = answer;
            r->Trials.push_back(q);
        }
        return r;
    }
protected:
    // A completed session with these records (empty ones where none is given).
    void CompleteSession(std::shared_ptr<CRTStorage> crt = nullptr, std::shared_ptr<TMTStorage> tmt = nullptr,
                         std::shared_ptr<QuestionaireStorage> q = nullptr) {
        // A reference to the session the storage holds, so what is set here is what
        // SaveCompletedSession stores.
        SessionStorage& s = ms().CreateNewSession();
        s.SetQuestionaire(q ? q : std::make_shared<QuestionaireStorage>());
        s.SetCRT(crt ? crt : std::make_shared<CRTStorage>());
        s.SetNBack(std::make_shared<NBackStorage>());
        s.SetDSST(std::make_shared<DSSTStorage>());
        s.SetTMT(tmt ? tmt : std::make_shared<TMTStorage>());
        // The last game of a session, where one played to its end also stands.
        s.stage = Games::TMT;
        ms().SaveCompletedSession();
    }
    // Saves the profile as well as changing it in memory, so that a command reading the temp home
    // finds it.
    void SetUser(const QString& code, const QString& email = "doc@clinic.example") {
        ms().userData.patientCode = code;
        ms().userData.physicianEmail = email;
        ms().userData.age = 71;
        ms().userData.male = true;
        ms().SaveUserData();
    }

    // As a member it is built before SetUp runs and outlives TearDown.
    testing_support::TempHome home;
};

}  // namespace reports_test
