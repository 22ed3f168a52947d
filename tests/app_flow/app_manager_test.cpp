// The session spine: where results go, which scene comes next, the audio preference and the
// score helpers.
#include <QDir>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/ui/choice_popup.h"
#include "app/singleton.h"
#include "engine/core/application.h"
#include "common/test_support.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "storage/session_storage.h"
#include "storage/test_data.h"
#include "task_framework/performance.h"
#include "task_framework/veska_game.h"

using namespace veska;
using engine::SceneManager;

namespace {

// Member order matters: home is built first, so preferences and storage set up in the constructor
// land in the temporary home, and it is destroyed last, after the runtime. app is a plain pointer
// that Flow does not delete.
struct Flow {
    testing_support::TempHome home;
    engine::Runtime rt;
    AppManager* app;
    // The selected user is set before NewInstance, and the scenes are registered before any test
    // can ask for one. The closing tick(0) runs one frame with no time passing, so tests start
    // after the manager's first frame.
    Flow() {
        engine::PlayerPrefs::SetInt("SelectedUser", 0);
        MasterStorage::NewInstance();
        // The builders are empty, so a loaded scene has a name and no content. Nothing in it moves
        // the session on, and each test makes the GameOver and AdvanceSession calls itself.
        // NimboMenu is not in the list; the test that needs it registers it.
        for (const char* s : {"MenuScene", "Questionnaire", "InstructionsScene", "CRT", "NBack", "DSST", "TMT", "GamificationScene"})
            SceneManager::Register(s, [](engine::World&) {});
        app = AppManager::Ensure();
        rt.loop().tick(0);
    }
    // StartTest, GameOver and AdvanceSession request a scene, and the test sees it as active after
    // this one frame. Calling next() with no request pending just runs a frame and returns the
    // current name, which is how tests show that nothing changed.
    QString next() {
        rt.loop().tick(1.0 / 60);
        return SceneManager::activeSceneName();
    }
    // The record carries a start time and otherwise keeps its defaults, so the tests check where a
    // result goes and not what it contains.
    template <class R> std::shared_ptr<R> record() {
        auto r = std::make_shared<R>();
        r->TimeStarted = DateTime::Now();
        return r;
    }
    // QDir sorts by name by default, so the list does not depend on the order in which records
    // were written. A folder that does not exist also gives an empty list.
    QStringList files(const QString& sub) const {
        return QDir(MasterStorage::Instance().baseFolder + sub).entryList(QDir::Files);
    }
};

}  // namespace

TEST(AppManagerFlow, ASessionVisitsTheScenesInOrderAndStoresEveryRecordInItsSlot) {
    Flow f;
    f.app->StartTest();
    std::vector<QString> seen{f.next()};
    // The questionnaire has no results screen: its GameOver leads straight to the instructions of
    // the next part, and the stage has already moved to CRT by then.
    f.app->GameOver(f.record<QuestionaireStorage>());
    seen.push_back(f.next());
    EXPECT_EQ(AppManager::ActiveSession()->stage, Games::CRT);
    EXPECT_TRUE(MasterStorage::Instance().HasPendingSession());

    f.app->GameOver(f.record<CRTStorage>());
    seen.push_back(f.next());
    // For the four tasks the step is split in two: GameOver stores the record and opens the
    // results screen, then AdvanceSession leaves it for the next task's instructions.
    f.app->AdvanceSession();
    seen.push_back(f.next());
    f.app->GameOver(f.record<NBackStorage>());
    seen.push_back(f.next());
    f.app->AdvanceSession();
    seen.push_back(f.next());
    f.app->GameOver(f.record<DSSTStorage>());
    seen.push_back(f.next());
    f.app->AdvanceSession();
    seen.push_back(f.next());
    f.app->GameOver(f.record<TMTStorage>());
    seen.push_back(f.next());
    // Until the session is completed every finished record is kept on disk with the pending session.
    EXPECT_TRUE(AppManager::ActiveSession()->HasAllTaskRecords());
    // These are file names, in name order and not session order. The questionnaire's file is
    // spelled Questionaire, while its scene is Questionnaire.
    EXPECT_EQ(f.files("/Temp"), (QStringList{"CRT", "DSST", "NBack", "Questionaire", "TMT"}));
    // With all five records present, this call completes the session instead of opening another
    // part: the menu follows, the total rises to 1 and the pending session is gone.
    f.app->AdvanceSession();
    seen.push_back(f.next());

    EXPECT_EQ(seen, (std::vector<QString>{"Questionnaire", "InstructionsScene", "GamificationScene", "InstructionsScene",
                                          "GamificationScene", "InstructionsScene", "GamificationScene", "InstructionsScene",
                                          "GamificationScene", "MenuScene"}));
    EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
    EXPECT_FALSE(MasterStorage::Instance().HasPendingSession());
    // A record made in a session is counted under Session alone; the same kind of record made in
    // free play goes under Adhoc, as the next test shows.
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<CRTStorage>(RetrievalId::Adhoc), 0);
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<CRTStorage>(RetrievalId::Session), 1);
}

