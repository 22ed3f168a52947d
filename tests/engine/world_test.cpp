// Frame loop, life cycle, scenes, routines and invokes on a manual clock.
#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/frame_loop.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"

using namespace engine;

namespace {

// Drives a Runtime by calling tick with a chosen frame length, so each test decides how much time
// passes and checks what the world did with it. The behaviours defined here write down what
// reached them, as log lines, time pairs or marks with a frame number, and the tests compare those
// records with exact contents. Time and SceneManager are used through static names, so a test that
// changes timeScale sets it back to 1 at its end. A Recorder's log is declared before the Runtime,
// because callbacks made while the world is torn down still write to it.
struct Recorder : Behaviour {
    std::vector<std::string>* log;
    std::string tag;
    Recorder(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    void Awake() override { log->push_back(tag + ":Awake"); }
    void OnEnable() override { log->push_back(tag + ":OnEnable"); }
    void Start() override { log->push_back(tag + ":Start"); }
    void Update() override { log->push_back(tag + ":Update"); }
    void LateUpdate() override { log->push_back(tag + ":LateUpdate"); }
    void OnDisable() override { log->push_back(tag + ":OnDisable"); }
    void OnDestroy() override { log->push_back(tag + ":OnDestroy"); }
};

// Records Time::time at Update and LateUpdate of every frame.
struct TimeProbe : Behaviour {
    // One pair per frame: the time seen in Update first, the time seen in LateUpdate second.
    std::vector<std::pair<double, double>> seen;
    double atUpdate = 0;
    void Update() override { atUpdate = Time::time; }
    void LateUpdate() override { seen.emplace_back(atUpdate, Time::time); }
};

}  // namespace

TEST(FrameLoop, FrameTimeIsTheFrameStartTimeAndDeltaIsThePreviousFrame) {
    Runtime rt;
    auto* probe = rt.world().Create("probe")->AddComponent<TimeProbe>();
    // The argument is added to the clock before the behaviours run, so the three frames see 0,
    // then 0.016, then 0.016 + 0.034 = 0.050.
    rt.loop().tick(0);
    rt.loop().tick(0.016);
    rt.loop().tick(0.034);
    // An assert, because the element at index 2 is read below and must exist.
    ASSERT_EQ(probe->seen.size(), 3u);
    for (auto [u, l] : probe->seen) EXPECT_EQ(u, l);  // the same all frame long
    EXPECT_DOUBLE_EQ(probe->seen[2].first, 0.050);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.034f);
    Time::timeScale = 0;  // paused: scaled time stands, real time runs
    rt.loop().tick(0.5);
    // The half second is multiplied by a scale of 0, so scaled time stays at 0.050 while real time
    // goes to 0.050 + 0.5 = 0.550.
    EXPECT_DOUBLE_EQ(Time::time, 0.050);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup, 0.550);
    // The scale is static and not part of this Runtime, so it is put back for the tests that
    // follow.
    Time::timeScale = 1;
}

