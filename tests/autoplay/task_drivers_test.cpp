// The simulated participant playing single task scenes: profiles end in the outcomes they should.
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "autoplay/drivers.h"
#include "common/test_support.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "tasks/code_breaker/code_breaker_scene.h"
#include "tasks/code_breaker/dss_game.h"
#include "tasks/spotter/crt_game.h"
#include "tasks/symbol_check/symbol_check_scene.h"
#include "tasks/symbol_check/tbt_game.h"
#include "tasks/trails/tmt_game.h"

using namespace veska;
using namespace veska::autoplay;

namespace {

// A window that changes shape while the task runs: `from` at the start, `to` after `after` s.
struct Window {
    QSize from{1920, 1080};
    double after = -1;  // never
    QSize to;
};

// Plays one task scene to its end and hands back the game's record; `offScreen` gets the presses
// the participant could not make because their target was off the screen.
template <class Game>
auto play(const QString& scene, void (*registerScene)(), const QString& profile, InputKind input, quint64 seed,
          Window window = {}, int* offScreen = nullptr) {
    // Declared before the runtime and so destroyed after it: the temporary home outlives whatever
    // the scenes still do while shutting down.
    testing_support::TempHome home;
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    MasterStorage::NewInstance();
    engine::Runtime rt;
    engine::Runtime::SetWindowSize(window.from);
    registerScene();
    engine::SceneManager::Register("GamificationScene", [](engine::World&) {});
    // Comes before the GamificationScene driver is assigned below, so that the assignment has the
    // last word for that scene.
    RegisterDrivers();
    AppManager::Ensure()->freePlay = true;
    Participant p(rt, *Profile::Named(profile), seed, input, "T");
    engine::SceneManager::LoadSceneNow(scene);
    // Taken while the game object still exists. The shared pointer keeps the record alive after
    // the scene is replaced and the runtime is gone, so the tests can read it once play has
    // returned.
    auto record = rt.world().FindObjectOfType<Game>()->metrics;
    // Until the game hands its result over (the results scene is an empty stand-in here).
    Participant::drivers()["GamificationScene"] = [](Participant& q) { q.done(); };
    // At most 12000 frames, or 200 s of simulated time, which leaves room for a task that runs to
    // its 120 s limit. A run that reaches the cap is not finished and fails the check below.
    for (int frame = 0; !p.finished() && frame < 200 * 60; ++frame) {
        // A change after 8 s falls on frame 480. The default of -1 gives -60, which the frame
        // counter never equals, so the window then keeps its shape.
        if (frame == int(window.after * 60)) engine::Runtime::SetWindowSize(window.to);
        // The participant acts first and the frame then runs with that input. The step is a fixed
        // 1/60 s, so the result does not depend on how fast the machine is.
        p.Step();
        rt.loop().tick(1.0 / 60.0);
    }
    // Giving up counts as a failure too, even if the participant finished. The check does not
    // abort, so the record is still returned and the caller's own checks run as well.
    EXPECT_TRUE(p.finished() && !p.gaveUp()) << scene.toStdString() << " " << p.failure().toStdString();
    if (offScreen) *offScreen = p.offScreenPresses();
    return record;
}

struct Played {
    std::shared_ptr<CRTStorage> record;
};

Played playSpotter(const QString& profile, InputKind input, quint64 seed) {
    return {play<CRTGame>("CRT", [] { RegisterSpotterScene(); }, profile, input, seed)};
}

}  // namespace

TEST(AutoplayDrivers, TypicalSpotterAnswersMostTrialsRightWithEveryInputKind) {
    for (InputKind input : {InputKind::Touch, InputKind::Mouse, InputKind::Keyboard}) {
        const Played r = playSpotter("typical", input, 3);
        ASSERT_TRUE(r.record);
        EXPECT_EQ(r.record->TrialCount(), 40);
        // At least 34 of 40, or 85 percent: the typical profile may make a few mistakes, so a
        // perfect score is not required.
        EXPECT_GE(r.record->CalculatedCorrectResponses(), 34);
        EXPECT_GT(r.record->CalculatedScore(), 0);
        const int mean = r.record->CalculatedAverageLatencyForCorrecResponsesInMillisecs();
        EXPECT_GT(mean, 250);
        EXPECT_LT(mean, 550);
        // The record must name the device that was simulated. Only the first trial is compared.
        const InputTypes expected = input == InputKind::Touch ? InputTypes::Touch
                                    : input == InputKind::Mouse ? InputTypes::Mouse
                                                                : InputTypes::Keyboard;
        EXPECT_EQ(r.record->Trials.front().inputType, expected);
    }
}

TEST(AutoplayDrivers, IdleSpotterTimesOutAndHasNoValidScore) {
    const Played r = playSpotter("idle", InputKind::Touch, 1);
    // A score of -1 marks a game without a valid result; here not one trial was answered.
    EXPECT_EQ(r.record->CalculatedScore(), -1);
    EXPECT_EQ(r.record->CalculatedTimeouts(), r.record->TrialCount());
    EXPECT_LT(r.record->TrialCount(), 40);  // the 120 s limit ended it
}

