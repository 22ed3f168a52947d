#include "engine/tween.h"

#include <QMetaEnum>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/time.h"

namespace engine {

std::optional<QEasingCurve::Type> EaseFromName(const QString& name) {
    QString key = name.trimmed();
    // "easeInOutSine" → "InOutSine"; "linear" → "Linear".
    if (key.size() > 4 && key.startsWith(QLatin1String("ease")) && key.at(4).isUpper()) key = key.mid(4);
    if (!key.isEmpty()) key[0] = key.at(0).toUpper();
    const QMetaEnum types = QMetaEnum::fromType<QEasingCurve::Type>();
    bool ok = false;
    const int value = types.keyToValue(key.toLatin1().constData(), &ok);
    // Custom needs a function of its own; NCurveTypes is a count, not a curve.
    if (!ok || value == QEasingCurve::Custom || value == QEasingCurve::NCurveTypes) return std::nullopt;
    return QEasingCurve::Type(value);
}

namespace {

struct Running {
    int id = 0;
    const void* owner = nullptr;
    float delay = 0;
    float duration = 0;
    bool unscaled = false;
    QEasingCurve curve{QEasingCurve::Linear};
    std::function<void()> begin;
    std::function<void(double)> apply;
    std::function<void()> applyStart;
    std::function<void()> applyEnd;
    std::function<void()> complete;
    std::function<void(float)> update;
    std::int64_t createdFrame = 0;
    bool fresh = true;     // not yet seen by an Update
    bool started = false;  // delay over, start value read
    bool dead = false;
    double elapsed = 0;    // seconds since the start of the frame it was created in
};

struct Registry {
    std::vector<std::unique_ptr<Running>> tweens;
    int nextId = 1;
    bool updating = false;