TEST(FrameLoop, LifeCycleOrderAndDestroyAtTheEndOfTheFrame) {
    std::vector<std::string> log;  // outlives the world, which logs into it as it goes
    Runtime rt;
    GameObject* a = rt.world().Create("a");
    a->AddComponent<Recorder>(&log, "a");
    // Both calls come from inside AddComponent, before any tick. Start is held back until the next
    // frame.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    log.clear();
    rt.loop().tick(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"a:Start", "a:Update", "a:LateUpdate"}));

    // An object created and one destroyed during Update: iteration is unharmed, the new one
    // starts next frame, the destroyed one is gone after this frame.
    struct Spawner : Behaviour {
        GameObject* victim = nullptr;
        std::vector<std::string>* log = nullptr;
        // Limits the spawner to one round. Without it each later Update would create another "b"
        // and pass Destroy a pointer to an object that is already gone.
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            gameObject()->world()->Create("b")->AddComponent<Recorder>(log, "b");
            // This marks the object and leaves it in place until the frame ends, so the loop that
            // is calling Update does not lose an element under its feet.
            Destroy(victim);
        }
    };
    auto* sp = rt.world().Create("spawner")->AddComponent<Spawner>();
    // Filling the fields after AddComponent is early enough, since Update, which reads them, first
    // runs in the next tick.
    sp->victim = a;
    sp->log = &log;
    log.clear();
    rt.loop().tick(0.016);  // the spawner starts and acts in its first Update
    EXPECT_EQ(rt.world().Find("a"), nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "a:OnDestroy"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "a:LateUpdate"), log.end());  // marked: no further part
    EXPECT_EQ(std::find(log.begin(), log.end(), "b:Update"), log.end());
    log.clear();
    rt.loop().tick(0.016);
    // The comparison is exact, so it also shows that "a" adds nothing more, and that the missed
    // first frame of "b" is not made up by a second Update.
    EXPECT_EQ(log, (std::vector<std::string>{"b:Start", "b:Update", "b:LateUpdate"}));
}

TEST(FrameLoop, DeactivationCallsOnDisableAndSkipsUpdates) {
    std::vector<std::string> log;
    Runtime rt;
    GameObject* parent = rt.world().Create("p");
    GameObject* child = parent->CreateChild("c");
    child->AddComponent<Recorder>(&log, "c");
    rt.loop().tick(0.016);
    log.clear();
    // Only the parent is switched off. The child keeps its own setting, but counts as inactive
    // because activeInHierarchy takes its ancestors into account.
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    rt.loop().tick(0.016);
    // A single OnDisable and no Update or LateUpdate, although a whole frame ran after the switch.
    EXPECT_EQ(log, (std::vector<std::string>{"c:OnDisable"}));
    EXPECT_EQ(rt.world().Find("c"), nullptr);  // finders see active objects only
    // Looking up a child through its parent does reach inactive objects, unlike the lookup through
    // the world just above.
    EXPECT_EQ(parent->Find("c"), child);
}

TEST(FrameLoop, AnInactiveObjectWakesWhenActivatedAndStartsOnTheNextFrame) {
    std::vector<std::string> log;
    Runtime rt;
    GameObject* parent = rt.world().Create("p");
    // Done before the child gets its component, so that the component is added under an inactive
    // parent and its Awake has to wait.
    parent->SetActive(false);
    parent->CreateChild("c")->AddComponent<Recorder>(&log, "c");
    rt.loop().tick(0.016);
    rt.loop().tick(0.016);
    EXPECT_EQ(log, std::vector<std::string>{}) << "nothing runs while inactive, not even Awake";
    parent->SetActive(true);
    // The delayed Awake and OnEnable run within SetActive itself, before the next tick. Start
    // again waits for the frame.
    EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
    log.clear();
    rt.loop().tick(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"c:Start", "c:Update", "c:LateUpdate"}));
    log.clear();
    // Start runs once: off and on again only disables and enables.
    parent->SetActive(false);
    parent->SetActive(true);
    rt.loop().tick(0.016);
    // Awake and Start are both missing from the exact list, so each belongs to the first
    // activation only.
    EXPECT_EQ(log, (std::vector<std::string>{"c:OnDisable", "c:OnEnable", "c:Update", "c:LateUpdate"}));
}