TEST(AppManagerFlow, FreePlayArchivesAndReturnsByTask) {
    Flow f;
    f.app->FreeplayGameSelected("NBack");
    EXPECT_EQ(f.next(), "InstructionsScene");
    EXPECT_EQ(f.app->lastFreeplayGame, Games::NBack);
    f.app->GameOver(f.record<NBackStorage>());
    EXPECT_EQ(f.next(), "GamificationScene");
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<NBackStorage>(RetrievalId::Adhoc), 1);
    // In free play there is no next part, so the same call that moves a session forward returns to
    // the menu.
    f.app->AdvanceSession();
    EXPECT_EQ(f.next(), "MenuScene");

    f.app->FreeplayGameSelected("Questionnaire");
    EXPECT_EQ(f.next(), "Questionnaire");
    f.app->GameOver(f.record<QuestionaireStorage>());
    EXPECT_EQ(f.next(), "MenuScene");  // straight back, no results screen
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<QuestionaireStorage>(RetrievalId::Adhoc), 1);

    f.app->FreeplayGameSelected("Nonsense");  // keeps the last task, still opens the instructions
    EXPECT_EQ(f.next(), "InstructionsScene");
    // The scene follows the name passed in, not the remembered task: lastFreeplayGame is still
    // Questionnaire, yet the instructions open and not the questionnaire.
    EXPECT_EQ(f.app->lastFreeplayGame, Games::Questionnaire);
}

TEST(AppManagerFlow, TheAudioPreferenceMutesOnlyWhenItSaysOff) {
    Flow f;
    struct Case { const char* value; float volume; };
    for (Case c : {Case{"Off", 0}, Case{"off", 1}, Case{"On", 1}, Case{nullptr, 1}}) {
        if (c.value) engine::PlayerPrefs::SetString("Audio", c.value);
        else engine::PlayerPrefs::DeleteKey("Audio");
        AppManager::CheckAudioStatus();
        EXPECT_EQ(engine::AudioListener::volume, c.volume) << (c.value ? c.value : "(missing)");
    }
}

// A score's place on the graphs: its height (whole pixels, 0 to 4000 across the band and beyond
// it above), its colour from red through yellow to green, and its number as the labels show it.
TEST(AppManagerScores, HeightColourAndNumberFollowTheScore) {
    const std::pair<int, int> heights[] = {{0, -270}, {1, -270}, {2000, 0}, {3999, 269}, {4000, 270}, {5000, 405}};
    for (const auto& [score, y] : heights) EXPECT_EQ(AppManager::BallGraphYFromScore(score), y) << score;
    EXPECT_EQ(AppManager::ColourFromScore(0), QColor(0xe5, 0x48, 0x4d));
    EXPECT_EQ(AppManager::ColourFromScore(4000), QColor(0x3c, 0xc4, 0x7c));
    const QColor middle = AppManager::ColourFromScore(2000);  // yellow in the middle
    EXPECT_GT(middle.red(), 150);
    EXPECT_GT(middle.green(), 150);
    EXPECT_LT(middle.blue(), 120);
    const std::pair<double, const char*> numbers[] = {{0, ""}, {0.4, ""}, {16.5, "17"}, {-16.5, "-17"}, {3319.6, "3320"}};
    for (const auto& [value, text] : numbers) EXPECT_EQ(AppManager::FormatWhole(value), text) << value;
}

