#include "autoplay/participant.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

#include "engine/camera.h"
#include "engine/core/random.h"
#include "task_framework/sequences/sequence_seeds.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include "engine/world.h"

namespace veska::autoplay {

// Each named profile starts from the struct's defaults and changes only some fields, so "fast"
// still has a missRate of 0. An unknown name gives no profile instead of the default one.
std::optional<Profile> Profile::Named(const QString& name) {
    Profile p;
    p.name = name;
    if (name == "typical") return p;
    if (name == "fast") {
        p.reactionMs = 320;
        p.spreadMs = 45;
        p.wrongRate = 0.01;
        p.anticipationRate = 0.0;
        return p;
    }
    if (name == "slow") {
        p.reactionMs = 850;
        p.spreadMs = 160;
        p.wrongRate = 0.05;
        p.anticipationRate = 0.0;
        p.missRate = 0.03;
        return p;
    }
    if (name == "erratic") {
        p.reactionMs = 520;
        p.spreadMs = 260;
        p.wrongRate = 0.2;
        p.anticipationRate = 0.25;
        p.missRate = 0.05;
        p.wrongNodeRate = 0.25;
        p.lostContactRate = 0.15;
        return p;
    }
    if (name == "idle") {
        p.idle = true;
        return p;
    }
    return std::nullopt;
}

// The map is built on first use and shared by all participants; registering a scene name again
// replaces its driver.
std::map<QString, Participant::Driver>& Participant::drivers() {
    static std::map<QString, Driver> d;
    return d;
}

Participant::Participant(engine::Runtime& rt, Profile profile, quint64 seed, InputKind input, QString patientCode)
    : rt_(rt), profile_(std::move(profile)), rng_(seed), input_(input), patient_(std::move(patientCode)) {
    // Everything the app draws at random follows from the seed, so a replay stores the same results.
    engine::Random::InitState(seed);
    // A second generator, seeded differently from rng_, so the app's seeds and the participant's
    // choices do not draw from one sequence. It is held by shared pointer so that copies of the
    // callback advance the same state.
    auto seeds = std::make_shared<std::mt19937_64>(seed * 0x9E3779B97F4A7C15ull + 1);
    SetUnpredictableSeedSource([seeds] { return std::uint32_t((*seeds)()); });
    // Pending actions and driver notes belong to the scene that set them: actions can hold raw
    // pointers to its objects, so both are dropped on a load.
    listener_ = engine::SceneManager::AddSceneLoaded([this](const QString& name) {
        scenes_.push_back(name);
        actions_.clear();
        memo_.clear();
    });
}

// The listener captures this, so it has to be removed before the object goes.
Participant::~Participant() {
    engine::SceneManager::RemoveSceneLoaded(listener_);
    SetUnpredictableSeedSource(nullptr);
}

double Participant::reaction() {
    // Reaction times are skewed: a log-normal around the profile's median.
    const double median = profile_.reactionMs / 1000.0;
    // For a log-normal the spread is given on the log scale, where spread over median is a close
    // match: 90 / 450 gives 0.2. The floor of 0.05 keeps some variation.
    const double sigma = std::max(0.05, profile_.spreadMs / profile_.reactionMs);
    std::lognormal_distribution<double> d(std::log(median), sigma);
    return std::clamp(d(rng_), 0.12, 5.0);
}

void Participant::after(double seconds, std::function<void()> action) {
    // Delays become whole frames: 0.08 s is 4.8, so 5 frames. Even a zero delay waits for the next
    // Step, because this one has already collected its due actions.
    const auto frames = std::int64_t(std::llround(std::max(0.0, seconds) * 60.0));
    actions_.push_back({frame_ + std::max<std::int64_t>(frames, 0), std::move(action)});
}

engine::GameObject* Participant::find(const QString& name) const {
    engine::GameObject* g = rt_.world().Find(name);
    return g && visible(g) ? g : nullptr;
}

bool Participant::visible(engine::GameObject* g) const {
    if (!g || g->destroyed() || !g->activeInHierarchy()) return false;
    // An object still fading in or out counts as not there until its alpha passes 0.9.
    return engine::CanvasGroup::AlphaAt(g) > 0.9f && engine::CanvasGroup::InteractableAt(g);
}

QPointF Participant::screenOf(engine::GameObject* g) const {
    bool ui = false;
    for (const engine::GameObject* o = g; o; o = o->parent())
        if (o->GetComponent<engine::Canvas>()) ui = true;
    if (ui) {
        rt_.world().syncForRender();
        const QPointF scene = g->localToWorld(g->localRect().center());
        // Scene y grows downwards and input y upwards: on a screen 1000 high, scene y 200 becomes
        // 800.
        return {scene.x(), engine::Screen::height - scene.y()};
    }
    engine::Camera* cam = engine::Camera::main();
    const QVector3D p = g->position();
    return cam ? cam->WorldToScreenPoint(QPointF(p.x(), p.y())) : QPointF();
}

void Participant::tap(engine::GameObject* g, double hold) {
    if (g) tapAt(screenOf(g), hold);
}

bool Participant::onScreen(QPointF at) {
    return at.x() >= 0 && at.y() >= 0 && at.x() <= engine::Screen::width && at.y() <= engine::Screen::height;
}

void Participant::tapAt(QPointF at, double hold) {
    if (!onScreen(at)) return missedScreen();
    if (input_ == InputKind::Touch) {
        const int id = nextTouchId_++;
        engine::Input::QueueTouch(id, engine::TouchPhase::Began, at);
        after(hold, [id, at] { engine::Input::QueueTouch(id, engine::TouchPhase::Ended, at); });
    } else {
        engine::Input::QueueMouseMove(at);
        engine::Input::QueueMouseButton(0, true, at);
        // Until this release has run busy() stays true, which holds back drivers that check it.
        after(hold, [at] { engine::Input::QueueMouseButton(0, false, at); });
    }
}

void Participant::type(engine::GameObject* field, const QString& text) {
    auto* input = field ? field->GetComponent<engine::InputField>() : nullptr;
    if (!input) return;
    tap(field);
    for (int i = 0; i < text.size(); ++i) {
        const QString ch = text.mid(i, 1);
        // The first character waits 12 frames, past the tap's release at frame 5; the next ones
        // follow at frames 19, 26 and 34.
        after(0.2 + 0.12 * i, [input, ch] {
            QLineEdit* edit = input->lineEdit();
            if (!edit) return;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
            QCoreApplication::sendEvent(edit, &press);
            QCoreApplication::sendEvent(edit, &release);
        });
    }
}

void Participant::key(int k, double hold) {
    engine::Input::QueueKey(k, true);
    after(hold, [k] { engine::Input::QueueKey(k, false); });
}

void Participant::drag(const std::vector<QPointF>& points) {
    if (points.empty()) return;
    if (!onScreen(points.front())) return missedScreen();
    if (input_ == InputKind::Touch) {
        const int id = nextTouchId_++;
        engine::Input::QueueTouch(id, engine::TouchPhase::Began, points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            const QPointF p = points[i];
            after(double(i) / 60.0, [id, p] { engine::Input::QueueTouch(id, engine::TouchPhase::Moved, p); });
        }
        const QPointF last = points.back();
        // With three points the press is immediate, the moves come at frames 1 and 2, and the lift
        // at frame 3, after the last move.
        after(double(points.size()) / 60.0, [id, last] { engine::Input::QueueTouch(id, engine::TouchPhase::Ended, last); });
    } else {
        engine::Input::QueueMouseMove(points.front());
        engine::Input::QueueMouseButton(0, true, points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            const QPointF p = points[i];
            after(double(i) / 60.0, [p] { engine::Input::QueueMouseMove(p); });
        }
        const QPointF last = points.back();
        after(double(points.size()) / 60.0, [last] { engine::Input::QueueMouseButton(0, false, last); });
    }
}

void Participant::Step() {
    // Due actions first (they queue this frame's input), then the scene's driver decides.
    std::vector<Action> due;
    // Due actions are moved out before any runs, since an action may call after() and grow
    // actions_ during the loop. They run in the order they were added.
    for (auto it = actions_.begin(); it != actions_.end();) {
        if (it->frame <= frame_) {
            due.push_back(std::move(*it));
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& a : due) a.fn();
    const auto& d = drivers();
    if (auto it = d.find(engine::SceneManager::activeSceneName()); it != d.end()) it->second(*this);
    ++frame_;
}

bool Participant::Run(double maxSeconds) {
    const double end = engine::Time::realtimeSinceStartup + maxSeconds;
    while (!done_) {
        if (engine::Time::realtimeSinceStartup >= end) {
            failure_ = "the plan did not finish within " + QString::number(maxSeconds) + " s (last scene " +
                       engine::SceneManager::activeSceneName() + ")";
            return false;
        }
        // The frame's work on this machine (the app's own clock is the manual one).
        const QString scene = engine::SceneManager::activeSceneName();
        QElapsedTimer work;
        work.start();
        const std::int64_t cpu = engine::ProcessCpuNs();
        Step();
        // Network answers arrive between frames, as in the app's event loop.
        QCoreApplication::processEvents();
        rt_.loop().tick(1.0 / 60.0);
        if (renderSize.isValid()) (void)rt_.renderFrame(renderSize);
        // The CPU time is read within the wall time's span, so on one core it never exceeds it.
        const double cpuMs = double(engine::ProcessCpuNs() - cpu) / 1e6;
        frames_[scene].add(double(work.nsecsElapsed()) / 1e6, cpuMs);
        if (trace_)
            std::fprintf(stderr, "frame %lld %s %.2f ms cpu %.2f ms\n", static_cast<long long>(frame_ - 1),
                         qPrintable(scene), double(work.nsecsElapsed()) / 1e6, cpuMs);
    }
    return true;
}

}  // namespace veska::autoplay
