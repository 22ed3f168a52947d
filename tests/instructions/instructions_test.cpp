// The instructions scene driven through its real screens: which splash opens, the first-time rule,
// quit buttons, tutorial slides, platform variants, the Code Breaker steps and the per-language
// adjustments.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_manager.h"
#include "app/instructions/instructions_manager.h"
#include "app/ui/menu_screen.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "task_framework/disc_node.h"
#include "task_framework/pieces.h"
#include "tasks/questionnaire/questionnaire_manager.h"
#include "tasks/task_scenes.h"
#include "tasks/trails/node_sequence.h"
#include "tasks/trails/tmt_game.h"

using namespace veska;
using engine::GameObject;
using engine::Input;

namespace {

// The order matches the values of Games, so Games(i) and kTasks[i] mean the same task. The names
// are also scene names and, after Splash or Tutorial, screen names.
const char* const kTasks[] = {"CRT", "NBack", "DSST", "TMT"};

// A fresh home with user 1 and stand-ins for the scenes the instructions lead to.
struct Home : testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    AppManager* app = nullptr;

    explicit Home(const QString& language = "English") : SceneDriver(rt) {
        // Set before the storage and the app manager are created, so that they start out with this
        // user.
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        RegisterInstructionsScene();
        // These scenes are empty. Loading one changes the active scene name, and that is all the
        // tests look at.
        for (const char* s : {"CRT", "NBack", "DSST", "TMT", "MenuScene", "GamificationScene"})
            engine::SceneManager::Register(s, [](engine::World&) {});
        // A fixed size keeps positions and tap coordinates the same on every machine.
        engine::Runtime::SetScreenSize(1920, 1080);
        app = AppManager::Ensure();
        AppManager::ApplyLanguage(language);
    }
    // The language is set through a static call and would outlast this object, so it is put back
    // for the tests that follow.
    ~Home() { AppManager::ApplyLanguage("English"); }

};

// Opens the instructions scene in a given state and stops after its first frame, with the splash
// on. The helpers below look objects up by path and touch them through the input queue, as a
// participant would.
struct Instructions : Home {
    InstructionsManager* m = nullptr;

    // Opens the scene for `task`, in free play or as the current stage of a session.
    Instructions(bool freePlay, Games task, PlatformTypes platform = PlatformTypes::Android, const QString& language = "English",
                 const std::function<void()>& beforeOpening = {})
        : Home(language) {
        // Runs when the storage exists but the scene does not, so results stored here are already
        // there when the scene opens.
        if (beforeOpening) beforeOpening();
        app->freePlay = freePlay;
        // The scene learns its task from the last free-play game or from the stage of the current
        // session, depending on freePlay.
        if (freePlay) app->lastFreeplayGame = task;
        else MasterStorage::Instance().CreateNewSession().stage = task;
        engine::SceneManager::LoadSceneNow("InstructionsScene");
        m = rt.world().FindObjectOfType<InstructionsManager>();
        // Set between loading and the first frame, so that frame already works with the platform
        // under test instead of the one the tests run on.
        m->platform = platform;
        frame();  // first frame: the splash
    }

    // Paths start below the canvas. A missing object gives null, which the tests use to check that
    // something was removed.
    GameObject* find(const QString& path) {
        GameObject* canvas = rt.world().Find("CanvasSTD");
        return canvas ? canvas->Find(path) : nullptr;
    }
    MenuScreenAnimController* screen(const QString& name) {
        GameObject* g = find(name);
        return g ? g->GetComponent<MenuScreenAnimController>() : nullptr;
    }
    std::vector<QString> shownScreens() const {
        std::vector<QString> out;
        for (MenuScreenAnimController* s : m->screens)
            if (s->isOn) out.push_back(s->gameObject()->name());
        return out;
    }
    // Canvas objects sit in the drawing scene, whose y runs down from the top of the screen.
    static QPointF screenOf(GameObject* g) {
        const QPointF p = g->localToWorld({0, 0});
        // Touches count y upwards from the bottom edge, so a point 100 below the top of a 1080
        // high screen is touched at 980.
        return {p.x(), engine::Screen::height - p.y()};
    }
    // A participant's tap, a moment after the screen changed.
    void tap(GameObject* g) {
        // Ends only this helper, so nothing is touched when the object is missing.
        ASSERT_NE(g, nullptr);
        wait(0.1);
        // Press and release are queued together at the same point. The two frames after them let
        // the tap be handled and a scene change it asks for take effect, so callers can check the
        // result right away.
        Input::QueueTouch(2, engine::TouchPhase::Began, screenOf(g));
        Input::QueueTouch(2, engine::TouchPhase::Ended, screenOf(g));
        frame();
        frame();
    }
};

