/*
 * Runs layered state machines that play keyframe curves. Builder calls fill an AnimatorController,
 * and its first use by an AnimatorCore freezes it and compiles names into hashes and indices. Each
 * core keeps its own parameter values and one run per layer, so several cores can share one
 * controller. Callers set parameters, then call Tick(), which moves time on, fires at most one
 * transition per layer, clears the triggers used and tells the listeners. Sample() can then be
 * asked for the value of a track, mixed over the blend in progress and the layers.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace engine {

namespace {

// "Base.Idle" gives "Idle"; a path without a dot is returned whole.
QString lastSegment(const QString& path) {
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? path : path.mid(dot + 1);
}

const char* typeName(AnimatorParameterType t) {
    switch (t) {
    case AnimatorParameterType::Float: return "float";
    case AnimatorParameterType::Int: return "int";
    case AnimatorParameterType::Bool: return "bool";
    case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

}  // namespace

// ---- curves -------------------------------------------------------------------------------

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys, Interpolation interpolation)
    : keys_(std::move(keys)), interpolation_(interpolation) {
    // Evaluate() searches by time and needs the keys sorted. The sort is stable so that keys with
    // the same time keep the order they were given in, which decides the values on either side of
    // a jump.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

// A single key is enough: every time lies at or before it, or at or after it, so Evaluate()
// returns its value without interpolating.
AnimationCurve AnimationCurve::Constant(float value) { return AnimationCurve({{0, value}}); }

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0}, {t1, v1}}, Interpolation::Linear);
}

AnimationCurve AnimationCurve::Smooth(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0}, {t1, v1}}, Interpolation::Smooth);
}

// Holds the first value before the first key and the last value after the last one; a curve
// without keys gives 0. Two inner keys at the same time make a jump: up to that time the curve
// runs towards the first of them, and from that time on it starts at the second.
float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // First key after `time`; the segment is [k-1, k].
    const auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                                     [](float t, const Keyframe& k) { return t < k.time; });
    // The early returns above leave a time strictly between the first and last key, so the search
    // finds a key and there is one before it.
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    float u = (time - a.time) / span;
    switch (interpolation_) {
    case Interpolation::Constant: return a.value;
    case Interpolation::Linear: break;
    // Eases in and out with zero slope at both keys: a quarter of the way gives 0.0625 * 2.5 =
    // 0.15625, and halfway stays 0.5.
    case Interpolation::Smooth: u = u * u * (3 - 2 * u); break;
    }
    return a.value + (b.value - a.value) * u;
}

// ---- controller builders ------------------------------------------------------------------

bool AnimatorController::editable() const {
    // compiled() sets frozen_. From then on each builder call is reported and ignored, because
    // running animators hold indices and pointers into the compiled tables.
    if (!frozen_) return true;
    Debug::LogError("AnimatorController: already in use by an animator; the change is ignored");
    return false;
}
bool AnimatorTransition::editable() const { return owner_->editable(); }
bool AnimatorStateDef::editable() const { return owner_->editable(); }
bool AnimatorLayerDef::editable() const { return owner_->editable(); }

// Parameters are found by hash alone, so two names with one hash could not be told apart. The
// second is refused and the first declaration stands.
void AnimatorController::addParameter(const QString& name, AnimatorParameterType type, float f, int i, bool b) {
    if (!editable()) return;
    const int hash = AnimatorCore::StringToHash(name);
    for (const auto& p : parameters_)
        if (p.hash == hash) {
            Debug::LogError(p.name == name ? "AnimatorController: parameter \"" + name + "\" is declared twice"
                                           : "AnimatorController: parameters \"" + p.name + "\" and \"" + name +
                                                 "\" have the same hash");
            return;
        }
    parameters_.push_back({name, hash, type, f, i, b});
}

AnimatorController& AnimatorController::AddTrigger(const QString& name) {
    addParameter(name, AnimatorParameterType::Trigger, 0, 0, false);
    return *this;
}
AnimatorController& AnimatorController::AddBool(const QString& name, bool value) {
    addParameter(name, AnimatorParameterType::Bool, 0, 0, value);
    return *this;
}
AnimatorController& AnimatorController::AddInt(const QString& name, int value) {
    addParameter(name, AnimatorParameterType::Int, 0, value, false);
    return *this;
}
AnimatorController& AnimatorController::AddFloat(const QString& name, float value) {
    addParameter(name, AnimatorParameterType::Float, value, 0, false);
    return *this;
}

AnimatorLayerDef& AnimatorController::AddLayer(const QString& name, float weight) {
    if (!editable()) {
        // Still hand back a layer, detached from the controller, so the caller's chain is harmless.
        static std::deque<AnimatorLayerDef> discarded;
        // A deque does not move its elements when it grows at the end, so references handed out
        // earlier stay valid. The owner is set because later calls in the chain ask it whether
        // editing is allowed.
        discarded.emplace_back();
        discarded.back().owner_ = this;
        return discarded.back();
    }
    layers_.emplace_back();
    AnimatorLayerDef& l = layers_.back();
    l.owner_ = this;
    l.name_ = name;
    l.weight_ = std::clamp(weight, 0.0f, 1.0f);
    return l;
}

// `path` is the name that transitions and SetDefaultState() must use, without the layer name. A
// negative length becomes 0, and a state of length 0 counts as played through from the start.
AnimatorStateDef& AnimatorLayerDef::AddState(const QString& path, float length, bool loop) {
    static AnimatorStateDef discarded;
    if (!editable()) {
        // One shared dummy is enough here: its owner is frozen, so calls chained on it change
        // nothing.
        discarded.owner_ = owner_;
        return discarded;
    }
    states_.emplace_back();
    AnimatorStateDef& s = states_.back();
    s.owner_ = owner_;
    s.path_ = path;
    s.length_ = std::max(0.0f, length);
    s.loop_ = loop;
    return s;
}

AnimatorTransition& AnimatorLayerDef::AddTransition(const QString& from, const QString& to) {
    static AnimatorTransition discarded;
    if (!editable()) {
        discarded.owner_ = owner_;
        return discarded;
    }
    transitions_.emplace_back();
    AnimatorTransition& t = transitions_.back();
    t.owner_ = owner_;
    t.from_ = from;
    t.to_ = to;
    if (from.isEmpty()) Debug::LogError("AnimatorController: transition to \"" + to + "\" has no source state");
    return t;
}

// Leaves from_ empty, which is how compiled() recognises a transition that may fire from whatever
// state the layer is in.
AnimatorTransition& AnimatorLayerDef::AddAnyStateTransition(const QString& to) {
    static AnimatorTransition discarded;
    if (!editable()) {
        discarded.owner_ = owner_;
        return discarded;
    }
    transitions_.emplace_back();
    AnimatorTransition& t = transitions_.back();
    t.owner_ = owner_;
    t.to_ = to;
    return t;
}

// The path is not checked until compiled() runs, so the default may be named before its state is
// added. Without this call the first state added is the default.
AnimatorLayerDef& AnimatorLayerDef::SetDefaultState(const QString& path) {
    if (editable()) defaultState_ = path;
    return *this;
}

AnimatorStateDef& AnimatorStateDef::Speed(float speed) {
    if (editable()) speed_ = speed;
    return *this;
}

AnimatorStateDef& AnimatorStateDef::Track(const QString& name, AnimationCurve curve) {
    if (editable()) tracks_.emplace_back(name, std::move(curve));
    return *this;
}

// Conditions add up: conditionsHold() wants all of them true. The parameter is kept by name and
// resolved in compiled(), so it may be declared later than the transition.
AnimatorTransition& AnimatorTransition::add(const QString& p, AnimatorConditionMode m, float t) {
    if (editable()) conditions_.push_back({p, m, t});
    return *this;
}
AnimatorTransition& AnimatorTransition::If(const QString& p) { return add(p, AnimatorConditionMode::If, 0); }
AnimatorTransition& AnimatorTransition::IfNot(const QString& p) { return add(p, AnimatorConditionMode::IfNot, 0); }
AnimatorTransition& AnimatorTransition::Equals(const QString& p, int v) {
    return add(p, AnimatorConditionMode::Equals, float(v));
}
AnimatorTransition& AnimatorTransition::NotEqual(const QString& p, int v) {
    return add(p, AnimatorConditionMode::NotEqual, float(v));
}
AnimatorTransition& AnimatorTransition::Greater(const QString& p, float t) {
    return add(p, AnimatorConditionMode::Greater, t);
}
AnimatorTransition& AnimatorTransition::Less(const QString& p, float t) {
    return add(p, AnimatorConditionMode::Less, t);
}
// The time counts in passes of the source state: 0.75 is three quarters through, and 2 is the end
// of the second pass of a loop. Without this call a transition of a state fires as soon as its
// conditions hold, and at the next tick if it has none.
AnimatorTransition& AnimatorTransition::ExitTime(float normalizedTime) {
    if (editable()) {
        hasExitTime_ = true;
        exitTime_ = std::max(0.0f, normalizedTime);
    }
    return *this;
}
// The blend length is in seconds of the animator and is not scaled by the speed of either state. 0
// is a hard cut.
AnimatorTransition& AnimatorTransition::Blend(float seconds) {
    if (editable()) blend_ = std::max(0.0f, seconds);
    return *this;
}
// Where the target starts, as a fraction of its own length: 0.5 into a clip of 4 seconds starts it
// at 2 seconds.
AnimatorTransition& AnimatorTransition::Offset(float normalizedTime) {
    if (editable()) offset_ = std::max(0.0f, normalizedTime);
    return *this;
}
// Tick() looks at this for any-state transitions only. When it is off, a condition that stays true
// does not restart the target on each tick.
AnimatorTransition& AnimatorTransition::ToSelf(bool allowed) {
    if (editable()) toSelf_ = allowed;
    return *this;
}

// ---- controller compilation ---------------------------------------------------------------

const AnimatorController::Compiled& AnimatorController::compiled() const {
    if (frozen_) return compiled_;
    frozen_ = true;
    Compiled& c = compiled_;
    c.parameters = parameters_;
    for (int i = 0; i < int(c.parameters.size()); ++i) c.parameterByHash[c.parameters[i].hash] = i;

    auto compileTransition = [&](const AnimatorTransition& t, const Layer& layer, int to) {
        Transition out{to, {}, t.hasExitTime_, t.exitTime_, t.blend_, t.offset_, t.toSelf_};
        for (const auto& cond : t.conditions_) {
            int index = -1;
            const auto it = c.parameterByHash.find(AnimatorCore::StringToHash(cond.parameter));
            // The name is compared as well as the hash, since an undeclared name may share its
            // hash with a declared one.
            if (it == c.parameterByHash.end() || c.parameters[it->second].name != cond.parameter) {
                Debug::LogError("AnimatorController: transition to \"" + t.to_ + "\" on layer \"" + layer.name +
                                "\" tests unknown parameter \"" + cond.parameter + "\"");
            } else {
                const AnimatorParameterType type = c.parameters[it->second].type;
                // If reads a trigger or a bool, IfNot only a bool, ordering works on both number
                // types, and equality is for ints alone.
                const bool ok = [&] {
                    switch (cond.mode) {
                    case AnimatorConditionMode::If: return type == AnimatorParameterType::Trigger ||
                                                           type == AnimatorParameterType::Bool;
                    case AnimatorConditionMode::IfNot: return type == AnimatorParameterType::Bool;
                    case AnimatorConditionMode::Greater:
                    case AnimatorConditionMode::Less: return type == AnimatorParameterType::Int ||
                                                             type == AnimatorParameterType::Float;
                    case AnimatorConditionMode::Equals:
                    case AnimatorConditionMode::NotEqual: return type == AnimatorParameterType::Int;
                    }
                    return false;
                }();
                if (ok)
                    index = it->second;
                else
                    Debug::LogError("AnimatorController: transition to \"" + t.to_ + "\" on layer \"" + layer.name +
                                    "\" cannot test " + typeName(type) + " parameter \"" + cond.parameter +
                                    "\" that way");
            }
            // A bad condition is kept with index -1, which conditionsHold() takes as false.
            // Dropping it would let the transition fire on the remaining conditions, or on none.
            out.conditions.push_back({index, cond.mode, cond.threshold});
        }
        return out;
    };

    for (const AnimatorLayerDef& ld : layers_) {
        // The 0 makes the first state declared the default unless another is named below.
        Layer layer{ld.name_, ld.weight_, 0, {}, {}};
        for (const AnimatorStateDef& sd : ld.states_) {
            State s;
            s.path = sd.path_;
            // A state answers to three names. "Base.Idle" on layer "Main" has the short name
            // "Idle", the path "Base.Idle" and the full path "Main.Base.Idle", each with its own
            // hash.
            s.shortName = lastSegment(sd.path_);
            s.fullPath = ld.name_ + QLatin1Char('.') + sd.path_;
            s.shortHash = AnimatorCore::StringToHash(s.shortName);
            s.pathHash = AnimatorCore::StringToHash(s.path);
            s.fullHash = AnimatorCore::StringToHash(s.fullPath);
            s.length = sd.length_;
            s.loop = sd.loop_;
            s.speed = sd.speed_;
            for (const auto& [name, curve] : sd.tracks_) s.tracks.emplace_back(AnimatorCore::StringToHash(name), curve);
            for (const auto& other : layer.states)
                if (other.path == s.path)
                    Debug::LogError("AnimatorController: state \"" + s.path + "\" declared twice on layer \"" +
                                    ld.name_ + "\"");
            layer.states.push_back(std::move(s));
        }
        // Matches the exact path and returns the first hit, so of two states with one path the
        // earlier is used.
        auto stateIndex = [&](const QString& path) {
            for (int i = 0; i < int(layer.states.size()); ++i)
                if (layer.states[i].path == path) return i;
            return -1;
        };
        if (!ld.defaultState_.isEmpty()) {
            layer.defaultState = stateIndex(ld.defaultState_);
            if (layer.defaultState < 0) {
                Debug::LogError("AnimatorController: default state \"" + ld.defaultState_ + "\" of layer \"" +
                                ld.name_ + "\" does not exist");
                layer.defaultState = 0;
            }
        }
        // Comes after the default lookup so that it overrides the fallback to 0: -1 marks a layer
        // with nothing to play, which stateOf() turns into null.
        if (layer.states.empty()) {
            Debug::LogError("AnimatorController: layer \"" + ld.name_ + "\" has no states");
            layer.defaultState = -1;
        }
        // Transitions wait until all states of the layer are in place, since they may point
        // forward. Their order of declaration is kept and is their priority, because Tick() takes
        // the first that can fire.
        for (const AnimatorTransition& t : ld.transitions_) {
            const int to = stateIndex(t.to_);
            if (to < 0) {
                Debug::LogError("AnimatorController: transition to unknown state \"" + t.to_ + "\" on layer \"" +
                                ld.name_ + "\"");
                continue;
            }
            if (t.from_.isEmpty()) {
                layer.anyState.push_back(compileTransition(t, layer, to));
                continue;
            }
            const int from = stateIndex(t.from_);
            if (from < 0) {
                Debug::LogError("AnimatorController: transition from unknown state \"" + t.from_ + "\" on layer \"" +
                                ld.name_ + "\"");
                continue;
            }
            layer.states[from].transitions.push_back(compileTransition(t, layer, to));
        }
        c.layers.push_back(std::move(layer));
    }
    return c;
}

// ---- state info ---------------------------------------------------------------------------

bool AnimatorStateInfo::IsName(const QString& n) const {
    return valid() && !n.isEmpty() && (n == name || n == path || n == fullPath);
}

// ---- machine ------------------------------------------------------------------------------

AnimatorCore::AnimatorCore(std::shared_ptr<const AnimatorController> controller) {
    SetController(std::move(controller));
}

// The hash is the key for parameters, states and tracks alike. Callers may compute it once and use
// the overloads that take an int.
int AnimatorCore::StringToHash(const QString& name) {
    // FNV-1a over UTF-8: the same value on every device and in every run.
    std::uint32_t h = 2166136261u;
    for (const char ch : name.toUtf8()) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would change the upper bits and give another hash. The multiplication wraps modulo 2^32
        // by design of the algorithm.
        h ^= std::uint8_t(ch);
        h *= 16777619u;
    }
    return int(h);
}

// Starts afresh from the declared values and default states, even when given the controller
// already in use. Listeners stay registered and are not told about the default states. A null
// controller leaves no layers, so Tick() does nothing and Sample() returns its fallback.
void AnimatorCore::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    // Points into the controller, which stays alive because controller_ shares its ownership.
    compiled_ = controller_ ? &controller_->compiled() : nullptr;
    values_.clear();
    layers_.clear();
    if (!compiled_) return;
    // values_ and layers_ run parallel to the compiled lists: an index found there is valid here.
    for (const auto& p : compiled_->parameters) values_.push_back({p.f, p.i, p.b});
    layers_.resize(compiled_->layers.size());
    for (int l = 0; l < int(layers_.size()); ++l) {
        layers_[l].weight = compiled_->layers[l].weight;
        layers_[l].state = compiled_->layers[l].defaultState;
    }
}

// The text itself is the key, so a mistake repeated on every frame is logged once per animator,
// while a different name or layer still gets its own line.
void AnimatorCore::warnOnce(const QString& line) const {
    if (warned_.contains(line)) return;
    warned_.insert(line);
    Debug::LogWarning(line);
}

// ---- parameters ---------------------------------------------------------------------------

int AnimatorCore::findParameter(int hash, const QString* name, AnimatorParameterType type, const char* what) const {
    if (!compiled_) {
        warnOnce("Animator: no controller");
        return -1;
    }
    const auto it = compiled_->parameterByHash.find(hash);
    if (it == compiled_->parameterByHash.end() || (name && compiled_->parameters[it->second].name != *name)) {
        warnOnce("Animator: parameter \"" + (name ? *name : QString::number(hash)) + "\" does not exist");
        return -1;
    }
    const auto& p = compiled_->parameters[it->second];
    // Bool reads and writes also accept a trigger, as "is it set".
    const bool ok = p.type == type || (type == AnimatorParameterType::Bool && p.type == AnimatorParameterType::Trigger);
    if (!ok) {
        warnOnce("Animator: parameter \"" + p.name + "\" is of type " + typeName(p.type) + ", not " + what);
        return -1;
    }
    return it->second;
}

// The trigger stays set until a transition that tests it fires or ResetTrigger() clears it.
// Setting it twice before then counts once.
void AnimatorCore::SetTrigger(const QString& name) {
    if (int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Trigger, "trigger"); i >= 0)
        values_[i].b = true;
}
void AnimatorCore::SetTrigger(int hash) {
    if (int i = findParameter(hash, nullptr, AnimatorParameterType::Trigger, "trigger"); i >= 0) values_[i].b = true;
}
void AnimatorCore::ResetTrigger(const QString& name) {
    if (int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Trigger, "trigger"); i >= 0)
        values_[i].b = false;
}
void AnimatorCore::ResetTrigger(int hash) {
    if (int i = findParameter(hash, nullptr, AnimatorParameterType::Trigger, "trigger"); i >= 0) values_[i].b = false;
}
void AnimatorCore::SetBool(const QString& name, bool value) {
    if (int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Bool, "bool"); i >= 0)
        values_[i].b = value;
}
void AnimatorCore::SetBool(int hash, bool value) {
    if (int i = findParameter(hash, nullptr, AnimatorParameterType::Bool, "bool"); i >= 0) values_[i].b = value;
}
// A failed lookup reads as false, as it reads as 0 in the number getters below. HasParameter()
// tells a missing parameter from one with that value.
bool AnimatorCore::GetBool(const QString& name) const {
    const int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Bool, "bool");
    return i >= 0 && values_[i].b;
}
bool AnimatorCore::GetBool(int hash) const {
    const int i = findParameter(hash, nullptr, AnimatorParameterType::Bool, "bool");
    return i >= 0 && values_[i].b;
}
void AnimatorCore::SetInteger(const QString& name, int value) {
    if (int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Int, "int"); i >= 0)
        values_[i].i = value;
}
void AnimatorCore::SetInteger(int hash, int value) {
    if (int i = findParameter(hash, nullptr, AnimatorParameterType::Int, "int"); i >= 0) values_[i].i = value;
}
int AnimatorCore::GetInteger(const QString& name) const {
    const int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Int, "int");
    return i >= 0 ? values_[i].i : 0;
}
int AnimatorCore::GetInteger(int hash) const {
    const int i = findParameter(hash, nullptr, AnimatorParameterType::Int, "int");
    return i >= 0 ? values_[i].i : 0;
}
void AnimatorCore::SetFloat(const QString& name, float value) {
    if (int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Float, "float"); i >= 0)
        values_[i].f = value;
}
void AnimatorCore::SetFloat(int hash, float value) {
    if (int i = findParameter(hash, nullptr, AnimatorParameterType::Float, "float"); i >= 0) values_[i].f = value;
}
float AnimatorCore::GetFloat(const QString& name) const {
    const int i = findParameter(StringToHash(name), &name, AnimatorParameterType::Float, "float");
    return i >= 0 ? values_[i].f : 0.0f;
}
float AnimatorCore::GetFloat(int hash) const {
    const int i = findParameter(hash, nullptr, AnimatorParameterType::Float, "float");
    return i >= 0 ? values_[i].f : 0.0f;
}
// Gives no warning, so it suits asking whether a parameter exists before using it.
bool AnimatorCore::HasParameter(const QString& name) const {
    if (!compiled_) return false;
    const auto it = compiled_->parameterByHash.find(StringToHash(name));
    return it != compiled_->parameterByHash.end() && compiled_->parameters[it->second].name == name;
}

// ---- layers -------------------------------------------------------------------------------

int AnimatorCore::layerCount() const { return int(layers_.size()); }

// Without a controller the layer count is 0, so the loop never touches the null compiled_. Of two
// layers with one name the first is found.
int AnimatorCore::GetLayerIndex(const QString& name) const {
    for (int l = 0; l < layerCount(); ++l)
        if (compiled_->layers[l].name == name) return l;
    return -1;
}

// The bottom layer counts as 1 whatever weight is stored for it, in agreement with Sample(). A
// layer that does not exist gives 0.
float AnimatorCore::GetLayerWeight(int layer) const {
    if (layer == 0 && layerCount() > 0) return 1;
    return layer > 0 && layer < layerCount() ? layers_[layer].weight : 0.0f;
}

void AnimatorCore::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= layerCount()) {
        warnOnce("Animator: layer " + QString::number(layer) + " does not exist");
        return;
    }
    // NaN would pass through clamp unchanged and spoil every sample, so a value that is not finite
    // becomes 0.
    layers_[layer].weight = std::clamp(std::isfinite(weight) ? weight : 0.0f, 0.0f, 1.0f);
}

// ---- states -------------------------------------------------------------------------------

const AnimatorController::State* AnimatorCore::stateOf(int layer) const {
    if (layer < 0 || layer >= layerCount()) return nullptr;
    const int s = layers_[layer].state;
    return s >= 0 ? &compiled_->layers[layer].states[s] : nullptr;
}

// Counts passes and does not wrap: 5 seconds into a looping clip of 2 seconds gives 2.5. A state
// of length 0 gives 1, meaning done.
double AnimatorCore::normalizedOf(int layer) const {
    const auto* st = stateOf(layer);
    if (!st) return 0;
    if (st->length <= 0) return 1;
    const double time = layers_[layer].time;
    const double r = time / st->length;
    // A pass that ends within the tolerance of its end reads as exactly played through.
    const double k = std::round(r);
    // The difference is compared in seconds, so the tolerance does not grow with the clip length.
    // Without the snap, rounding could leave a finished pass just below a whole number, and a loop
    // would show its last frame where its first is due.
    if (std::abs(time - k * st->length) < kTimeTolerance) return k;
    return r;
}

// During a blend this already describes the new state, because enter() switches at once. A layer
// without states gives an empty info silently; only a layer that does not exist is warned about.
AnimatorStateInfo AnimatorCore::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    const auto* st = stateOf(layer);
    if (!st) {
        if (layer < 0 || layer >= layerCount()) warnOnce("Animator: layer " + QString::number(layer) + " does not exist");
        return info;
    }
    info.name = st->shortName;
    info.path = st->path;
    info.fullPath = st->fullPath;
    info.shortNameHash = st->shortHash;
    info.fullPathHash = st->fullHash;
    info.normalizedTime = float(normalizedOf(layer));
    info.length = st->length;
    info.speed = st->speed;
    info.loop = st->loop;
    return info;
}

// A hard cut has a blend of 0 and is never in transition. Tick() caps the elapsed time at the
// blend length, which ends the blend exactly.
bool AnimatorCore::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[layer].blendElapsed < layers_[layer].blend;
}

// Needs a controller and a valid layer. A null `name` means search by hash. With "A.Idle" declared
// before "B.Idle", plain "Idle" finds the first.
int AnimatorCore::findState(int layer, int hash, const QString* name) const {
    const auto& states = compiled_->layers[layer].states;
    for (int s = 0; s < int(states.size()); ++s) {
        const auto& st = states[s];
        if (name ? (*name == st.fullPath || *name == st.path || *name == st.shortName)
                 : (hash == st.fullHash || hash == st.pathHash || hash == st.shortHash))
            return s;
    }
    return -1;
}

// Cuts to the state without a blend and calls the listeners before it returns. Conditions are not
// looked at and triggers stay set. Playing the current state restarts it.
bool AnimatorCore::Play(const QString& state, int layer, float normalizedTime) {
    if (!compiled_) {
        warnOnce("Animator: no controller");
        return false;
    }
    // A negative layer searches them all from the bottom and takes the first that has the state.
    // Otherwise one layer is tried: with 2 layers, layer 1 runs from 1 to below 2, and layer 5
    // runs not at all and ends in the warning.
    for (int l = layer < 0 ? 0 : layer; l < (layer < 0 ? layerCount() : std::min(layer + 1, layerCount())); ++l) {
        const int s = findState(l, 0, &state);
        if (s < 0) continue;
        const float length = compiled_->layers[l].states[s].length;
        enter(l, s, double(std::max(0.0f, normalizedTime)) * length, 0);
        notifyEnter(l);
        return true;
    }
    warnOnce("Animator: state \"" + state + "\" not found");
    return false;
}

bool AnimatorCore::Play(int stateHash, int layer, float normalizedTime) {
    if (!compiled_) {
        warnOnce("Animator: no controller");
        return false;
    }
    for (int l = layer < 0 ? 0 : layer; l < (layer < 0 ? layerCount() : std::min(layer + 1, layerCount())); ++l) {
        const int s = findState(l, stateHash, nullptr);
        if (s < 0) continue;
        const float length = compiled_->layers[l].states[s].length;
        enter(l, s, double(std::max(0.0f, normalizedTime)) * length, 0);
        notifyEnter(l);
        return true;
    }
    warnOnce("Animator: state " + QString::number(stateHash) + " not found");
    return false;
}

int AnimatorCore::AddStateEnterListener(StateEnterListener listener) {
    // Ids only count up, so the id of a removed listener is not handed to the next one.
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void AnimatorCore::RemoveStateEnterListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

// Must be called after enter(), since it reads the state now current. Because the loop runs over
// the copy, a listener removed by an earlier one in the same round is still called this time.
void AnimatorCore::notifyEnter(int layer) {
    if (listeners_.empty()) return;
    const AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
    // A copy: a listener may add or remove listeners.
    const auto listeners = listeners_;
    for (const auto& [id, fn] : listeners)
        if (fn) fn(layer, info);
}

// ---- tracks -------------------------------------------------------------------------------

bool AnimatorCore::layerValue(int layer, int trackHash, float* out) const {
    const auto* st = stateOf(layer);
    if (!st) return false;
    const AnimationCurve* curve = nullptr;
    for (const auto& [hash, c] : st->tracks)
        if (hash == trackHash) {
            curve = &c;
            break;
        }
    if (!curve) return false;
    const LayerRun& run = layers_[layer];
    double clip;
    if (st->length <= 0) {
        clip = std::numeric_limits<float>::max();  // played through: the last key
    } else if (st->loop) {
        const double n = normalizedOf(layer);
        // Keeps the fraction of the pass: 2.25 passes of a clip of 4 seconds is second 1.
        // Subtracting the floor also keeps the result in range when time runs backwards.
        clip = (n - std::floor(n)) * st->length;
    } else {
        // Past its end a state that does not loop holds the last frame.
        clip = std::clamp(run.time, 0.0, double(st->length));
    }
    float v = curve->Evaluate(float(clip));
    if (run.blendElapsed < run.blend) {
        for (const auto& [hash, shown] : run.snapshot)
            if (hash == trackHash) {
                // Mixes from the picture saved by enter(): with 10 saved, 20 now and 0.1 of 0.4
                // seconds gone, the weight is 0.25 and the value 12.5. A track without a saved
                // value shows its new value at once.
                const float w = run.blendElapsed / run.blend;
                v = shown + (v - shown) * w;
                break;
            }
    }
    *out = v;
    return true;
}

float AnimatorCore::Sample(const QString& track, float fallback) const { return Sample(StringToHash(track), fallback); }

float AnimatorCore::Sample(int trackHash, float fallback) const {
    float v = fallback;
    // Each layer pulls the result so far towards its own value. With 10 on the bottom layer and 20
    // on the next at weight 0.5 the result is 15. Layers without the track are passed over, so the
    // fallback shows through when the bottom layer lacks it.
    for (int l = 0; l < layerCount(); ++l) {
        float lv;
        if (!layerValue(l, trackHash, &lv)) continue;
        const float w = l == 0 ? 1.0f : layers_[l].weight;
        v += (lv - v) * w;
    }
    return v;
}

// Weights are not considered: a layer at weight 0 whose current state has the track still counts.
bool AnimatorCore::Animates(const QString& track) const {
    const int hash = StringToHash(track);
    float ignored;
    for (int l = 0; l < layerCount(); ++l)
        if (layerValue(l, hash, &ignored)) return true;
    return false;
}

// ---- ticking ------------------------------------------------------------------------------

bool AnimatorCore::conditionsHold(const AnimatorController::Transition& t) const {
    for (const auto& c : t.conditions) {
        if (c.parameter < 0) return false;
        const Value& v = values_[c.parameter];
        const bool isInt = compiled_->parameters[c.parameter].type == AnimatorParameterType::Int;
        // A double holds every int and every float exactly, so both kinds compare without
        // rounding.
        const double x = isInt ? double(v.i) : double(v.f);
        bool ok = false;
        switch (c.mode) {
        case AnimatorConditionMode::If: ok = v.b; break;
        case AnimatorConditionMode::IfNot: ok = !v.b; break;
        case AnimatorConditionMode::Greater: ok = x > double(c.threshold); break;
        case AnimatorConditionMode::Less: ok = x < double(c.threshold); break;
        case AnimatorConditionMode::Equals: ok = v.i == int(c.threshold); break;
        case AnimatorConditionMode::NotEqual: ok = v.i != int(c.threshold); break;
        }
        if (!ok) return false;
    }
    return true;
}

bool AnimatorCore::exitReached(const AnimatorController::Transition& t, const AnimatorController::State& st,
                               double time) const {
    if (!t.hasExitTime || st.length <= 0) return true;
    // Time is not wrapped in a loop, so an exit point once passed stays passed: exit time 0.75 of
    // a clip of 2 seconds is reached at 1.5 and holds until the state is left.
    return time + kTimeTolerance >= double(t.exitTime) * st.length;
}

// Switches the layer to a state and starts the blend. It does not notify, so callers do that once
// the layer is settled. The snapshot must be complete before the run is overwritten, because
// layerValue() reads the old state from it.
void AnimatorCore::enter(int layer, int state, double time, float blend) {
    LayerRun& run = layers_[layer];
    std::vector<std::pair<int, float>> snapshot;
    if (blend > 0) {
        // What is on screen now (the old state, itself perhaps mid-blend) is where the blend starts.
        std::vector<int> hashes;
        if (const auto* old = stateOf(layer))
            for (const auto& tr : old->tracks) hashes.push_back(tr.first);
        // An interrupted blend may still hold tracks that the current state lacks. They are
        // carried over with their saved values, in case the next state animates them.
        if (run.blendElapsed < run.blend)
            for (const auto& s : run.snapshot) hashes.push_back(s.first);
        for (int h : hashes) {
            // A track can be in both lists; the first entry already has the mixed value.
            if (std::any_of(snapshot.begin(), snapshot.end(), [h](const auto& s) { return s.first == h; })) continue;
            float v;
            if (layerValue(layer, h, &v)) snapshot.emplace_back(h, v);
            else
                for (const auto& s : run.snapshot)
                    if (s.first == h) snapshot.emplace_back(h, s.second);
        }
    }
    run.state = state;
    run.time = time;
    run.blend = blend;
    run.blendElapsed = 0;
    run.snapshot = std::move(snapshot);
}

void AnimatorCore::Tick(float dt) {
    if (!compiled_) return;
    // A zero, negative or non-finite step moves no time, but transitions are still examined, so
    // Tick(0) can act on parameters just set.
    const double advance = std::isfinite(dt) && dt > 0 ? double(dt) * speed_ : 0.0;
    std::vector<int> consumed;
    std::vector<int> entered;
    for (int l = 0; l < layerCount(); ++l) {
        LayerRun& run = layers_[l];
        const auto* st = stateOf(l);
        if (!st) continue;
        const double before = run.time;
        // State time runs at the speed of the state, while the blend below runs at the speed of
        // the animator alone.
        run.time += advance * st->speed;
        run.blendElapsed = float(std::min<double>(run.blend, run.blendElapsed + advance));

        const AnimatorController::Transition* fire = nullptr;
        // Any-state transitions are tried before those of the current state, so they win when both
        // could fire.
        for (const auto& t : compiled_->layers[l].anyState) {
            if (t.to == run.state && !t.toSelf) continue;
            if (conditionsHold(t)) {
                fire = &t;
                break;
            }
        }
        if (!fire)
            for (const auto& t : st->transitions)
                if (exitReached(t, *st, run.time) && conditionsHold(t)) {
                    fire = &t;
                    break;
                }
        if (!fire) continue;

        // Only the transition that fires uses up its triggers; one tested by a transition that
        // stayed put remains set for later ticks.
        for (const auto& c : fire->conditions)
            if (c.parameter >= 0 && compiled_->parameters[c.parameter].type == AnimatorParameterType::Trigger)
                consumed.push_back(c.parameter);
        const auto& to = compiled_->layers[l].states[fire->to];
        double start = double(fire->offset) * to.length;
        // The part of this tick that passed beyond the exit point already belongs to the new state,
        // so chains of clips keep their timing frame after frame.
        if (fire->hasExitTime && st->length > 0 && st->speed > 0) {
            const double exitAt = double(fire->exitTime) * st->length;
            // Applies only if this very tick crossed the exit point; a transition that waited
            // longer for its conditions starts at its offset. Going from 1.9 to 2.2 past an exit
            // at 2 leaves 0.2. At speed 2 that is 0.1 seconds of animator time, which is then
            // scaled by the speed of the new state.
            if (before + kTimeTolerance < exitAt && run.time > exitAt)
                start += (run.time - exitAt) / st->speed * to.speed;
        }
        enter(l, fire->to, start, fire->blend);
        entered.push_back(l);
    }
    // Consumed after every layer has looked, so layers that test the same trigger all see it.
    for (int p : consumed) values_[p].b = false;
    // Listeners come last, when all layers are settled and the used triggers are cleared. A
    // trigger set by a listener therefore survives to the next tick, and a listener may call
    // Play() without disturbing the loop over the layers.
    for (int l : entered) notifyEnter(l);
}

}  // namespace engine
