#pragma once
// A temp home with one selected user, the results scene and stand-ins for its neighbours, and
// records built from compact trial patterns.
#include <QString>
#include <limits>
#include <memory>

#include "app/app_manager.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/audio.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "results/gamification.h"
#include "results/results_scene.h"
#include "results/results_scene_curtain.h"
#include "storage/master_storage.h"

namespace results_test {

using namespace veska;

constexpr double kFrame = 1.0 / 60.0;

// Spotter: 'C' correct at `latency`, 'T' time-out, 'W' wrong button.
inline std::shared_ptr<CRTStorage> Spotter(const QString& pattern, int latency = 400) {
    auto r = std::make_shared<CRTStorage>();
    r->TimeStarted = DateTime::Now();
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(60000);
    int n = 0;
    for (QChar ch : pattern) {
        CRTTrialStorage t;
        t.TrialNumber = ++n;
        t.ImperativeSignal = CRTTestArrowDirection::Left;
        t.Response = CRTTestArrowDirection::Left;
        t.LatencyInMilisecs = latency;
        if (ch == 'T') t.ErrorType = ErrorId::Timeout, t.Response = CRTTestArrowDirection::None, t.LatencyInMilisecs = 2000;
        if (ch == 'W') t.ErrorType = ErrorId::WrongButtonPress, t.Response = CRTTestArrowDirection::Right;
        r->Trials.push_back(t);
    }
    return r;
}
inline std::shared_ptr<CRTStorage> SpotterCorrect(int correct, int latency = 400) {
    return Spotter(QString(correct, 'C'), latency);
}

// Symbol Check: 'C' right answer, 'W' wrong one, all at `latency`.
inline std::shared_ptr<NBackStorage> SymbolCheck(const QString& pattern, int latency = 700) {
    auto r = std::make_shared<NBackStorage>();
    r->TimeStarted = DateTime::Now();
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(60000);
    for (QChar ch : pattern) {
        NBackTrialStorage t;
        t.Stimulus = "1";
        t.Response = ch == 'C' ? "1" : "2";
        t.LatencyInMilisecs = latency;
        r->Trials.push_back(t);
    }
    return r;
}

// Code Breaker: 'C' solved at `latency`, 'E' solved after one wrong press, 'O' left open.
inline std::shared_ptr<DSSTStorage> CodeBreaker(const QString& pattern, int latency = 900) {
    auto r = std::make_shared<DSSTStorage>();
    r->TimeStarted = DateTime::Now();
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(90000);
    for (QChar ch : pattern) {
        DSSTTrialStorage t;
        t.CompletionTimeInMilisecs = ch == 'O' ? 0 : latency;
        t.Errors = ch == 'E' ? 1 : 0;
        r->Trials.push_back(t);
    }
    return r;
}

// Trails: completed in `ms`; segments 'C' clean, 'W' one wrong node, 'L' one lost contact.
inline std::shared_ptr<TMTStorage> Trails(int ms, const QString& pattern = QString(17, 'C')) {
    auto r = std::make_shared<TMTStorage>();
    r->TimeStarted = DateTime::Now();
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(ms);
    for (QChar ch : pattern) {
        TMTTrialStorage t;
        t.TransitionTimeInMilisecs = ms / std::max<int>(1, int(pattern.size()));
        t.WrongNodes = ch == 'W' ? 1 : 0;
        t.LostContacts = ch == 'L' ? 1 : 0;
        r->Trials.push_back(t);
    }
    return r;
}

struct ResultsScene : testing_support::SceneDriver {
    testing_support::TempHome home;
    engine::Runtime rt;
    AppManager* app = nullptr;

    // `phoneVisuals`: the results scene as a phone shows it.
    explicit ResultsScene(bool phoneVisuals = AppManager::UsePhoneVisuals) : SceneDriver(rt) {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        MasterStorage::NewInstance();
        RegisterResultsScene(phoneVisuals);
        for (const char* name : {"InstructionsScene", "MenuScene", "Questionnaire"})
            engine::SceneManager::Register(name, [](engine::World&) {});
        engine::Runtime::SetScreenSize(1920, 1080);
        engine::Audio::SetBackend(engine::AudioBackend::Silent);
        engine::Audio::Reset();
        engine::Tween::Clear();
        app = AppManager::Ensure();
    }

    MasterStorage& storage() { return MasterStorage::Instance(); }
    void storeFreePlay(AbstractStorage& record) { storage().SaveAdHocGame(record); }

    // Free play of `game` that has just stored `record` as its newest game.
    void freePlay(Games game, AbstractStorage& record) {
        app->freePlay = true;
        app->lastFreeplayGame = game;
        storeFreePlay(record);
        open();
    }
    // A session at `stage` holding `record`'s slot.
    SessionStorage& session(Games stage) {
        app->freePlay = false;
        SessionStorage& s = storage().CreateNewSession();
        s.stage = stage;
        return s;
    }

    // Loads the screen and runs its first frame. Its pictures are drawn ahead in one go, so it
    // shows in the frame after (whatever the machine's speed).
    void open() {
        engine::SceneManager::LoadSceneNow("GamificationScene");
        if (ResultsCurtain* c = curtain()) c->frameShareNs = std::numeric_limits<std::int64_t>::max();
        frame();
    }
    ResultsCurtain* curtain() { return rt.world().FindObjectOfType<ResultsCurtain>(); }
    // The screen takes taps once it is shown.
    void untilShown() {
        ASSERT_TRUE(rt.loop().runUntil([this] { return !curtain() || curtain()->shown(); }, 1.0, kFrame));
    }
    void runFor(double seconds) { wait(seconds); }

    Gamification* screen() { return rt.world().FindObjectOfType<Gamification>(); }
    QStringList names() { return screen() ? screen()->metricsToShow() : QStringList(); }
    QString caption(int k) { return screen()->bestOrAverage.at(size_t(k))->text(); }
    QString number(int k) { return screen()->statistic.at(size_t(k))->text(); }

    // A real click on a canvas point (reference px, centre origin) through the event system.
    void clickCanvas(QPointF canvasPoint) {
        untilShown();
        engine::Canvas* canvas = screen()->gameObject()->GetComponent<engine::Canvas>();
        const QPointF at = canvas->canvasToScreen(canvasPoint);
        engine::Input::QueueMouseButton(0, true, at);
        frame();
        engine::Input::QueueMouseButton(0, false, at);
        frame();
    }
    void pressContinue() { clickCanvas(QPointF(screen()->okButton->anchoredPosition().toPointF())); }
    void pressReplay() { clickCanvas(QPointF(screen()->replayButton->anchoredPosition().toPointF())); }
};

}  // namespace results_test
