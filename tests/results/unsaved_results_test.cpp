// A result that cannot be stored: the user is told, the results screen shows the game just
// played, and nothing stored before is touched.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <system_error>

#include "app/ui/storage_notice.h"
#include "engine/core/log.h"
#include "results_fixture.h"
#include "storage/atomic_file.h"

using namespace results_test;
using engine::Audio;

namespace {

struct FullDisk {
    explicit FullDisk(QString pathPart = {}) {
        file_faults::SetHook([pathPart](file_faults::Step step, const QString& path) {
            if (step == file_faults::Step::Write && path.contains(pathPart))
                throw StorageError("No space left on device", ENOSPC);
        });
    }
    ~FullDisk() { file_faults::SetHook(nullptr); }
};

QString NoticeText() {
    StorageNotice* n = StorageNotice::Current();
    return n ? n->text->text() : QString();
}

QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST(UnsavedResults, AFreePlayGameOnAFullDiskIsShownAsPlayedAndTheUserIsTold) {
    ResultsScene s;
    for (int correct : {20, 25, 30}) s.storeFreePlay(*SpotterCorrect(correct));
    const QStringList before = Files(s.storage().baseCRT);
    s.app->freePlay = true;
    s.app->lastFreeplayGame = Games::CRT;
    {
        FullDisk full;
        s.app->GameOver(SpotterCorrect(10, 350));
        s.frame();  // the results screen loads
        s.frame();
    }
    Gamification* g = s.screen();
    ASSERT_NE(g, nullptr);
    // The game just played, not the newest stored one (30 correct).
    EXPECT_EQ(g->comparisons[1].current, 10);
    EXPECT_EQ(g->totalScoreMax, SpotterCorrect(10, 350)->CalculatedScore());
    // It is compared with every stored game and joins the average, as it is not among them.
    EXPECT_EQ(g->comparisons[1].previousBest, 30);
    EXPECT_EQ(g->comparisons[1].average, (20 + 25 + 30 + 10) / 4);
    EXPECT_EQ(s.names().at(1), "CurrentCorrectAnswers");
    // It says what failed: the disk is full.
    EXPECT_EQ(NoticeText(), AppManager::GetString(Strings::S::ResultNotSavedBecause) + " " +
                                AppManager::GetString(Strings::S::StorageFull));
    ASSERT_EQ(s.app->unsavedResults.size(), 1u);
    EXPECT_EQ(s.app->unsavedResults[0].type, "CRTStorage");
    EXPECT_EQ(Files(s.storage().baseCRT), before);

    // In German the message is German.
    AppManager::ApplyLanguage("German");
    EXPECT_TRUE(AppManager::GetString(Strings::S::ResultNotSavedBecause).startsWith("Dieses Ergebnis"));
    AppManager::ApplyLanguage("English");
}

TEST(UnsavedResults, ASessionThatCannotBeStoredStaysOnItsResultsScreenUntilItIs) {
    ResultsScene s;
    SessionStorage& session = s.session(Games::TMT);
    session.SetQuestionaire(std::make_shared<QuestionaireStorage>());
    session.SetCRT(SpotterCorrect(20));
    session.SetNBack(SymbolCheck(QString(30, 'C')));
    session.SetDSST(CodeBreaker(QString(40, 'C')));
    session.SetTMT(Trails(26000));
    s.storage().SaveTemporarySession();
    s.open();
    {
        FullDisk full("/TMT/");
        s.pressContinue();
        s.frame();
    }
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "GamificationScene");
    EXPECT_EQ(NoticeText(), AppManager::GetString(Strings::S::SessionNotSavedBecause) + " " +
                                AppManager::GetString(Strings::S::StorageFull));
    EXPECT_EQ(s.app->unsavedResults.size(), 5u);
    EXPECT_TRUE(s.storage().HasPendingSession());
    EXPECT_TRUE(Files(s.storage().baseSessions).isEmpty());
    EXPECT_TRUE(Files(s.storage().baseCRT).isEmpty());
    ASSERT_EQ(AppManager::ActiveSession(), &session);

    // Room again: OK tries once more, the session is stored and the menu follows.
    StorageNotice::Current()->Close();
    s.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    EXPECT_EQ(Files(s.storage().baseSessions), QStringList({" 0.veska"}));
    EXPECT_FALSE(s.storage().HasPendingSession());
}

