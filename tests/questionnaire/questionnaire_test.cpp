// The questionnaire driven through its real scene: stages, records, the guards against stray taps,
// and where the finished record goes.
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/localisation/arabic_fixer.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "tasks/questionnaire/questionnaire_manager.h"

using namespace veska;
using engine::Input;

namespace {

struct Questionnaire : testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    AppManager* app = nullptr;
    QuestionnaireManager* m = nullptr;

    explicit Questionnaire(bool session, const QString& language = "English") : SceneDriver(rt) {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        RegisterQuestionnaireScene();
        for (const char* scene : {"InstructionsScene", "MenuScene"}) engine::SceneManager::Register(scene, [](engine::World&) {});
        engine::Runtime::SetScreenSize(1920, 1080);
        app = AppManager::Ensure();
        AppManager::ApplyLanguage(language);
        if (session) app->StartTest();
        else app->FreeplayGameSelected("Questionnaire");
        frame();  // the load happens at the end of this frame
        frame();  // first frame of the scene
        m = rt.world().FindObjectOfType<QuestionnaireManager>();
    }
    ~Questionnaire() { AppManager::ApplyLanguage("English"); }

    static bool on(engine::Component* c) { return c->gameObject()->GetComponent<engine::Animator>()->GetBool("On"); }
    // Canvas objects sit in the drawing scene, whose y runs down from the top of the screen.
    static QPointF screenOf(engine::Component* c) {
        const QPointF p = c->gameObject()->localToWorld({0, 0});
        return {p.x(), engine::Screen::height - p.y()};
    }
    void tap(engine::Component* c) {
        Input::QueueTouch(3, engine::TouchPhase::Began, screenOf(c));
        Input::QueueTouch(3, engine::TouchPhase::Ended, screenOf(c));
        frame();
        frame();
    }
    // Which of the questions 1..5 are shown.
    std::vector<int> questionsShown() const {
        std::vector<int> out;
        for (int i = 1; i <= 5; ++i)
            if (on(m->questionTexts[size_t(i)])) out.push_back(i);
        return out;
    }
};

}  // namespace

TEST(Questionnaire, SessionRunThroughTheButtonsFillsTheSessionAndGoesOnToSpotter) {
    Questionnaire q(true);
    ASSERT_NE(q.m, nullptr);
    EXPECT_EQ(q.m->stage, 0);
    EXPECT_TRUE(q.on(q.m->introButton));
    EXPECT_FALSE(q.on(q.m->questionButtons[0]));
    EXPECT_EQ(q.m->questionTexts[1]->text(), AppManager::GetString(Strings::S::QuestionOne));
    EXPECT_EQ(q.m->answerTexts[4]->text(), AppManager::GetString(Strings::S::AlmostAlways));

    q.wait(0.5);
    q.tap(q.m->introButton);
    ASSERT_EQ(q.m->stage, 1);
    EXPECT_TRUE(q.on(q.m->questionTexts[0]));
    EXPECT_FALSE(q.on(q.m->introButton));

    const int answers[] = {0, 4, 2, 1, 3};
    const float barBefore[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};  // question 1 keeps the scene's value
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(q.questionsShown(), std::vector<int>{i + 1});
        EXPECT_FLOAT_EQ(q.m->scrollBar->value(), barBefore[i]) << "question " << i + 1;
        q.wait(0.5);
        q.tap(q.m->questionButtons[size_t(answers[i])]);
    }
    EXPECT_EQ(q.m->stage, 6);
    EXPECT_TRUE(q.questionsShown().empty());
    EXPECT_TRUE(q.on(q.m->outroButton));
    EXPECT_TRUE(q.on(q.m->outroBlurb));
    EXPECT_FALSE(q.on(q.m->questionButtons[2]));

    q.wait(0.5);
    q.tap(q.m->outroButton);
    q.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
    SessionStorage* s = AppManager::ActiveSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stage, Games::CRT);
    ASSERT_NE(s->Questionaire(), nullptr);
    const auto& t = s->Questionaire()->Trials;
    ASSERT_EQ(t.size(), 5u);
    const AnswerId want[] = {AnswerId::Never, AnswerId::VeryOften, AnswerId::Sometimes, AnswerId::Rarely, AnswerId::Often};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t[size_t(i)].TrialNumber, i + 1);
        EXPECT_EQ(t[size_t(i)].Id, want[i]);
    }
    EXPECT_FALSE(s->Questionaire()->TimeCompleted < s->Questionaire()->TimeStarted);
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<QuestionaireStorage>(RetrievalId::Both), 0);
}