TEST(Scenes, SurvivorsSurviveOthersAreRebuiltAndListenersHearTheName) {
    Runtime rt;
    int builds = 0;
    SceneManager::Register("Alpha", [&](World& w) {
        ++builds;
        w.Create("alpha-content");
    });
    SceneManager::Register("Beta", [](World& w) { w.Create("beta-content"); });
    std::vector<QString> heard;
    SceneManager::AddSceneLoaded([&](const QString& n) { heard.push_back(n); });
    // Builds the scene at once, without a tick, which makes builds 1 and puts the first "Alpha"
    // into heard.
    ASSERT_TRUE(SceneManager::LoadSceneNow("Alpha"));
    GameObject* keeper = rt.world().Create("keeper");
    keeper->CreateChild("keeper-child");
    // Called on the parent alone. The child survives the scene change with it, as the check on
    // "keeper-child" shows.
    keeper->DontDestroyOnLoad();

    SceneManager::LoadScene("Beta");  // deferred to the end of the frame
    // LoadScene has only noted the request so far, so the old content can still be found until the
    // tick finishes.
    EXPECT_NE(rt.world().Find("alpha-content"), nullptr);
    rt.loop().tick(0.016);
    EXPECT_EQ(rt.world().Find("alpha-content"), nullptr);
    EXPECT_NE(rt.world().Find("beta-content"), nullptr);
    // The same pointer as before, so the object was kept and not copied or built anew.
    EXPECT_EQ(rt.world().Find("keeper"), keeper);
    EXPECT_NE(rt.world().Find("keeper-child"), nullptr);
    SceneManager::LoadScene("Alpha");
    rt.loop().tick(0.016);
    // One build by LoadSceneNow and one by the second, deferred load: coming back to a scene runs
    // its registered function again.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(heard, (std::vector<QString>{"Alpha", "Beta", "Alpha"}));
    EXPECT_EQ(SceneManager::activeSceneName(), "Alpha");
    // A name that was never registered is reported by the return value.
    EXPECT_FALSE(SceneManager::LoadSceneNow("NoSuchScene"));
}

namespace {
struct RoutineHost : Behaviour {
    // Each mark is a step name with the frame number it was reached in, so a test can check both
    // order and timing.
    std::vector<std::pair<std::string, long long>> marks;
    bool flag = false;
    void mark(const char* m) { marks.emplace_back(m, Time::frameCount); }
    // Goes through the kinds of wait one after another and leaves a mark behind each, so the frame
    // number of a mark tells when that wait ended.
    Routine Steps() {
        mark("start");
        co_await NextFrame{};
        mark("next");
        co_await Seconds{0.1f};
        mark("seconds");
        // The predicate captures just the pointer to the host and reads flag anew each time it is
        // asked, so a test can release the routine from outside.
        co_await Until{[this] { return flag; }};
        mark("until");
        co_await EndOfFrame{};
        mark("eof");
        // Awaiting another routine runs it up to its own first wait straight away, and this one
        // goes on when that one has ended.
        co_await Child();
        mark("after-child");
    }
    Routine Child() {
        mark("child");
        co_await NextFrame{};
        mark("child-next");
    }
    // Has no end of its own, so marks keep coming until something stops it from outside. That
    // makes it fit for the stop tests.
    Routine Forever() {
        for (;;) {
            mark("tick");
            co_await NextFrame{};
        }
    }
    Routine Real() {
        // Measured in real time, unlike Seconds in Steps, which follows the scaled clock.
        co_await RealSeconds{0.05f};
        mark("real");
    }
};
}  // namespace