// Saves a record with nothing filled in. The type alone decides which task it counts for, and that
// is enough where only the presence of a result matters.
template <class Record> void storeResult() {
    Record r;
    MasterStorage::Instance().SaveAdHocGame(r);
}

void storeResultOf(const QString& task) {
    if (task == "CRT") storeResult<CRTStorage>();
    if (task == "NBack") storeResult<NBackStorage>();
    if (task == "DSST") storeResult<DSSTStorage>();
    if (task == "TMT") storeResult<TMTStorage>();
}

// Every object below `g`, inactive ones included.
void collect(GameObject* g, std::vector<GameObject*>& out) {
    // Goes depth first, with a parent listed before its children. The starting object itself is
    // not included.
    for (GameObject* c : g->children()) {
        out.push_back(c);
        collect(c, out);
    }
}
// Counts the objects below g whose names contain the text. The name of g does not count.
int namesContaining(GameObject* g, const QString& part) {
    std::vector<GameObject*> all;
    collect(g, all);
    return int(std::count_if(all.begin(), all.end(), [&](GameObject* o) { return o->name().contains(part); }));
}

}  // namespace

TEST(Instructions, OpensOnTheSplashOfTheSessionStageAndPlayLoadsItsTask) {
    for (int i = 0; i < 4; ++i) {
        // A session, not free play, so the splash is chosen by the stage.
        Instructions s(false, Games(i));
        EXPECT_EQ(s.m->gameName, kTasks[i]);
        // Compares the whole list, so a second screen left on would fail as well.
        EXPECT_EQ(s.shownScreens(), std::vector<QString>{QString("Splash") + kTasks[i]});
        s.m->PlayClick();
        // The scene change takes effect during a frame, not inside PlayClick.
        s.frame();
        EXPECT_EQ(engine::SceneManager::activeSceneName(), kTasks[i]);
    }
    // The splash texts of Spotter, from their keys.
    Instructions s(true, Games::CRT);
    GameObject* splash = s.find("SplashCRT");
    using S = Strings::S;
    EXPECT_EQ(splash->Find("GameName")->GetComponent<engine::Text>()->text(), AppManager::GetString(S::Spotter));
    // Two strings on two lines. The second is the touch wording, because the fixture uses Android
    // unless told otherwise.
    EXPECT_EQ(splash->Find("TrialsInfo")->GetComponent<engine::Text>()->text(),
              AppManager::GetString(S::CRTSplashTrialsInfo) + "\n" + AppManager::GetString(S::CRT3BTouch));
    EXPECT_EQ(splash->Find("QuitButton/Text")->GetComponent<engine::Text>()->text(), AppManager::GetString(S::MainMenu_Navigation));
    // The splashes of the other tasks exist and carry their texts even while another one is shown.
    // This one has no second line.
    EXPECT_EQ(s.find("SplashTMT/TrialsInfo")->GetComponent<engine::Text>()->text(), AppManager::GetString(S::TMTSplashTrialsInfo));
}

TEST(Instructions, PlayIsOfferedOnlyOnceTheTaskHasAStoredResult) {
    for (int i = 0; i < 4; ++i) {
        const QString task = kTasks[i];
        // The next task in the list, wrapping round, so TMT is paired with CRT.
        const QString other = kTasks[(i + 1) % 4];
        // A result of another task does not count.
        Instructions fresh(true, Games(i), PlatformTypes::Android, "English", [&] { storeResultOf(other); });
        EXPECT_TRUE(fresh.m->firstTime) << task.toStdString();
        fresh.frame();
        // The button is gone from the scene, not just switched off.
        EXPECT_EQ(fresh.find("Splash" + task + "/PlayButton"), nullptr) << task.toStdString();
        GameObject* tutorial = fresh.find("Splash" + task + "/TutorialButton");
        ASSERT_NE(tutorial, nullptr);
        EXPECT_EQ(tutorial->anchoredPosition(), QVector2D(0, -150)) << "the tutorial button takes the play button's place";

        Instructions returning(true, Games(i), PlatformTypes::Android, "English", [&] { storeResultOf(task); });
        EXPECT_FALSE(returning.m->firstTime) << task.toStdString();
        returning.frame();
        ASSERT_NE(returning.find("Splash" + task + "/PlayButton"), nullptr) << task.toStdString();
        // With the play button present the tutorial button sits 150 units lower than for a
        // first-time user.
        EXPECT_EQ(returning.find("Splash" + task + "/TutorialButton")->anchoredPosition(), QVector2D(0, -300));
        // The play button starts the task.
        returning.tap(returning.find("Splash" + task + "/PlayButton"));
        EXPECT_EQ(engine::SceneManager::activeSceneName(), task);
    }
}

