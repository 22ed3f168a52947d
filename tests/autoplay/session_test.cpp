// A whole session through the real scenes, played by the simulated participant.
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/ui/choice_popup.h"
#include "engine/core/clock.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "autoplay/drivers.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "scenes/all_scenes.h"
#include "storage/master_storage.h"
#include "storage/session_storage.h"

using namespace veska;
using namespace veska::autoplay;

TEST(AutoplaySession, FromTheQuestionnaireToTheLastResultsScreenOneSessionIsStored) {
    testing_support::TempHome home;
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    MasterStorage::NewInstance();
    engine::Runtime rt;
    engine::Runtime::SetScreenSize(1920, 1080);
    RegisterAllScenes();
    RegisterDrivers();
    Participant p(rt, *Profile::Named("fast"), 11, InputKind::Touch, "S1");
    engine::SceneManager::LoadSceneNow("MenuScene");
    AppManager::Ensure()->StartTest();
    ASSERT_TRUE(p.Run(3600)) << p.failure().toStdString();

    const std::vector<QString> expected{"MenuScene", "Questionnaire", "InstructionsScene", "CRT", "GamificationScene", "InstructionsScene",
                                        "NBack", "GamificationScene", "InstructionsScene", "DSST", "GamificationScene",
                                        "InstructionsScene", "TMT", "GamificationScene", "MenuScene"};
    EXPECT_EQ(p.scenes(), expected);
    MasterStorage& s = MasterStorage::Instance();
    EXPECT_EQ(s.GetTotalSessionsCount(), 1);
    EXPECT_FALSE(s.HasPendingSession());
    for (auto n : {s.GetGameDataCount<CRTStorage>(RetrievalId::Session), s.GetGameDataCount<NBackStorage>(RetrievalId::Session),
                   s.GetGameDataCount<DSSTStorage>(RetrievalId::Session), s.GetGameDataCount<TMTStorage>(RetrievalId::Session),
                   s.GetGameDataCount<QuestionaireStorage>(RetrievalId::Session)})
        EXPECT_EQ(n, 1);
    // The stored summaries agree with the stored trials.
    auto crt = s.GetAllGameData<CRTStorage>(RetrievalId::Session).front();
    EXPECT_EQ(crt->StoredCorrectResponses, crt->CalculatedCorrectResponses());
    EXPECT_EQ(crt->TrialCount(), 40);
    auto tmt = s.GetAllGameData<TMTStorage>(RetrievalId::Session).front();
    EXPECT_EQ(tmt->TrialCount(), 17);
    EXPECT_EQ(tmt->StoredBestTreak, tmt->CalculatedBestStreak());
    EXPECT_EQ(tmt->StoredErrorCount, tmt->CalculatedErrorCount());
    auto nback = s.GetAllGameData<NBackStorage>(RetrievalId::Session).front();
    EXPECT_EQ(nback->TrialCount(), 40);
    EXPECT_EQ(nback->StoredCorrectResponses, nback->CalculatedCorrectResponses());
    EXPECT_EQ(nback->StoredTimeouts, nback->CalculatedTimeouts());
    auto dsst = s.GetAllGameData<DSSTStorage>(RetrievalId::Session).front();
    EXPECT_EQ(dsst->StoredorrectResponses, dsst->CalculatedCorrectResponses());
    EXPECT_GT(dsst->TrialCount(), 20);
    auto q = s.GetAllGameData<QuestionaireStorage>(RetrievalId::Session).front();
    EXPECT_EQ(q->Trials.size(), 5u);
}

namespace {

struct PlayedSession {
    QString home;
    QByteArray file(const QString& sub) const { return testing_support::ReadFile(home + "/0" + sub); }
};

// Frames as Participant::Run runs them, until `until` holds; false after `maxSeconds`.
bool RunUntil(engine::Runtime& rt, Participant& p, const std::function<bool()>& until, double maxSeconds) {
    const double end = engine::Time::realtimeSinceStartup + maxSeconds;
    while (!until()) {
        if (engine::Time::realtimeSinceStartup >= end) return false;
        p.Step();
        rt.loop().tick(1.0 / 60.0);
    }
    return true;
}

}  // namespace

