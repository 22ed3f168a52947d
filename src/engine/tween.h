#pragma once
// Tweens: values, positions, scales and colours eased from a start to an end over a duration,
// optionally after a delay, on scaled or unscaled frame time. Targets are setter callbacks.
//
//   Tween::Float(0, clockMax[0], tweenDuration, [this](float v) { clockCurrent1 = v; })
//       .delay(tweenDelay).ease(QEasingCurve::InOutSine).unscaled().owner(this);
//
// Timing: a tween's clock starts at the start of the frame it is created in (the same frame-start
// time the tasks read), so on that frame it writes its start value and it advances by each later
// frame's delta. On the frame its delay + duration is up it writes EXACTLY its end value, calls
// its update callback, then its completion callback once, and is gone.
//
// Tween::Update() runs once per frame (the frame loop calls it after routines). Callbacks may start
// or cancel tweens; a tween started from a callback writes its start value in the same pass.
#include <QColor>
#include <QEasingCurve>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <functional>
#include <optional>

#include "engine/object.h"

namespace engine {

// Easing by the names the scenes use: "linear", "easeInOutSine", "easeOutBack", ... and the Qt
// type names ("InOutSine", "OutBounce", "SineCurve", ...). Every QEasingCurve type is reachable.
std::optional<QEasingCurve::Type> EaseFromName(const QString& name);

class Tween {
public:
    // Chained settings of one tween; harmless after the tween has ended or been cancelled.
    class Handle {
    public:
        Handle() = default;
        explicit Handle(int id) : id_(id) {}
        int id() const { return id_; }
        Handle& delay(float seconds);
        Handle& ease(const QEasingCurve& curve);
        Handle& ease(QEasingCurve::Type type) { return ease(QEasingCurve(type)); }
        // Runs on unscaled time (ignores Time::timeScale).
        Handle& unscaled(bool on = true);
        // The object the tween writes into; Tween::CancelOwner(owner) stops it.
        Handle& owner(const void* owner);
        // A component's tween belongs to its object, so destroying the object stops it.
        Handle& owner(const Component* c) {
            return owner(c && c->gameObject() ? static_cast<const void*>(c->gameObject()) : c);
        }
        Handle& onComplete(std::function<void()> fn);
        // After every write, with the linear progress 0..1 of the tween.
        Handle& onUpdate(std::function<void(float progress)> fn);

    private:
        int id_ = 0;
    };

    // ---- starting tweens (from → to) ----
    static Handle Float(float from, float to, float duration, std::function<void(float)> set);
    // Counts in whole numbers (nearest to the eased value).
    static Handle Int(int from, int to, float duration, std::function<void(int)> set);
    static Handle Vec2(QVector2D from, QVector2D to, float duration, std::function<void(QVector2D)> set);
    static Handle Vec3(QVector3D from, QVector3D to, float duration, std::function<void(QVector3D)> set);
    // Channels (red, green, blue, alpha) eased separately.
    static Handle Colour(QColor from, QColor to, float duration, std::function<void(QColor)> set);

    // ---- starting tweens (current value → to; the start is read when the delay is over) ----
    static Handle FloatTo(std::function<float()> get, float to, float duration, std::function<void(float)> set);
    static Handle Vec2To(std::function<QVector2D()> get, QVector2D to, float duration,
                         std::function<void(QVector2D)> set);
    static Handle Vec3To(std::function<QVector3D()> get, QVector3D to, float duration,
                         std::function<void(QVector3D)> set);

    // ---- objects (owner = the object, so destroying it stops the tween) ----
    static Handle Move(GameObject* go, QVector3D worldTo, float duration);
    static Handle MoveLocal(GameObject* go, QVector3D localTo, float duration);
    static Handle MoveLocalY(GameObject* go, float localY, float duration);
    static Handle Scale(GameObject* go, QVector2D to, float duration);

    // ---- frame loop ----
    static void Update();

    // ---- control ----
    // Stops a tween without writing any further value; with callComplete its completion callback
    // runs (once). False when no such tween is running.
    static bool Cancel(int id, bool callComplete = false);
    // Stops every tween of this owner (no completion callbacks). Returns how many.
    static int CancelOwner(const void* owner);
    static bool IsTweening(int id);
    static bool IsTweening(const void* owner);
    static int Count();
    // Drops every tween (no callbacks).
    static void Clear();

    // How close to its end a tween counts as ended: frame times summed in floating point land a
    // hair short of (or past) the exact end, and the end frame must not slip by one.
    static constexpr double kEndTolerance = 1e-5;

private:
    struct Plan {
        float duration = 0;
        std::function<void()> begin;          // reads the start value, if any
        std::function<void(double)> apply;    // writes the value for an eased progress
        std::function<void()> applyStart;     // writes exactly the start value
        std::function<void()> applyEnd;       // writes exactly the end value
    };
    static Handle Start(Plan plan);
    template <class T, class Lerp>
    static Handle Make(std::function<T()> get, T from, T to, float duration, std::function<void(T)> set, Lerp lerp);
};

// ---- template and inline bodies -------------------------------------------------------------

template <class T, class Lerp>
Tween::Handle Tween::Make(std::function<T()> get, T from, T to, float duration, std::function<void(T)> set,
                          Lerp lerp) {
    struct State {
        T from, to;
        std::function<T()> get;
        std::function<void(T)> set;
    };
    auto s = std::make_shared<State>(State{from, to, std::move(get), std::move(set)});
    Plan plan;
    plan.duration = duration;
    if (s->get) plan.begin = [s] { s->from = s->get(); };
    plan.apply = [s, lerp](double e) {
        if (s->set) s->set(lerp(s->from, s->to, e));
    };
    plan.applyStart = [s] {
        if (s->set) s->set(s->from);
    };
    plan.applyEnd = [s] {
        if (s->set) s->set(s->to);
    };
    return Start(std::move(plan));
}

inline Tween::Handle Tween::Move(GameObject* go, QVector3D worldTo, float duration) {
    return Vec3To([go] { return go->position(); }, worldTo, duration, [go](QVector3D p) { go->setPosition(p); })
        .owner(go);
}

inline Tween::Handle Tween::MoveLocal(GameObject* go, QVector3D localTo, float duration) {
    return Vec3To([go] { return go->localPosition(); }, localTo, duration,
                  [go](QVector3D p) { go->setLocalPosition(p); })
        .owner(go);
}

inline Tween::Handle Tween::MoveLocalY(GameObject* go, float localY, float duration) {
    return FloatTo([go] { return go->localPosition().y(); }, localY, duration,
                   [go](float y) {
                       QVector3D p = go->localPosition();
                       p.setY(y);
                       go->setLocalPosition(p);
                   })
        .owner(go);
}

inline Tween::Handle Tween::Scale(GameObject* go, QVector2D to, float duration) {
    return Vec2To([go] { return go->localScale(); }, to, duration, [go](QVector2D s) { go->setLocalScale(s); })
        .owner(go);
}

}  // namespace engine
