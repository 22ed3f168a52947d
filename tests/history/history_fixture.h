#pragma once
// The clinic menu scene with the history and game-data screens filled in, over a user whose
// stored results are dated one day apart (so a window reads off its date labels).
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include "engine/core/clock.h"
#include "engine/core/random.h"
#include "menu/menu_fixture.h"
#include "app/menu/tab_panels.h"
#include "results/history_scene.h"
#include "results/history_screens.h"
#include "results/line_graph.h"
#include "results/score_history.h"
#include "results/snapshot_graph.h"
#include "results/report_selection.h"
#include "storage/test_data.h"

namespace history_test {

using engine::GameObject;

// Day i of the test history.
inline QDateTime Day(int i) { return QDateTime(QDate(2026, 3, 1).addDays(i), QTime(10, 0)); }

// Stored files keep the order they were written in, whatever the file system's clock granularity.
inline void StampWritten(const QString& path, int i) {
    QFile f(path);
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(Day(i), QFileDevice::FileModificationTime);
}

struct HistoryFixture : menu_test::MenuFixture {
    HistoryFixture() {
        veska::RegisterHistoryScreens(menuScreens);
        registerMenu();
        engine::Random::InitState(11);
        veska::ScoreHistory::Shared().Clear();
        returning(0);
    }
    ~HistoryFixture() { engine::WallClock::SetSource({}); }

    veska::MasterStorage& storage() { return veska::MasterStorage::Instance(); }

    // Completed sessions on days from .. from+n−1.
    void storeSessions(int n, int from = 0) {
        for (int i = from; i < from + n; ++i) {
            engine::WallClock::SetFixed(Day(i));
            veska::DataStorageScript::Generate(storage(), {1, 0, 10, 14});
            const QString id = QString::number(storage().GetTotalSessionsCount() - 1);
            StampWritten(storage().baseSessions + "/ " + id + ".veska", i);
            for (const QString& folder : {storage().baseCRT, storage().baseNBack, storage().baseDSST, storage().baseTMT,
                                          storage().baseQuestionaire})
                StampWritten(folder + "/_session_" + id + ".veska", i);
        }
    }
    // Free-play Spotter games on days from .. from+n−1.
    void storeSpotterGames(int n, int from = 0) {
        for (int i = from; i < from + n; ++i) {
            engine::WallClock::SetFixed(Day(i));
            auto r = veska::DataStorageScript::RandomCRT(10, 14);
            StampWritten(storage().SaveAdHocGame(*r), i);
        }
    }

    // A history to be read again from its records, as after a lost "score.index", with the menu
    // loaded and no time to spare in a frame (one step a frame).
    void storeAndForgetTheIndex() {
        storeSessions(3);
        storeSpotterGames(4, 3);
        QFile::remove(storage().baseFolder + "/score.index");
        veska::MasterStorage::NewInstance();
        veska::ScoreHistory::Shared().Clear();
        load();
        history()->historyFrameShareNs = 0;
        advanced()->historyFrameShareNs = 0;
    }

    void open(const QString& screen) {
        if (!canvas()) load();
        show(screen);
    }
    veska::HistoryController* history() { return component<veska::HistoryController>("HistoryScreen"); }
    veska::AdvancedDataController* advanced() { return component<veska::AdvancedDataController>("AdvancedDataScreen"); }
    veska::SessionTab* sessionTab() { return history()->sessionTab; }
    veska::SingleSessionTab* singleTab() { return history()->singleSessionTab; }
    veska::AdvancedDataTab* tab(const QString& name) {
        for (veska::AdvancedDataTab* t : advanced()->advancedDataTabs)
            if (t->gameObject()->name() == name) return t;
        return nullptr;
    }

    // The date labels a line graph shows, left to right, up to the first empty one.
    static QStringList dates(const veska::LineGraphController* g) {
        QStringList out;
        for (engine::Text* t : g->timeTexts) {
            if (t->text().isEmpty()) break;
            out << t->text();
        }
        return out;
    }
    // "Mar 2" … for days from .. to (English labels).
    static QStringList days(int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i) out << QLocale(QLocale::English, QLocale::UnitedStates).toString(Day(i).date(), "MMM d");
        return out;
    }
};

}  // namespace history_test