TEST(AppManagerFlow, AGamesFrameTimesAreLoggedForDiagnosis) {
    Flow f;
    engine::LogCapture log;
    PerformanceData d;
    d.AddFrameUpdate(0.0167f);
    d.AddCriticalMoment(0.06f);
    AppManager::GamePerformanceData(d);
    EXPECT_TRUE(log.contains("perfData.avgFrameUpdate: 17"));
    EXPECT_TRUE(log.contains("perfData.GetCriticalSpikes: 1"));
}

// Whether sessions wait to be sent: the sent count against the stored sessions, unless the
// edition that runs counts its own queue.
TEST(AppManagerFlow, UnsentDataIsTheEditionsOwnCountElseSentAgainstStored) {
    Flow f;
    EXPECT_FALSE(AppManager::HasUnsentNimboData());
    DataStorageScript::Generate(MasterStorage::Instance(), {1, 0, 10, 14});
    ASSERT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
    EXPECT_TRUE(AppManager::HasUnsentNimboData());
    engine::PlayerPrefs::SetInt("NimboSentSessionsCount", 1);
    EXPECT_FALSE(AppManager::HasUnsentNimboData());
    bool waiting = true;
    f.app->editionFlow.unsentData = [&waiting] { return waiting; };
    EXPECT_TRUE(AppManager::HasUnsentNimboData());
    waiting = false;
    EXPECT_FALSE(AppManager::HasUnsentNimboData());
}

// The newcomer gives way, not the existing manager: after one frame its whole object is gone from
// the world and Instance() still returns the first.
TEST(AppManagerFlow, ASecondAppManagerDestroysItself) {
    Flow f;
    engine::GameObject* copy = f.rt.world().Create("AppManager (copy)");
    copy->AddComponent<AppManager>();
    f.rt.loop().tick(1.0 / 60);
    EXPECT_EQ(AppManager::Instance(), f.app);
    EXPECT_EQ(f.rt.world().Find("AppManager (copy)"), nullptr);
}

namespace {
// An empty type is enough to use the template; the object's name comes from the text passed to
// Instance.
struct Submitter : veska::Singleton<Submitter> {};
}  // namespace

TEST(Singleton, FindsOrCreatesOneInstanceAndRefusesAfterQuit) {
    engine::Runtime rt;
    Submitter* a = Submitter::Instance("WebSubmission");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->gameObject()->name(), "(singleton) WebSubmission");
    EXPECT_TRUE(a->gameObject()->survivesLoads());
    EXPECT_EQ(Submitter::Instance("WebSubmission"), a);
    engine::LogCapture log;
    // The first object still exists at this point, so the quitting flag alone makes Instance
    // return null.
    engine::Application::SetQuitting(true);
    EXPECT_EQ(Submitter::Instance("WebSubmission"), nullptr);
    // The flag is shared by the whole process. It is put back before the remaining check so that
    // later tests can create singletons again.
    engine::Application::SetQuitting(false);
    EXPECT_TRUE(log.contains("[Singleton] Instance 'WebSubmission' already destroyed on application quit. Won't create again - returning null."));
}

