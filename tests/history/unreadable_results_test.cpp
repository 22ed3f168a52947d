// Stored results that cannot be read: the history screens say so once, in the user's language,
// and show everything else.
#include <QDir>
#include <gtest/gtest.h>

#include "app/ui/storage_notice.h"
#include "history_fixture.h"

using namespace history_test;

TEST(UnreadableResults, TheHistoryScreensSaySoOnceAndShowTheRest) {
    HistoryFixture f;
    f.storeSpotterGames(5);
    const QStringList files = QDir(f.storage().baseCRT).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 5);
    {
        // Replaced the way a torn copy from elsewhere would be: a new file moved into place.
        const QString target = f.storage().baseCRT + "/" + files.first();
        QFile bad(target + ".new");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("\x01\x02 torn");
        bad.close();
        ASSERT_TRUE(QFile::remove(target));
        ASSERT_TRUE(QFile::rename(target + ".new", target));
    }
    f.load();
    veska::AppManager::ApplyLanguage("German");
    f.show("AdvancedDataScreen");
    veska::StorageNotice* notice = veska::StorageNotice::Current();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text->text(), veska::AppManager::GetString(veska::Strings::S::ResultsUnreadable));
    EXPECT_TRUE(notice->text->text().startsWith("Einige gespeicherte Ergebnisse"));
    // The damaged result keeps its place in the graph, without a point; the others are drawn.
    EXPECT_EQ(f.tab("CRT")->available, 5);
    notice->Close();
    f.frame();
    // The history screen reads the same listing: nothing new to tell.
    f.show("HistoryScreen");
    EXPECT_EQ(veska::StorageNotice::Current(), nullptr);
    veska::AppManager::ApplyLanguage("English");
}