TEST(Instructions, QuitButtonsOnlyInFreePlay) {
    Instructions session(false, Games::DSST);
    session.frame();
    // Looks at all four splashes, not only the one being shown.
    for (const char* t : kTasks) EXPECT_EQ(session.find(QString("Splash") + t + "/QuitButton"), nullptr) << t;
    // The manager's own pointer is cleared too, so code that uses it has to allow for null during
    // a session.
    EXPECT_EQ(session.m->quitDSST, nullptr);

    Instructions freePlay(true, Games::DSST);
    for (const char* t : kTasks) EXPECT_NE(freePlay.find(QString("Splash") + t + "/QuitButton"), nullptr) << t;
    freePlay.tap(freePlay.find("SplashDSST/QuitButton"));
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MenuScene");
    // Leaving from the splash must not store a result, as that would count as having played the
    // task.
    EXPECT_EQ(MasterStorage::Instance().GetGameDataCount<DSSTStorage>(RetrievalId::Both), 0);
}

TEST(Instructions, TutorialSlidesStepForwardAndBackAndTheLastStartsTheTask) {
    Instructions s(true, Games::CRT);
    s.tap(s.find("SplashCRT/TutorialButton"));
    EXPECT_EQ(s.shownScreens(), std::vector<QString>{"TutorialCRT"});
    auto* slides = s.find("TutorialCRT")->GetComponent<InstructionsScreen>();
    ASSERT_EQ(slides->stageElements.size(), 4u);
    GameObject* next = s.find("TutorialCRT/NextButton");
    const auto nextCaption = [&] { return next->Find("Text")->GetComponent<engine::Text>()->text(); };
    const auto shownSlide = [&] {
        int shown = -1, count = 0;
        for (int i = 0; i < 4; ++i)
            if (slides->stageElements[size_t(i)]->activeSelf()) shown = i, ++count;
        return count == 1 ? shown : -2;
    };
    EXPECT_EQ(slides->prev->text(), AppManager::GetString(Strings::S::Back_Navigation));

    std::vector<QString> captions;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shownSlide(), i);
        EXPECT_EQ(slides->prevButton->activeSelf(), i > 0) << "slide " << i;
        captions.push_back(nextCaption());
        if (i < 3) s.tap(next);
    }
    const QString N = AppManager::GetString(Strings::S::Next), St = AppManager::GetString(Strings::S::Start);
    EXPECT_EQ(captions, (std::vector<QString>{N, N, N, St}));

    // Back twice, then once more than there are slides before it: it stays on the first.
    s.tap(s.find("TutorialCRT/PrevButton"));
    EXPECT_EQ(shownSlide(), 2);
    slides->PrevButtonPress();
    slides->PrevButtonPress();
    slides->PrevButtonPress();
    EXPECT_EQ(slides->stage, 0);
    EXPECT_EQ(shownSlide(), 0);
    EXPECT_FALSE(slides->prevButton->activeSelf());
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");

    for (int i = 0; i < 3; ++i) slides->NextButtonPress();
    s.tap(next);  // "Start" on the last slide
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "CRT");
}