// Flow is not used because its task scenes are empty; here each of the four builds an object that
// finishes the task by itself.
TEST(AppManagerFlow, TestAutoCompleteGameStandsInForEveryTaskOfASession) {
    testing_support::TempHome home;
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    MasterStorage::NewInstance();
    engine::Runtime rt;
    for (const char* s : {"MenuScene", "Questionnaire", "InstructionsScene", "GamificationScene"})
        SceneManager::Register(s, [](engine::World&) {});
    for (const char* s : {"CRT", "NBack", "DSST", "TMT"})
        SceneManager::Register(s, [](engine::World& w) { w.Create("AutoComplete")->AddComponent<TestAutoCompleteGame>(); });
    AppManager* app = AppManager::Ensure();
    std::vector<QString> seen;
    SceneManager::AddSceneLoaded([&](const QString& n) { seen.push_back(n); });
    app->StartTest();
    rt.loop().tick(1.0 / 60);
    app->GameOver(std::make_shared<QuestionaireStorage>());
    // Each pass loads three scenes: instructions, task and results. Four passes make 12, and with
    // the questionnaire first and the menu last the list has 14 names.
    for (int task = 0; task < 4; ++task) {
        rt.loop().tick(1.0 / 60);  // InstructionsScene
        // The instructions scene is empty and would wait forever, so the test opens the task
        // itself; the stage's text is also the scene's name.
        SceneManager::LoadScene(ToString(AppManager::ActiveSession()->stage));
        // The stand-in completes its task a second after the scene opens.
        ASSERT_TRUE(rt.loop().runUntil([] { return SceneManager::activeSceneName() == "GamificationScene"; }, 3));
        app->AdvanceSession();
    }
    // The last AdvanceSession of the loop has requested the menu, but no pass follows to run the
    // frame that loads it.
    rt.loop().tick(1.0 / 60);
    EXPECT_EQ(seen, (std::vector<QString>{"Questionnaire", "InstructionsScene", "CRT", "GamificationScene", "InstructionsScene",
                                          "NBack", "GamificationScene", "InstructionsScene", "DSST", "GamificationScene",
                                          "InstructionsScene", "TMT", "GamificationScene", "MenuScene"}));
    EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<TMTStorage>(RetrievalId::Adhoc), 0);
    auto tmt = MasterStorage::Instance().GetAllGameData<TMTStorage>(RetrievalId::Session).front();
    EXPECT_EQ(tmt->TrialCount(), 10);
    EXPECT_EQ(tmt->CalculatedTimeCompleteGameInMillisecs(), 25000);
}

// ---- leaving a session and continuing it ---------------------------------------------------

namespace {

// A stand-in task: counts its frames, and can hand over a result the way a task's exit step does.
class CountingTask : public VESKAGame {
public:
    // Comparing this count before and after a frame tells whether the task is still being updated.
    int updates = 0;
    void Update() override { ++updates; }
    // Hands over nothing; the tests call GameOver themselves, so they decide when a result
    // arrives.
    void GameExit() override {}
};

// The popup can be checked as soon as this returns, since the frame with the key down has run. The
// release is just queued and is handled in the caller's next frame, so run one before pressing
// again.
void PressEscape(Flow& f) {
    engine::Input::QueueKey(Qt::Key_Escape, true);
    f.rt.loop().tick(1.0 / 60);
    engine::Input::QueueKey(Qt::Key_Escape, false);
}

}  // namespace

// Escape in any scene of a session asks first; leaving keeps the pending session and its results
// and lands on the entry scene of the edition the app was opened as.
TEST(LeavingASession, TheBackKeyAsksAndLeavingKeepsThePendingSession) {
    struct Case {
        const char* edition;
        const char* home;
    };
    for (Case c : {Case{"clinic", "MenuScene"}, Case{"nimbo", "NimboMenu"}}) {
        SCOPED_TRACE(c.edition);
        Flow f;
        SceneManager::Register("NimboMenu", [](engine::World&) {});
        // The edition outlives the Flow, so the end of the loop body sets it back to clinic for
        // later tests.
        SetEdition(c.edition);
        f.app->StartTest();
        f.next();
        f.app->GameOver(f.record<QuestionaireStorage>());
        EXPECT_EQ(f.next(), "InstructionsScene");
        // The raw bytes are kept so that the comparison after leaving catches any change to the
        // stored session or its result, not just a missing file.
        const QByteArray pending = testing_support::ReadFile(MasterStorage::Instance().baseTemporarySession);
        const QByteArray questionnaire = testing_support::ReadFile(MasterStorage::Instance().baseTemp + "/Questionaire");

        PressEscape(f);
        ASSERT_NE(ChoicePopup::Current(), nullptr);
        EXPECT_EQ(ChoicePopup::Current()->gameObject()->name(), "QuitPopup");
        // Carrying on outside a task changes nothing.
        ChoicePopup::Current()->Choose(1);
        EXPECT_EQ(f.next(), "InstructionsScene");
        EXPECT_EQ(ChoicePopup::Current(), nullptr);

        PressEscape(f);
        ASSERT_NE(ChoicePopup::Current(), nullptr);
        // Choice 0 leaves the session and choice 1 carries on. Leaving goes to the edition's own
        // menu and does not count as a completed session.
        ChoicePopup::Current()->Choose(0);
        EXPECT_EQ(f.next(), c.home);
        EXPECT_TRUE(MasterStorage::Instance().HasPendingSession());
        EXPECT_EQ(testing_support::ReadFile(MasterStorage::Instance().baseTemporarySession), pending);
        EXPECT_EQ(testing_support::ReadFile(MasterStorage::Instance().baseTemp + "/Questionaire"), questionnaire);
        EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 0);
        SetEdition("clinic");
    }
}