TEST(Questionnaire, StrayTapsAndLateAnswersChangeNothing) {
    Questionnaire q(true);
    // Answer buttons are hidden during the introduction and take no tap.
    q.wait(0.5);
    q.tap(q.m->questionButtons[1]);
    EXPECT_EQ(q.m->stage, 0);
    EXPECT_TRUE(q.m->storage->Trials.empty());

    q.tap(q.m->introButton);
    ASSERT_EQ(q.m->stage, 1);
    // A double tap: the second lands while the next question is still sliding in.
    q.wait(0.5);
    q.tap(q.m->questionButtons[1]);
    q.tap(q.m->questionButtons[1]);
    EXPECT_EQ(q.m->stage, 2);
    EXPECT_EQ(q.m->storage->Trials.size(), 1u);

    // Straight calls: values outside 0..4 store NotAnswered; nothing after the fifth answer counts.
    q.m->SubmitAnswer(7);
    EXPECT_EQ(q.m->storage->Trials.back().Id, AnswerId::NotAnswered);
    EXPECT_EQ(q.m->storage->Trials.back().TrialNumber, 2);
    q.m->SubmitAnswer(0);
    q.m->SubmitAnswer(0);
    q.m->SubmitAnswer(4);
    ASSERT_EQ(q.m->stage, 6);
    q.m->SubmitAnswer(0);
    q.m->AnswerTapped(0);
    EXPECT_EQ(q.m->stage, 6);
    EXPECT_EQ(q.m->storage->Trials.size(), 5u);
    EXPECT_EQ(q.m->storage->Score(), 600 + 0 + 800 + 800 + 0);
    // The introduction's OK is long gone; only the closing OK moves on.
    q.m->IntroOkTapped();
    EXPECT_EQ(q.m->stage, 6);
}

TEST(Questionnaire, FreePlayArchivesTheRecordAndReturnsToTheMenu) {
    Questionnaire q(false);
    q.m->IncrementStage();
    for (int a : {0, 1, 2, 3, 4}) q.m->SubmitAnswer(a);
    q.m->OutroOkTapped();
    q.m->OutroOkTapped();  // a double tap on the closing OK hands the record over once
    q.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    const auto stored = MasterStorage::Instance().GetAllGameData<QuestionaireStorage>(RetrievalId::Adhoc);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Trials.size(), 5u);
    EXPECT_EQ(stored[0]->Score(), 2000);
}

TEST(Questionnaire, ArabicShowsTheAuthoredMiddleAnswer) {
    const QString fixed = ArabicFixer::ForDisplay(QuestionnaireManager::ArabicSometimes + "\n" +
                                                  QuestionnaireManager::ArabicSometimesCount);
    for (const QString language : {"Arabic", "English"}) {
        Questionnaire q(true, language);
        const QString table = AppManager::GetString(Strings::S::Sometimes);
        EXPECT_EQ(q.m->answerTexts[2]->text(), table) << language.toStdString();
        q.wait(0.15);
        EXPECT_EQ(q.m->answerTexts[2]->text(), language == "Arabic" ? fixed : table) << language.toStdString();
        EXPECT_EQ(q.m->answerTexts[1]->text(), AppManager::GetString(Strings::S::Rarely));
    }
    // The range reads 3 to 5 as in every other language, never reversed.
    EXPECT_TRUE(fixed.contains("3-5"));
    EXPECT_FALSE(fixed.contains("5-3"));
}