TEST(Instructions, OnlyThePlatformsVariantStays) {
    struct Case {
        PlatformTypes platform;
        const char* removed;
        const char* kept;
    };
    const Case cases[] = {{PlatformTypes::Android, "KBM", "Touch"}, {PlatformTypes::Windows, "Touch", "KBM"},
                          {PlatformTypes::OSX, "Touch", "KBM"},     {PlatformTypes::WebGL, "Touch", "KBM"},
                          {PlatformTypes::Linux, "KBM", "Touch"},   {PlatformTypes::IOS, "KBM", "Touch"}};
    for (const Case& c : cases) {
        Instructions s(true, Games::CRT, c.platform);
        for (const char* t : kTasks) {
            const QString name = QString("Tutorial") + t;
            s.m->ShowScreen(name);
            s.frame();
            GameObject* tutorial = s.find(name);
            EXPECT_EQ(namesContaining(tutorial, c.removed), 0) << name.toStdString() << " on " << ToString(c.platform).toStdString();
            EXPECT_GT(namesContaining(tutorial, c.kept), 0) << name.toStdString() << " on " << ToString(c.platform).toStdString();
        }
        // The slides themselves stay; only their variant content goes.
        EXPECT_EQ(s.find("TutorialNBack")->GetComponent<InstructionsScreen>()->stageElements.size(), 5u);
        const bool touch = QString(c.kept) == "Touch";
        EXPECT_EQ(s.m->CRT2Touch != nullptr, touch);
        EXPECT_EQ(s.m->CRT2KBM != nullptr, !touch);
        EXPECT_EQ(s.m->DSS3BKBM != nullptr, !touch);
        EXPECT_NE(s.m->DSS3A, nullptr);
        EXPECT_EQ(s.m->TMT4KBM ? s.m->TMT4KBM->text() : s.m->TMT4Touch->text(), AppManager::GetString(Strings::S::TMT4));
    }
}

TEST(Instructions, CodeBreakerTutorialShowsItsStepsOneAtATime) {
    Instructions s(true, Games::DSST);
    s.m->InstructionsClick();
    s.frame();
    auto* steps = s.find("TutorialDSST")->GetComponent<DSSTutorialScript>();
    ASSERT_EQ(steps->StepOverlays.size(), 3u);
    // Lists the visible steps, numbered from 1, so an overlay that stays on after its step shows
    // up as a second entry.
    const auto shown = [&] {
        std::vector<int> out;
        for (int i = 0; i < 3; ++i)
            if (steps->StepOverlays[size_t(i)]->activeSelf()) out.push_back(i + 1);
        return out;
    };
    GameObject* next = s.find("TutorialDSST/NextButton");
    const QString nextStep = AppManager::GetString(Strings::S::Next), finish = AppManager::GetString(Strings::S::Start);
    EXPECT_EQ(shown(), std::vector<int>{1});
    EXPECT_EQ(steps->NextButtonLabel->text(), nextStep);
    s.tap(next);
    EXPECT_EQ(shown(), std::vector<int>{2});
    EXPECT_EQ(steps->NextButtonLabel->text(), nextStep);
    s.tap(next);
    EXPECT_EQ(shown(), std::vector<int>{3});
    // The caption changes together with the last step, since the next press starts the task
    // instead of showing another step.
    EXPECT_EQ(steps->NextButtonLabel->text(), finish);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
    s.tap(next);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "DSST");
}

TEST(Instructions, SlidesShowTheTasksOwnPieces) {
    Instructions s(true, Games::CRT);
    // Spotter's buttons and arrows carry the task's usher look; the other tasks' pictures are disc pieces.
    EXPECT_GE(s.find("TutorialCRT/Slide2")->GetComponentsInChildren<UsherLook>(true).size(), 4u);
    // These slides have not been opened, so the search has to include inactive objects, which is
    // what the true asks for.
    for (const char* t : {"TutorialNBack/Slide5", "TutorialDSST/Board", "TutorialTMT/Slide1"})
        EXPECT_GE(s.find(t)->GetComponentsInChildren<DiscNodeController>(true).size(), 5u) << t;
}

// Every Trails tutorial picture shows the labels the task will show, in every language.
TEST(Instructions, TrailsPicturesShowTheTasksOwnLabels) {
    for (const char* language : {"Korean", "Chinese", "Japanese", "Arabic", "German"}) {
        // Wired as the app wires it: the tutorial takes the task's labels.
        Instructions s(true, Games::TMT, PlatformTypes::Android, language, [] {
            RegisterTaskScenes();
            RegisterInstructionsScene(AttachTrailsTutorialLabels);
        });
        const QString labels = TMTLabels::ForLanguage(language);
        for (int slide = 1; slide <= 5; ++slide) {
            GameObject* picture = s.find("TutorialTMT/Slide" + QString::number(slide));
            ASSERT_NE(picture, nullptr);
            QStringList shown;
            for (auto* node : picture->GetComponentsInChildren<DiscNodeController>(true))
                shown << node->gameObject()->GetComponentInChildren<engine::Text>(true)->text();
            ASSERT_EQ(shown.size(), 10) << language << " slide " << slide;
            for (int k = 0; k < 10; ++k) EXPECT_EQ(shown[k], labels.mid(k, 1)) << language << " slide " << slide;
        }
    }
}