TEST(AutoplayDrivers, TheSameSeedPlaysTheSameGame) {
    const Played a = playSpotter("erratic", InputKind::Touch, 9);
    const Played b = playSpotter("erratic", InputKind::Touch, 9);
    // Has to stop the test on a mismatch, because the loop below indexes both games by the first
    // one's count.
    ASSERT_EQ(a.record->TrialCount(), b.record->TrialCount());
    // Makes sure the games being compared contain irregular answers; two flawless runs would be
    // weaker evidence that the seed decides everything.
    EXPECT_GT(a.record->CalculatedAnticipations(), 0);
    for (int i = 0; i < a.record->TrialCount(); ++i) {
        EXPECT_EQ(a.record->Trials[size_t(i)].LatencyInMilisecs, b.record->Trials[size_t(i)].LatencyInMilisecs);
        EXPECT_EQ(a.record->Trials[size_t(i)].ErrorType, b.record->Trials[size_t(i)].ErrorType);
    }
}

TEST(AutoplayDrivers, SymbolCheckAndCodeBreakerAreAnsweredWithEveryInputKind) {
    for (InputKind input : {InputKind::Touch, InputKind::Mouse, InputKind::Keyboard}) {
        auto tbt = play<TBTGame>("NBack", [] { RegisterSymbolCheckScene(); }, "typical", input, 4);
        EXPECT_EQ(tbt->TrialCount(), 40);
        EXPECT_GE(tbt->CalculatedCorrectResponses(), 34);
        auto dss = play<DSSGame>("DSST", [] { RegisterCodeBreakerScene(); }, "typical", input, 4);
        EXPECT_GT(dss->CalculatedCorrectResponses(), 20);
        EXPECT_GT(dss->CalculatedScore(), 0) << dss->CalculatedCorrectResponses() << " correct of " << dss->TrialCount();
    }
}

TEST(AutoplayDrivers, TrailsIsDrawnThroughEveryNodeAndTheErraticProfileMakesMistakes) {
    // Touch and mouse only: the trail is drawn with a pointer, so the keyboard is left out.
    for (InputKind input : {InputKind::Touch, InputKind::Mouse}) {
        auto tmt = play<TMTGame>("TMT", RegisterTrailsScene, "typical", input, 5);
        EXPECT_EQ(tmt->TrialCount(), 17);
    }
    auto erratic = play<TMTGame>("TMT", RegisterTrailsScene, "erratic", InputKind::Touch, 6);
    // Mistakes must not cost any of the trail: the erratic run records the same 17 trials as the
    // typical one, along with its wrong nodes and lost contacts.
    EXPECT_EQ(erratic->TrialCount(), 17);
    EXPECT_GT(erratic->CalculatedTotalWrongNodes(), 0);
    EXPECT_GT(erratic->CalculatedLostContacts(), 0);
}

TEST(AutoplayDrivers, ASlowParticipantWhoLetsADigitPassStillWorksThroughCodeBreaker) {
    auto dss = play<DSSGame>("DSST", [] { RegisterCodeBreakerScene(); }, "slow", InputKind::Mouse, 7);
    EXPECT_GT(dss->TrialCount(), 20);  // a passed digit is looked at again, not left for good
}

TEST(AutoplayDrivers, EveryTaskStaysPlayableWhenTheWindowNarrowsMidTask) {
    // A very wide window made 4:3 (a tablet turned, a window dragged narrower) while the task
    // runs: whatever the participant must touch stays on the screen.
    const auto narrowed = [](double after) { return Window{{2560, 1080}, after, {2048, 1536}}; };
    int missed = -1;
    auto crt = play<CRTGame>("CRT", [] { RegisterSpotterScene(); }, "typical", InputKind::Touch, 11, narrowed(8), &missed);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(crt->TrialCount(), 40);
    EXPECT_GE(crt->CalculatedCorrectResponses(), 34);
    auto tbt = play<TBTGame>("NBack", [] { RegisterSymbolCheckScene(); }, "typical", InputKind::Touch, 11, narrowed(8), &missed);
    EXPECT_EQ(missed, 0);
    EXPECT_GE(tbt->CalculatedCorrectResponses(), 34);
    auto dss = play<DSSGame>("DSST", [] { RegisterCodeBreakerScene(); }, "typical", InputKind::Touch, 11, narrowed(8), &missed);
    EXPECT_EQ(missed, 0);
    EXPECT_GT(dss->CalculatedCorrectResponses(), 20);
    auto tmt = play<TMTGame>("TMT", RegisterTrailsScene, "typical", InputKind::Touch, 11, narrowed(6), &missed);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(tmt->TrialCount(), 17);
}