TEST(Routines, ResumeOnTheRightFrame) {
    Runtime rt;
    auto* h = rt.world().Create("h")->AddComponent<RoutineHost>();
    rt.loop().tick(0);           // frame 1
    h->StartCoroutine(h->Steps());  // runs to its first wait at once
    ASSERT_EQ(h->marks.size(), 1u);
    EXPECT_EQ(h->marks[0], std::make_pair(std::string("start"), 1LL));
    rt.loop().tick(1.0 / 60);  // frame 2: next; waits 0.1 s from t=1/60
    EXPECT_EQ(h->marks.back(), std::make_pair(std::string("next"), 2LL));
    for (int i = 0; i < 5; ++i) rt.loop().tick(1.0 / 60);  // t = 6/60 = 0.1 < 1/60 + 0.1
    EXPECT_EQ(h->marks.back().first, "next");
    rt.loop().tick(1.0 / 60);  // t = 7/60 ≥ 0.1167
    // Frame 8 is frame 2, where the wait began, plus the five ticks of the loop and the one just
    // made.
    EXPECT_EQ(h->marks.back(), std::make_pair(std::string("seconds"), 8LL));
    rt.loop().tick(1.0 / 60);
    // The flag is still false, so frame 9 passes without a new mark.
    EXPECT_EQ(h->marks.back().first, "seconds");
    h->flag = true;
    rt.loop().tick(1.0 / 60);  // until and end of frame in the same frame
    ASSERT_GE(h->marks.size(), 5u);
    EXPECT_EQ(h->marks[3], std::make_pair(std::string("until"), 10LL));
    EXPECT_EQ(h->marks[4], std::make_pair(std::string("eof"), 10LL));
    // The child's first mark carries the same frame number as "eof", so starting a nested routine
    // costs no frame.
    EXPECT_EQ(h->marks.back(), std::make_pair(std::string("child"), 10LL));
    rt.loop().tick(1.0 / 60);
    EXPECT_EQ(h->marks[6], std::make_pair(std::string("child-next"), 11LL));
    // The outer routine goes on in the very frame in which its child ends, so both marks carry
    // frame 11.
    EXPECT_EQ(h->marks[7], std::make_pair(std::string("after-child"), 11LL));
}

// GCC 12 destroys the temporaries of a co_await expression twice, so a wait written in place must
// own nothing: a predicate that owns memory is refused at compile time, one that points is taken.
TEST(Routines, WaitsOwnNothingSoAnInPlaceWaitIsSafe) {
    // With a trivial destructor, destroying the same wait twice does nothing, and copying it is a
    // plain copy of bytes.
    static_assert(std::is_trivially_destructible_v<Until> && std::is_trivially_copyable_v<Until>);
    int frames = 0;
    auto pointing = [&frames] { return frames > 2; };
    auto owningShared = [p = std::make_shared<int>(1)] { return *p > 0; };
    auto owningText = [t = QString("done")] { return t.isEmpty(); };
    // Owns nothing and is trivially copyable, yet eight pointers are too many: Until limits the
    // size of a predicate as well as its kind.
    auto tooBig = [a = std::array<void*, 8>{}] { return a[0] == nullptr; };
    // Wraps the very lambda that is accepted on its own, but a std::function has a destructor that
    // does work and may hold memory, so it is refused.
    std::function<bool()> erased = pointing;
    static_assert(std::is_constructible_v<Until, decltype(pointing)>);
    static_assert(std::is_constructible_v<Until, bool (*)()>);
    static_assert(!std::is_constructible_v<Until, decltype(owningShared)>);
    static_assert(!std::is_constructible_v<Until, decltype(owningText)>);
    static_assert(!std::is_constructible_v<Until, decltype(tooBig)>);
    static_assert(!std::is_constructible_v<Until, decltype(erased)>);

    struct Host : Behaviour {
        int* frames = nullptr;
        bool done = false;
        Routine Wait() {
            int wanted = 3;  // a routine's local lives as long as it waits
            // Holds only the host pointer and a reference to the local, so it passes the rules
            // checked above. It also counts its own calls, which shows how often a wait is asked.
            co_await Until{[this, &wanted] { return ++*frames >= wanted; }};
            done = true;
        }
    };
    Runtime rt;
    auto* h = rt.world().Create("h")->AddComponent<Host>();
    // Must be set before the routine waits, because the predicate writes through this pointer.
    h->frames = &frames;
    rt.loop().tick(0);
    h->StartCoroutine(h->Wait());
    for (int i = 0; i < 2; ++i) rt.loop().tick(1.0 / 60);
    EXPECT_FALSE(h->done);
    rt.loop().tick(1.0 / 60);
    EXPECT_TRUE(h->done);
    // Three ticks gave three calls: the predicate is asked once per frame, first in the tick after
    // the start, and no more once it has said yes.
    EXPECT_EQ(frames, 3);
}