TEST(UnreadableResults, TheResultsScreenSaysSoOnceAndComparesWithTheRest) {
    ResultsScene s;
    for (int correct : {20, 25}) s.storeFreePlay(*SpotterCorrect(correct));
    const QString bad = s.storage().baseCRT + "/" + Files(s.storage().baseCRT).first();
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a result");
    }
    s.freePlay(Games::CRT, *SpotterCorrect(30));
    s.frame();
    Gamification* g = s.screen();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(NoticeText(), AppManager::GetString(Strings::S::ResultsUnreadable));
    EXPECT_EQ(g->comparisons[1].current, 30);
    EXPECT_EQ(g->comparisons[1].average, (25 + 30) / 2);  // the unreadable 20 is left out
    // Played again, the same file is not reported a second time.
    StorageNotice::Current()->Close();
    s.freePlay(Games::CRT, *SpotterCorrect(35));
    s.frame();
    EXPECT_EQ(StorageNotice::Current(), nullptr);
    EXPECT_EQ(s.screen()->comparisons[1].previousBest, 30);
}

// Bad files and folders that cannot be listed are left out by the storage itself; an error it
// does not expect while it reads the history (here the disk failing under the history's summary)
// reaches the screen, which shows the game just played on its own.
TEST(UnreadableResults, WhenTheHistoryCannotBeReadTheGameIsShownWithItsOwnValues) {
    struct Case {
        const char* name;
        std::function<int(ResultsScene&)> play;  // loads the screen; the game's score
        std::array<int, 3> values;
        QStringList names;
        QStringList numbers;
    };
    const Case cases[] = {
        {"free play",
         [](ResultsScene& s) {
             for (int correct : {20, 25, 30}) s.storeFreePlay(*SpotterCorrect(correct, 500));
             s.app->freePlay = true;
             s.app->lastFreeplayGame = Games::CRT;
             auto played = SpotterCorrect(35, 300);  // better than every earlier game
             s.app->GameOver(played);
             return played->CalculatedScore();
         },
         {300, 35, 35},
         {"CurrentResponseTime", "CurrentCorrectAnswers", "CurrentStreak"},
         {"300", "35", "35"}},
        {"session game",
         [](ResultsScene& s) {
             for (int ms : {50000, 40000, 30000}) s.storeFreePlay(*Trails(ms));
             auto played = Trails(23456, "CCCCCCCCWCCCCCCCC");
             s.session(Games::TMT).SetTMT(played);
             engine::SceneManager::LoadScene("GamificationScene");
             return played->CalculatedScore();
         },
         {23456, 1, 8},
         {"CurrentTimeToComplete", "CurrentErrors", "CurrentStreak"},
         {"23.46", "1", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsScene s;
        engine::LogCapture log;
        const int score = c.play(s);
        {
            file_faults::SetHook([](file_faults::Step, const QString& path) {
                if (path.contains("score.index")) throw std::system_error(EIO, std::generic_category(), path.toStdString());
            });
            s.frame();  // the results screen loads
            // Not waited for: the history is read in this frame, with its index written here.
            ASSERT_NE(s.screen(), nullptr);
            s.screen()->mostHistoryWaitNs = 0;
            s.frame();
            file_faults::SetHook(nullptr);
        }
        Gamification* g = s.screen();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(s.names(), c.names);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g->comparisons[size_t(k)].current, c.values[size_t(k)]) << k;
            EXPECT_EQ(g->comparisons[size_t(k)].previousBest, std::nullopt) << k;
            EXPECT_EQ(g->comparisons[size_t(k)].average, std::nullopt) << k;
            EXPECT_EQ(s.caption(k), "") << k;
        }
        EXPECT_EQ(g->gaugeObjects.size(), 3u);
        s.runFor(6.1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.number(k), c.numbers[k]) << k;
        EXPECT_GT(score, 0);
        EXPECT_TRUE(g->totalScorePill->activeInHierarchy());
        EXPECT_EQ(g->totalScoreText->text(), "Index " + QString::number(score));
        EXPECT_EQ(Audio::CountPlays("average"), 3);
        EXPECT_EQ(Audio::CountPlays("best") + Audio::CountPlays("better"), 0);
        int logged = 0;
        for (const QString& line : log.lines()) logged += line.contains("could not read the stored results");
        EXPECT_EQ(logged, 1);
    }
}