// In a task the question stops the task at once: nothing it does afterwards reaches the session,
// and the other answer starts that task again from its splash screen.
TEST(LeavingASession, ATaskStopsUnderTheQuestionAndCanBeStartedAgain) {
    Flow f;
    f.app->StartTest();
    f.next();
    f.app->GameOver(f.record<QuestionaireStorage>());
    f.next();
    SceneManager::LoadScene("CRT");
    f.next();
    // The task is added after the frame that loads CRT, so it belongs to that scene's world and
    // not to the instructions being left.
    auto* task = engine::World::current()->Create("Game")->AddComponent<CountingTask>();
    f.next();
    ASSERT_GT(task->updates, 0);

    PressEscape(f);
    ASSERT_NE(ChoicePopup::Current(), nullptr);
    EXPECT_NE(ChoicePopup::Current()->gameObject()->Find("Panel/RestartTaskButton"), nullptr);
    // Read after the frame that opened the question, so it does not matter whether the task was
    // updated once more in that frame.
    const int stoppedAt = task->updates;
    f.next();
    EXPECT_EQ(task->updates, stoppedAt);
    f.app->GameOver(f.record<CRTStorage>());  // a late hand-over from the stopped task
    EXPECT_EQ(f.next(), "CRT");
    EXPECT_EQ(AppManager::ActiveSession()->CRT(), nullptr);

    // Inside a task choice 1 means starting it again, not carrying on. It also ends the refusal of
    // results: the late record above was dropped, while the next one is stored.
    ChoicePopup::Current()->Choose(1);
    EXPECT_EQ(f.next(), "InstructionsScene");
    EXPECT_EQ(AppManager::ActiveSession()->stage, Games::CRT);
    // The new attempt hands over as usual.
    f.app->GameOver(f.record<CRTStorage>());
    EXPECT_EQ(f.next(), "GamificationScene");
    EXPECT_NE(AppManager::ActiveSession()->CRT(), nullptr);
}

TEST(LeavingASession, NoQuestionInFreePlayOrTheMenu) {
    Flow f;
    f.app->FreeplayGameSelected("CRT");
    f.next();
    PressEscape(f);
    EXPECT_EQ(ChoicePopup::Current(), nullptr);
    // This second half has a session in progress but the menu on screen, so it is the scene that
    // keeps the question away and not the lack of a session.
    f.app->StartTest();
    f.next();
    SceneManager::LoadScene("MenuScene");
    f.next();
    PressEscape(f);
    EXPECT_EQ(ChoicePopup::Current(), nullptr);
}

