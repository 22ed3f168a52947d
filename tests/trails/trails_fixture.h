/*
 * Loads the Trails scene in a known state and lets a test draw on it with a simulated finger or
 * mouse. Pointer calls queue an input event and then run a frame, so the game has seen the event
 * when they return. A stroke is a press, any number of moves or glides, and a release, all sharing
 * the last position and the held flag. Helpers convert between node indices, world points and
 * screen pixels, and read back the drawn surface and the recorded trials.
 */
#pragma once
// The Trails scene on a manual clock with injected pointer paths (touch or mouse).
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <cmath>

#include "app/app_manager.h"
#include "common/scene_driver.h"
#include "common/test_support.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "storage/master_storage.h"
#include "tasks/trails/draw_line2.h"
#include "tasks/trails/node_sequence.h"
#include "tasks/trails/tmt_game.h"

namespace trails_test {

constexpr double kFrame = 1.0 / 60.0;

enum class Pointer { Touch, Mouse };

struct TrailsScene : testing_support::SceneDriver {
    // Members are destroyed in reverse order, so the temporary home outlives the runtime declared
    // after it.
    testing_support::TempHome home;
    engine::Runtime rt;
    veska::TMTGame* game = nullptr;
    veska::NodeSequence* seq = nullptr;
    veska::DrawLine2* line = nullptr;
    Pointer kind = Pointer::Touch;
    // Last pointer position in screen pixels: glide starts from it and release lifts there.
    QPointF at;
    bool down = false;

    // User, storage, screen size, seed, free play, language and clock are all set before the scene
    // loads, so its start-up code sees them. The game and its parts can be looked up only after
    // that load. The base class is built before rt, so it may keep the reference but not use it
    // yet.
    explicit TrailsScene(Pointer kind = Pointer::Touch, QSize screen = {1920, 1080},
                         const QString& language = "English", std::uint64_t seed = 11)
        : SceneDriver(rt), kind(kind) {
        engine::PlayerPrefs::SetInt("SelectedUser", 1);
        veska::MasterStorage::NewInstance();
        veska::RegisterTrailsScene();
        engine::SceneManager::Register("GamificationScene", [](engine::World&) {});
        engine::Runtime::SetScreenSize(screen.width(), screen.height());
        engine::Random::InitState(seed);
        veska::AppManager::Ensure()->freePlay = true;
        veska::AppManager::Ensure()->lastFreeplayGame = veska::Games::TMT;
        veska::AppManager::ApplyLanguage(language);
        // The wall clock moves with the manual frame clock.
        const QDateTime base(QDate(2024, 5, 6), QTime(10, 0));
        // At frame time 1.5 the wall clock reads 10:00:01.500. The lambda copies base, so it does
        // not depend on this constructor's locals.
        engine::WallClock::SetSource([base] { return base.addMSecs(qint64(std::llround(engine::Time::time * 1000))); });
        engine::SceneManager::LoadSceneNow("TMT");
        game = rt.world().FindObjectOfType<veska::TMTGame>();
        seq = game->nodeSequence;
        line = game->drawLine;
    }
    // The clock source and language are static state that would carry over into the next test. A
    // pointer still held is lifted first, while the scene exists.
    ~TrailsScene() {
        if (down) release();
        engine::WallClock::SetSource({});
        veska::AppManager::ApplyLanguage("English");
    }

    // Returns false if the game has not reached PLAYING within the limit, so callers should assert
    // the result.
    bool untilPlaying() {
        return rt.loop().runUntil([&] { return game->gameState == veska::VESKAGame::GameStates::PLAYING; }, 5, kFrame);
    }

    QPointF screenOf(QPointF world) const { return engine::Camera::main()->WorldToScreenPoint(world); }
    QPointF worldOf(QPointF screen) const { return engine::Camera::main()->ScreenToWorldPoint(screen); }
    QPointF nodeWorld(int k) const {
        const QVector3D p = seq->nodeList.at(size_t(k))->position();
        return {p.x(), p.y()};
    }
    QPointF node(int k) const { return screenOf(nodeWorld(k)); }

    // -- the pointer, in screen pixels --
    void press(QPointF p) {
        at = p;
        down = true;
        if (kind == Pointer::Touch) engine::Input::QueueTouch(1, engine::TouchPhase::Began, p);
        else engine::Input::QueueMouseButton(0, true, p);
        frame();
    }
    // Without a finger down there is no touch to move, so a touch pointer hovers as a mouse move.
    void moveTo(QPointF p) {
        at = p;
        if (!down) engine::Input::QueueMouseMove(p);
        else if (kind == Pointer::Touch) engine::Input::QueueTouch(1, engine::TouchPhase::Moved, p);
        else engine::Input::QueueMouseMove(p);
        frame();
    }
    void release() {
        down = false;
        if (kind == Pointer::Touch) engine::Input::QueueTouch(1, engine::TouchPhase::Ended, at);
        else engine::Input::QueueMouseButton(0, false, at);
        frame();
        if (kind == Pointer::Touch) frame();  // the touch leaves the frame after it ended
    }
    // Slides the held pointer to `to`, at most `step` pixels a frame.
    void glide(QPointF to, double step = 24) {
        const QPointF from = at;
        // Rounding up keeps each move within the limit: 100 pixels at step 24 gives ceil(4.17) = 5
        // moves of 20. At least one move is sent even when the target is the current position.
        const int n = std::max(1, int(std::ceil(std::hypot(to.x() - from.x(), to.y() - from.y()) / step)));
        for (int i = 1; i <= n; ++i) moveTo(from + (to - from) * (double(i) / n));
    }
    // Slides on through nodes from..to (indices), reaching each one.
    void glideThrough(int from, int to) {
        for (int k = from; k <= to; ++k) glide(node(k));
    }

    // The surface pixel under a world point (what has been dumped), or with the live strokes.
    QColor surfaceAt(QPointF world, bool withLive = false) const {
        const QPointF s = screenOf(world);
        const QImage img = withLive ? line->composed() : line->surface();
        return img.pixelColor(int(s.x()), img.height() - 1 - int(s.y()));
    }
    int trials() const { return int(game->metrics->Trials.size()); }
    const veska::TMTTrialStorage& trial(int i) const { return game->metrics->Trials.at(size_t(i)); }
};

// Compares channel by channel and ignores alpha: at the default tolerance 100 matches 140 but not
// 141.
inline bool SameRgb(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace trails_test
