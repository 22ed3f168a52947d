// A whole session through the real scenes, played by the simulated participant.
#include <QDir>
#include <gtest/gtest.h>

#include "app/app_manager.h"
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