// Begin test with an unfinished session on disk (as after leaving it and starting the app again)
// offers to continue at the first part without a result, naming it.
TEST(ContinuingASession, BeginTestOffersTheFirstUnfinishedPart) {
    struct Case {
        int finished;  // parts with a result, in session order
        Games stage;   // the stage the session was left at
        // The first part without a result, or the stage the session was left at when all five have
        // one.
        Games resumeStage;
        const char* scene;
        Strings::S name;
    };
    // In the third row two parts are finished but the stage is still CRT, because the session was
    // left before AdvanceSession. Resuming at the stored stage would repeat CRT, so the results
    // decide: the first gap is NBack. In the last row there is no gap, so the stage stays TMT and
    // the results screen opens, from which the session can be completed.
    const Case cases[] = {
        {0, Games::Questionnaire, Games::Questionnaire, "Questionnaire", Strings::S::Questionnaire},
        {1, Games::CRT, Games::CRT, "InstructionsScene", Strings::S::Spotter},
        {2, Games::CRT, Games::NBack, "InstructionsScene", Strings::S::SymbolCheck},  // left on the results screen
        {4, Games::TMT, Games::TMT, "InstructionsScene", Strings::S::Trails},
        {5, Games::TMT, Games::TMT, "GamificationScene", Strings::S::Trails},  // only the completion was left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finished);
        Flow f;
        f.app->StartTest();
        SessionStorage* s = AppManager::ActiveSession();
        // Copied now, to prove after the restart that the session read back is the same one and
        // not a new one.
        const DateTime started = s->TimeStarted;
        // The conditions add up: finished = 2 stores the questionnaire and CRT. Using the setters
        // instead of GameOver leaves the stage alone, so each row can set its own.
        if (c.finished > 0) s->SetQuestionaire(f.record<QuestionaireStorage>());
        if (c.finished > 1) s->SetCRT(f.record<CRTStorage>());
        if (c.finished > 2) s->SetNBack(f.record<NBackStorage>());
        if (c.finished > 3) s->SetDSST(f.record<DSSTStorage>());
        if (c.finished > 4) s->SetTMT(f.record<TMTStorage>());
        s->stage = c.stage;
        // Saved after the results and the stage are set, because the restart below reads back just
        // what is on disk.
        MasterStorage::Instance().SaveTemporarySession();
        SceneManager::LoadScene("MenuScene");
        f.next();
        MasterStorage::NewInstance();  // the app started again: nothing in memory

        // The popup is there as soon as the call returns, with no frame in between.
        BeginTest().StartTest();
        ChoicePopup* popup = ChoicePopup::Current();
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(popup->detail, nullptr);
        EXPECT_EQ(popup->detail->text(), AppManager::GetString(c.name));
        popup->Choose(1);
        EXPECT_EQ(f.next(), c.scene);
        SessionStorage* resumed = AppManager::ActiveSession();
        ASSERT_NE(resumed, nullptr);
        EXPECT_EQ(resumed->stage, c.resumeStage);
        EXPECT_EQ(resumed->TimeStarted, started);
        // A value means some part still lacks a result, which holds for each row but the one with
        // 5 finished.
        EXPECT_EQ(AppManager::FirstUnfinished(*resumed).has_value(), c.finished < 5);
        EXPECT_FALSE(f.app->freePlay);
        // The stage it continues at is on disk too.
        EXPECT_EQ(AbstractStorage::Load<SessionStorage>(MasterStorage::Instance().baseTemporarySession)->stage, c.resumeStage);
    }
}

TEST(ContinuingASession, StartingAgainReplacesTheUnfinishedSessionAndNoSessionMeansNoQuestion) {
    Flow f;
    f.app->StartTest();
    f.app->GameOver(f.record<QuestionaireStorage>());
    f.next();
    MasterStorage::NewInstance();
    f.app->StartOrContinueTest();
    ASSERT_NE(ChoicePopup::Current(), nullptr);
    // In this popup choice 0 starts again and choice 1 continues. Starting again drops the old
    // questionnaire result from memory and empties the folder of kept records.
    ChoicePopup::Current()->Choose(0);
    EXPECT_EQ(f.next(), "Questionnaire");
    EXPECT_EQ(AppManager::ActiveSession()->Questionaire(), nullptr);
    EXPECT_TRUE(f.files("/Temp").isEmpty());

    // A second, empty home replaces the first for the rest of the test. The user and the storage
    // are set up again as in Flow, so no pending session is found and the test starts without
    // asking.
    testing_support::TempHome fresh;
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    MasterStorage::NewInstance();
    f.app->StartOrContinueTest();
    EXPECT_EQ(ChoicePopup::Current(), nullptr);
    EXPECT_EQ(f.next(), "Questionnaire");
}