TEST(Routines, StopOneStopAllAndStopWithTheObject) {
    Runtime rt;
    GameObject* g = rt.world().Create("h");
    auto* h = g->AddComponent<RoutineHost>();
    rt.loop().tick(0);
    // The returned number identifies this one routine, so it can be stopped while its twin runs
    // on.
    const int a = h->StartCoroutine(h->Forever());
    h->StartCoroutine(h->Forever());
    EXPECT_TRUE(h->IsRunning(a));
    h->StopCoroutine(a);
    EXPECT_FALSE(h->IsRunning(a));
    // Both routines marked a "tick" as they were started, so the record is emptied before the
    // frame is counted.
    h->marks.clear();
    rt.loop().tick(0.016);
    EXPECT_EQ(h->marks.size(), 1u);  // only the second one
    h->StopAllCoroutines();
    h->marks.clear();
    rt.loop().tick(0.016);
    EXPECT_TRUE(h->marks.empty());
    h->StartCoroutine(h->Forever());
    g->SetActive(false);  // deactivation stops routines
    // Cleared after the deactivation, since starting the routine had already left a mark.
    h->marks.clear();
    rt.loop().tick(0.016);
    EXPECT_TRUE(h->marks.empty());
    g->SetActive(true);
    h->StartCoroutine(h->Forever());
    Destroy(g);
    rt.loop().tick(0.016);  // the object goes; its routine must not run afterwards
    rt.loop().tick(0.016);
    // Neither g nor h may be touched after the destruction, so reaching this line without a crash
    // is the check.
    SUCCEED();
}

TEST(Routines, RealSecondsIgnoreTheTimeScale) {
    Runtime rt;
    auto* h = rt.world().Create("h")->AddComponent<RoutineHost>();
    rt.loop().tick(0);
    Time::timeScale = 0;
    h->StartCoroutine(h->Real());
    rt.loop().tick(0.03);
    // After 0.03 s of real time the 0.05 s wait is not over. The next tick brings it to 0.06 s.
    // Scaled time stands at 0 throughout, so a scaled wait would never end.
    EXPECT_TRUE(h->marks.empty());
    rt.loop().tick(0.03);
    ASSERT_EQ(h->marks.size(), 1u);
    EXPECT_EQ(h->marks[0].first, "real");
    Time::timeScale = 1;
}

TEST(Invoke, CallsTheMethodByNameWhenDueAndCanBeCancelled) {
    Runtime rt;
    struct Host : Behaviour {
        std::vector<double> calls;
        void Awake() override {
            // Ties the name to a function, since C++ cannot find a method by its name. Awake runs
            // inside AddComponent, so the name is known before the test calls Invoke.
            RegisterMethod("Ping", [this] { calls.push_back(Time::time); });
        }
    };
    auto* h = rt.world().Create("h")->AddComponent<Host>();
    rt.loop().tick(0);
    h->Invoke("Ping", 0.05f);
    EXPECT_TRUE(h->IsInvoking("Ping"));
    // The clock reads 0.02, 0.04 and 0.06 in these frames. The call is due at 0.05, so it comes in
    // the third.
    for (int i = 0; i < 3; ++i) rt.loop().tick(0.02);
    ASSERT_EQ(h->calls.size(), 1u);
    EXPECT_NEAR(h->calls[0], 0.06, 1e-9);  // first frame at or after the due time
    // An invoke is used up by its call.
    EXPECT_FALSE(h->IsInvoking("Ping"));
    h->Invoke("Ping", 0.01f);
    h->CancelInvoke("Ping");
    rt.loop().tick(0.02);
    // The cancelled call was due at about 0.07 and this frame reached 0.08, so it would have shown
    // up as a second entry.
    EXPECT_EQ(h->calls.size(), 1u);
}