TEST(Instructions, LanguageAdjustments) {
    {
        // The Code Breaker steps speak the interface language.
        Instructions german(true, Games::DSST, PlatformTypes::Android, "German");
        german.m->InstructionsClick();
        german.frame();
        auto* steps = german.find("TutorialDSST")->GetComponent<DSSTutorialScript>();
        EXPECT_EQ(steps->NextButtonLabel->text(), AppManager::GetString(Strings::S::Next));
        // Rules out a caption that kept this English text and was never translated.
        EXPECT_NE(steps->NextButtonLabel->text(), "Next Step");
    }
    {
        Instructions arabic(true, Games::NBack, PlatformTypes::Android, "Arabic");
        // The text box is set to a width of 1400 for Arabic. The English case further down checks
        // that it is narrower otherwise.
        EXPECT_EQ(arabic.m->CRT1->gameObject()->sizeDelta().x(), 1400);
        EXPECT_EQ(arabic.find("TutorialNBack/Slide1/HungarianExtra"), nullptr);
        GameObject* q = arabic.find("TutorialNBack/Slide5/QuestionMarkAnchor/QuestionMark");
        // The question mark starts at its anchor and is moved 20 units to the left only after a
        // delay. Checking before and after the wait shows that the move is not made at once.
        EXPECT_EQ(q->anchoredPosition().x(), 0);
        arabic.wait(0.55);
        EXPECT_EQ(q->anchoredPosition(), QVector2D(-20, 0));
    }
    {
        Instructions arabicWindows(true, Games::NBack, PlatformTypes::Windows, "Arabic");
        arabicWindows.wait(0.55);
        // After the same wait there is still no move, so the shift applies to Arabic on Android
        // but not on Windows.
        EXPECT_EQ(arabicWindows.find("TutorialNBack/Slide5/QuestionMarkAnchor/QuestionMark")->anchoredPosition().x(), 0);
    }
    {
        Instructions english(true, Games::NBack);
        EXPECT_LT(english.m->CRT1->gameObject()->sizeDelta().x(), 1400);
        english.frame();
        EXPECT_EQ(english.find("TutorialNBack/Slide1/HungarianExtra"), nullptr);
    }
    // Hungarian keeps its extra element; on Windows it sits 4 units further right.
    float x[2] = {0, 0};
    int i = 0;
    for (PlatformTypes p : {PlatformTypes::Android, PlatformTypes::Windows}) {
        Instructions hungarian(true, Games::NBack, p, "Hungarian");
        hungarian.frame();
        GameObject* extra = hungarian.find("TutorialNBack/Slide1/HungarianExtra");
        ASSERT_NE(extra, nullptr);
        x[i++] = extra->anchoredPosition().x();
    }
    EXPECT_FLOAT_EQ(x[1], x[0] + 4);
}

TEST(Instructions, TheQuestionnaireOfASessionLeadsToTheSpotterSplash) {
    // Uses Home alone, because here the flow of the session has to open the instructions and not
    // the fixture.
    Home h;
    RegisterQuestionnaireScene();
    h.app->StartTest();
    // Two frames let the scene change finish and the new scene run once before its manager is
    // looked up. The same is done after the outro.
    h.frame();
    h.frame();
    ASSERT_EQ(engine::SceneManager::activeSceneName(), "Questionnaire");
    auto* q = h.rt.world().FindObjectOfType<QuestionnaireManager>();
    q->IntroOkTapped();
    // Gives five answers, each with a different value. They have to come between the intro and the
    // outro.
    for (int a : {0, 1, 2, 3, 4}) q->SubmitAnswer(a);
    q->OutroOkTapped();
    h.frame();
    h.frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "InstructionsScene");
    // The session has moved on to its next stage by itself, and the splash below is chosen from
    // that.
    EXPECT_EQ(AppManager::ActiveSession()->stage, Games::CRT);
    auto* m = h.rt.world().FindObjectOfType<InstructionsManager>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameName, "CRT");
    EXPECT_TRUE(h.rt.world().Find("SplashCRT")->GetComponent<MenuScreenAnimController>()->isOn);
    // This is a session, so the splash has no quit button.
    EXPECT_EQ(m->quitCRT, nullptr);
}