    Running* find(int id) {
        if (id <= 0) return nullptr;
        for (auto it = tweens.rbegin(); it != tweens.rend(); ++it)
            if ((*it)->id == id) return (*it)->dead ? nullptr : it->get();
        return nullptr;
    }
    void sweep() {
        if (updating) return;
        std::erase_if(tweens, [](const std::unique_ptr<Running>& t) { return t->dead; });
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

// Writes the end of the curve: the exact end value when the curve ends at 1 (every easing does),
// the exact start value for the curves that come back to 0 (SineCurve), the curve's value else.
void writeEnd(Running& t) {
    const double e = t.curve.valueForProgress(1.0);
    if (std::abs(e - 1.0) < 1e-9)
        t.applyEnd();
    else if (std::abs(e) < 1e-9)
        t.applyStart();
    else
        t.apply(e);
}

// One frame of one tween; a callback may cancel it (or any other) on the way.
void step(Running& t) {
    // The frame it was created in is its time 0; a tween created after the pass of its frame (or
    // outside the loop) takes the next frame's whole delta, as if it had started with its frame.
    if (!t.fresh || t.createdFrame != Time::frameCount)
        t.elapsed += t.unscaled ? Time::unscaledDeltaTime : Time::deltaTime;
    t.fresh = false;
    const double tol = Tween::kEndTolerance;
    if (t.elapsed + tol < t.delay) return;
    if (!t.started) {
        t.started = true;
        if (t.begin) t.begin();
        if (t.dead) return;
    }
    const double into = t.elapsed - t.delay;
    if (t.duration <= 0 || into + tol >= t.duration) {
        writeEnd(t);
        if (t.dead) return;
        if (t.update) t.update(1.0f);
        if (t.dead) return;
        t.dead = true;  // before the callback: it may look the tween up or start another one
        if (t.complete) t.complete();
        return;
    }
    // Within the tolerance of its start it is at its start, as it is at its end.
    const double progress = into < tol ? 0.0 : std::clamp(into / t.duration, 0.0, 1.0);
    t.apply(t.curve.valueForProgress(progress));
    if (t.dead) return;
    if (t.update) t.update(float(progress));
}

template <class Fn> Tween::Handle& modify(Tween::Handle& h, Fn fn) {
    if (Running* t = registry().find(h.id())) fn(*t);
    return h;
}

QColor lerpColour(const QColor& a, const QColor& b, double e) {
    auto mix = [e](float x, float y) { return float(double(x) + (double(y) - double(x)) * e); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

}  // namespace

// ---- handle -------------------------------------------------------------------------------

Tween::Handle& Tween::Handle::delay(float seconds) {
    return modify(*this, [&](Running& t) { t.delay = std::max(0.0f, seconds); });
}
Tween::Handle& Tween::Handle::ease(const QEasingCurve& curve) {
    return modify(*this, [&](Running& t) { t.curve = curve; });
}
Tween::Handle& Tween::Handle::unscaled(bool on) {
    return modify(*this, [&](Running& t) { t.unscaled = on; });
}
Tween::Handle& Tween::Handle::owner(const void* owner) {
    return modify(*this, [&](Running& t) { t.owner = owner; });
}
Tween::Handle& Tween::Handle::onComplete(std::function<void()> fn) {
    return modify(*this, [&](Running& t) { t.complete = std::move(fn); });
}
Tween::Handle& Tween::Handle::onUpdate(std::function<void(float)> fn) {
    return modify(*this, [&](Running& t) { t.update = std::move(fn); });
}

// ---- starting -----------------------------------------------------------------------------

Tween::Handle Tween::Start(Plan plan) {
    auto& r = registry();
    auto t = std::make_unique<Running>();
    t->id = r.nextId++;
    t->duration = std::max(0.0f, plan.duration);
    t->begin = std::move(plan.begin);
    t->apply = std::move(plan.apply);
    t->applyStart = std::move(plan.applyStart);
    t->applyEnd = std::move(plan.applyEnd);
    t->createdFrame = Time::frameCount;
    const int id = t->id;
    r.tweens.push_back(std::move(t));
    return Handle(id);
}

namespace {
float lerpF(float a, float b, double e) { return float(double(a) + (double(b) - double(a)) * e); }
int lerpI(int a, int b, double e) { return int(std::lround(double(a) + (double(b) - double(a)) * e)); }
QVector2D lerp2(QVector2D a, QVector2D b, double e) { return {lerpF(a.x(), b.x(), e), lerpF(a.y(), b.y(), e)}; }
QVector3D lerp3(QVector3D a, QVector3D b, double e) {
    return {lerpF(a.x(), b.x(), e), lerpF(a.y(), b.y(), e), lerpF(a.z(), b.z(), e)};
}
}  // namespace

Tween::Handle Tween::Float(float from, float to, float duration, std::function<void(float)> set) {
    return Make<float>({}, from, to, duration, std::move(set), lerpF);
}
Tween::Handle Tween::Int(int from, int to, float duration, std::function<void(int)> set) {
    return Make<int>({}, from, to, duration, std::move(set), lerpI);
}
Tween::Handle Tween::Vec2(QVector2D from, QVector2D to, float duration, std::function<void(QVector2D)> set) {
    return Make<QVector2D>({}, from, to, duration, std::move(set), lerp2);
}
Tween::Handle Tween::Vec3(QVector3D from, QVector3D to, float duration, std::function<void(QVector3D)> set) {
    return Make<QVector3D>({}, from, to, duration, std::move(set), lerp3);
}
Tween::Handle Tween::Colour(QColor from, QColor to, float duration, std::function<void(QColor)> set) {
    return Make<QColor>({}, from, to, duration, std::move(set), lerpColour);
}
Tween::Handle Tween::FloatTo(std::function<float()> get, float to, float duration, std::function<void(float)> set) {
    return Make<float>(std::move(get), 0.0f, to, duration, std::move(set), lerpF);
}
Tween::Handle Tween::Vec2To(std::function<QVector2D()> get, QVector2D to, float duration,
                            std::function<void(QVector2D)> set) {
    return Make<QVector2D>(std::move(get), QVector2D(), to, duration, std::move(set), lerp2);
}
Tween::Handle Tween::Vec3To(std::function<QVector3D()> get, QVector3D to, float duration,
                            std::function<void(QVector3D)> set) {
    return Make<QVector3D>(std::move(get), QVector3D(), to, duration, std::move(set), lerp3);
}
// ---- frame loop ---------------------------------------------------------------------------

void Tween::Update() {
    auto& r = registry();
    if (r.updating) return;  // a callback asked for another pass: the current one covers it
    r.updating = true;
    // By index: callbacks may append tweens (they run in this pass) or cancel any of them.
    for (std::size_t i = 0; i < r.tweens.size(); ++i) {
        Running* t = r.tweens[i].get();
        if (!t->dead) step(*t);
    }
    r.updating = false;
    r.sweep();
}

// ---- control ------------------------------------------------------------------------------

bool Tween::Cancel(int id, bool callComplete) {
    auto& r = registry();
    Running* t = r.find(id);
    if (!t) return false;
    t->dead = true;
    std::function<void()> complete = callComplete ? std::move(t->complete) : nullptr;
    r.sweep();
    if (complete) complete();
    return true;
}

int Tween::CancelOwner(const void* owner) {
    if (!owner) return 0;
    auto& r = registry();
    int n = 0;
    for (auto& t : r.tweens)
        if (!t->dead && t->owner == owner) {
            t->dead = true;
            ++n;
        }
    r.sweep();
    return n;
}

bool Tween::IsTweening(int id) { return registry().find(id) != nullptr; }

bool Tween::IsTweening(const void* owner) {
    if (!owner) return false;
    for (auto& t : registry().tweens)
        if (!t->dead && t->owner == owner) return true;
    return false;
}

int Tween::Count() {
    int n = 0;
    for (auto& t : registry().tweens)
        if (!t->dead) ++n;
    return n;
}

void Tween::Clear() {
    auto& r = registry();
    for (auto& t : r.tweens) t->dead = true;
    r.sweep();
}

}  // namespace engine