// A session left in the middle of Symbol Check and continued after the app was started again is
// stored as one ordinary session: the parts played before the break are byte for byte what the
// same participant's uninterrupted session stores, the header keeps its start, and the task that
// was stopped is stored only from its second, whole attempt.
TEST(AutoplaySession, AContinuedSessionIsStoredLikeAnUninterruptedOne) {
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 30));
    engine::WallClock::SetSource([start] { return start.addMSecs(qint64(engine::Time::realtimeSinceStartup * 1000.0)); });
    auto play = [](testing_support::TempHome& home, bool leaveDuringSymbolCheck, std::vector<QString>* scenes) {
        engine::PlayerPrefs::SetInt("SelectedUser", 0);
        MasterStorage::NewInstance();
        engine::Runtime rt;
        engine::Runtime::SetScreenSize(1920, 1080);
        RegisterAllScenes();
        RegisterDrivers();
        Participant p(rt, *Profile::Named("fast"), 5, InputKind::Touch, "S1");
        engine::SceneManager::LoadSceneNow("MenuScene");
        AppManager::Ensure()->StartTest();
        if (leaveDuringSymbolCheck) {
            // Ten seconds into Symbol Check the clinician presses the back key and leaves.
            ASSERT_TRUE(RunUntil(rt, p, [] { return engine::SceneManager::activeSceneName() == "NBack"; }, 1200));
            const double inTask = engine::Time::realtimeSinceStartup;
            ASSERT_TRUE(RunUntil(rt, p, [&] { return engine::Time::realtimeSinceStartup > inTask + 10; }, 20));
            p.key(Qt::Key_Escape);
            ASSERT_TRUE(RunUntil(rt, p, [] { return ChoicePopup::Current() != nullptr; }, 2));
            ChoicePopup::Current()->Choose(0);
            ASSERT_TRUE(RunUntil(rt, p, [] { return engine::SceneManager::activeSceneName() == "MenuScene"; }, 2));
            EXPECT_TRUE(MasterStorage::Instance().HasPendingSession());
            EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 0);
            // The app starts again: nothing of the session is left in memory. The participant
            // presses Begin test and continues.
            MasterStorage::NewInstance();
            ASSERT_TRUE(RunUntil(rt, p, [] { return ChoicePopup::Current() != nullptr; }, 30));
            ASSERT_NE(ChoicePopup::Current()->detail, nullptr);
            EXPECT_EQ(ChoicePopup::Current()->detail->text(), AppManager::GetString(Strings::S::SymbolCheck));
        }
        ASSERT_TRUE(p.Run(3600)) << p.failure().toStdString();
        *scenes = p.scenes();
        (void)home;
    };

    testing_support::TempHome straightHome;
    std::vector<QString> straightScenes;
    play(straightHome, false, &straightScenes);
    if (HasFatalFailure()) return;
    const PlayedSession straight{straightHome.dataPath()};

    testing_support::TempHome leftHome;
    std::vector<QString> leftScenes;
    play(leftHome, true, &leftScenes);
    if (HasFatalFailure()) return;
    const PlayedSession left{leftHome.dataPath()};

    // Menu, questionnaire, Spotter, Symbol Check left; menu; Symbol Check again to the end.
    const std::vector<QString> expected{"MenuScene", "Questionnaire", "InstructionsScene", "CRT", "GamificationScene", "InstructionsScene",
                                        "NBack", "MenuScene", "InstructionsScene", "NBack", "GamificationScene",
                                        "InstructionsScene", "DSST", "GamificationScene", "InstructionsScene", "TMT",
                                        "GamificationScene", "MenuScene"};
    EXPECT_EQ(leftScenes, expected);

    MasterStorage::NewInstance();
    MasterStorage& s = MasterStorage::Instance();
    EXPECT_EQ(s.GetTotalSessionsCount(), 1);
    EXPECT_FALSE(s.HasPendingSession());
    EXPECT_TRUE(QDir(s.baseTemp).entryList(QDir::Files).isEmpty());
    // The same files as an uninterrupted session, by name.
    for (const char* folder : {"/Sessions", "/CRT", "/NBACK", "/DSST", "/TMT", "/QUESTIONAIRE"}) {
        EXPECT_EQ(QDir(left.home + "/0" + folder).entryList(QDir::Files), QDir(straight.home + "/0" + folder).entryList(QDir::Files))
            << folder;
    }
    // What was played before the break is stored exactly as without it.
    for (const char* file : {"/QUESTIONAIRE/_session_0.veska", "/CRT/_session_0.veska"}) {
        EXPECT_FALSE(left.file(file).isEmpty()) << file;
        EXPECT_EQ(left.file(file), straight.file(file)) << file;
    }
    // The header differs only in when the session was completed.
    auto a = AbstractStorage::Load<SessionStorage>(straight.home + "/0/Sessions/ 0.veska");
    auto b = AbstractStorage::Load<SessionStorage>(left.home + "/0/Sessions/ 0.veska");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->TimeStarted, a->TimeStarted);
    EXPECT_EQ(b->SessionFileId, a->SessionFileId);
    EXPECT_EQ(b->stage, Games::TMT);
    EXPECT_EQ(b->tmtSkipped, a->tmtSkipped);
    EXPECT_EQ(b->language, a->language);
    EXPECT_EQ(b->bundleVersion, a->bundleVersion);
    EXPECT_GT(b->TimeCompleted, a->TimeCompleted);
    // Symbol Check is one whole game: the stopped attempt left nothing in it.
    auto nback = s.GetAllGameData<NBackStorage>(RetrievalId::Session);
    ASSERT_EQ(nback.size(), 1u);
    EXPECT_EQ(nback.front()->TrialCount(), 40);
    EXPECT_EQ(nback.front()->StoredCorrectResponses, nback.front()->CalculatedCorrectResponses());
    engine::WallClock::SetSource({});
}
