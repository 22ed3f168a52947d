#pragma once
// Animation state machines. An AnimatorController, defined in code and shared by every piece of
// one kind, holds named parameters (trigger, bool, int, float) and layers of states; each state has
// a clip length, loops or not, and keyframed float tracks (scale, alpha, offsets, ...) that the
// piece's look samples every frame. Transitions fire on parameter conditions, from one state or
// from any state, optionally once the state has played to an exit time.
//
//   auto c = std::make_shared<AnimatorController>();
//   c->AddTrigger("USHER_INTRO");
//   auto& usher = c->AddLayer("USHER");
//   usher.AddState("USHER_HIDDEN");
//   usher.AddState("USHER_INTRO", 0.4f).Track("scale", AnimationCurve::Smooth(0, 0, 0.4f, 1));
//   usher.AddState("USHER_DONE", 1, true);
//   usher.AddTransition("USHER_HIDDEN", "USHER_INTRO").If("USHER_INTRO");
//   usher.AddTransition("USHER_INTRO", "USHER_DONE").ExitTime(1);
//
// The state's full path is the layer name, a dot and the state's path ("USHER.USHER_DONE").
// Transitions are instant for the state machine (the current state changes on the frame the
// transition fires); a transition may blend the sampled tracks over a number of seconds.
//
// AnimatorCore is the machine itself and needs no object (tests, animators that are not
// behaviours); Animator is the component that ticks it every frame.
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/time.h"

namespace engine {

// ---- curves -------------------------------------------------------------------------------

struct Keyframe {
    float time = 0;  // seconds into the clip
    float value = 0;
};

class AnimationCurve {
public:
    enum class Interpolation { Constant, Linear, Smooth };

    AnimationCurve() = default;
    AnimationCurve(std::vector<Keyframe> keys, Interpolation interpolation = Interpolation::Linear);
    static AnimationCurve Constant(float value);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Smooth(float t0, float v0, float t1, float v1);

    // Before the first key: the first value; after the last: the last value. Smooth eases in and
    // out of every key (flat tangents), so a piece settles without a jolt.
    float Evaluate(float time) const;
    bool empty() const { return keys_.empty(); }
    const std::vector<Keyframe>& keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;
    Interpolation interpolation_ = Interpolation::Linear;
};

// ---- controller (shared definition) -------------------------------------------------------

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

class AnimatorController;

class AnimatorTransition {
public:
    // Trigger set, or bool true.
    AnimatorTransition& If(const QString& parameter);
    // Bool false.
    AnimatorTransition& IfNot(const QString& parameter);
    AnimatorTransition& Equals(const QString& parameter, int value);
    AnimatorTransition& NotEqual(const QString& parameter, int value);
    // Int or float strictly above / below the threshold.
    AnimatorTransition& Greater(const QString& parameter, float threshold);
    AnimatorTransition& Less(const QString& parameter, float threshold);
    // Fires only once the state's normalised time has reached `normalizedTime` (1 = played once).
    // From-state transitions only: an any-state transition has no clip of its own to wait for.
    AnimatorTransition& ExitTime(float normalizedTime);
    // Blends the sampled tracks from what was shown into the new state over `seconds`.
    AnimatorTransition& Blend(float seconds);
    // The new state starts at this normalised time.
    AnimatorTransition& Offset(float normalizedTime);
    // Any-state transitions leave the current state alone unless this is set.
    AnimatorTransition& ToSelf(bool allowed = true);

private:
    friend class AnimatorController;
    friend class AnimatorLayerDef;
    struct Condition {
        QString parameter;
        AnimatorConditionMode mode;
        float threshold;
    };
    AnimatorTransition& add(const QString& p, AnimatorConditionMode m, float t);
    bool editable() const;

    AnimatorController* owner_ = nullptr;
    QString from_;  // empty: any state
    QString to_;
    std::vector<Condition> conditions_;
    bool hasExitTime_ = false;
    float exitTime_ = 1;
    float blend_ = 0;
    float offset_ = 0;
    bool toSelf_ = false;
};

class AnimatorStateDef {
public:
    AnimatorStateDef& Speed(float speed);
    AnimatorStateDef& Track(const QString& name, AnimationCurve curve);

private:
    friend class AnimatorController;
    friend class AnimatorLayerDef;
    bool editable() const;
    AnimatorController* owner_ = nullptr;
    QString path_;
    float length_ = 0;
    bool loop_ = false;
    float speed_ = 1;
    std::vector<std::pair<QString, AnimationCurve>> tracks_;
};

class AnimatorLayerDef {
public:
    // `path` is the state's name, or "Sub.State" inside a sub-machine. `length` is the clip length
    // in seconds; a state of length 0 counts as played through the moment it is entered.
    AnimatorStateDef& AddState(const QString& path, float length = 0, bool loop = false);
    AnimatorTransition& AddTransition(const QString& from, const QString& to);
    AnimatorTransition& AddAnyStateTransition(const QString& to);
    // The state the layer starts in (the first state added, unless set).
    AnimatorLayerDef& SetDefaultState(const QString& path);

private:
    friend class AnimatorController;
    bool editable() const;
    AnimatorController* owner_ = nullptr;
    QString name_;
    float weight_ = 1;
    QString defaultState_;
    std::deque<AnimatorStateDef> states_;
    std::deque<AnimatorTransition> transitions_;  // from-state and any-state, in declaration order
};

// Built once in code, then shared (std::shared_ptr) by every animator of that kind of piece. It is
// frozen when the first animator binds to it; later edits are refused with an error in the log.
class AnimatorController {
public:
    AnimatorController() = default;
    AnimatorController(const AnimatorController&) = delete;
    AnimatorController& operator=(const AnimatorController&) = delete;

    // -- parameters --
    AnimatorController& AddTrigger(const QString& name);
    AnimatorController& AddBool(const QString& name, bool value = false);
    AnimatorController& AddInt(const QString& name, int value = 0);
    AnimatorController& AddFloat(const QString& name, float value = 0);

    // -- layers (index = order added; layer 0 always has full weight) --
    AnimatorLayerDef& AddLayer(const QString& name, float weight = 1);
    int layerCount() const { return int(layers_.size()); }

    bool frozen() const { return frozen_; }

private:
    friend class AnimatorCore;
    friend class AnimatorTransition;
    friend class AnimatorStateDef;
    friend class AnimatorLayerDef;
    bool editable() const;
    void addParameter(const QString& name, AnimatorParameterType type, float f, int i, bool b);

    struct Parameter {
        QString name;
        int hash;
        AnimatorParameterType type;
        float f;
        int i;
        bool b;
    };
    struct Condition {
        int parameter;  // -1: never holds (unknown or mistyped parameter)
        AnimatorConditionMode mode;
        float threshold;
    };
    struct Transition {
        int to;
        std::vector<Condition> conditions;
        bool hasExitTime;
        float exitTime;
        float blend;
        float offset;
        bool toSelf;
    };
    struct State {
        QString shortName, path, fullPath;
        int shortHash, pathHash, fullHash;
        float length;
        bool loop;
        float speed;
        std::vector<std::pair<int, AnimationCurve>> tracks;  // by track-name hash
        std::vector<Transition> transitions;
    };
    struct Layer {
        QString name;
        float weight;
        int defaultState;
        std::vector<State> states;
        std::vector<Transition> anyState;
    };
    struct Compiled {
        std::vector<Parameter> parameters;
        std::unordered_map<int, int> parameterByHash;
        std::vector<Layer> layers;
    };
    // Resolves names once; every animator bound to this controller reads the same tables.
    const Compiled& compiled() const;

    std::vector<Parameter> parameters_;
    std::deque<AnimatorLayerDef> layers_;
    mutable bool frozen_ = false;
    mutable Compiled compiled_;
};

// ---- the running machine ------------------------------------------------------------------

struct AnimatorStateInfo {
    QString name;      // short name ("USHER_DONE")
    QString path;      // within the layer ("USHER_DONE", or "Sub.USHER_DONE")
    QString fullPath;  // layer name + "." + path ("USHER.USHER_DONE")
    int shortNameHash = 0;
    int fullPathHash = 0;
    // Seconds of clip played ÷ length; not wrapped (2.5 = a looping state in its third pass).
    float normalizedTime = 0;
    float length = 0;
    float speed = 1;
    bool loop = false;

    // True for the short name, the path within the layer or the full path.
    bool IsName(const QString& name) const;
    bool valid() const { return !fullPath.isEmpty(); }
};

class AnimatorCore {
public:
    enum class UpdateMode { Normal, UnscaledTime };

    AnimatorCore() = default;
    explicit AnimatorCore(std::shared_ptr<const AnimatorController> controller);
    virtual ~AnimatorCore() = default;

    // Binds a controller: parameters take their defaults and every layer enters its default state.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }
    bool isInitialized() const { return compiled_ != nullptr; }

    // The engine's stable hash of a parameter name, state name or path.
    static int StringToHash(const QString& name);

    // ---- parameters (by name or by hash) ----
    void SetTrigger(const QString& name);
    void SetTrigger(int hash);
    void ResetTrigger(const QString& name);
    void ResetTrigger(int hash);
    void SetBool(const QString& name, bool value);
    void SetBool(int hash, bool value);
    bool GetBool(const QString& name) const;  // a trigger reads as set / not set
    bool GetBool(int hash) const;
    void SetInteger(const QString& name, int value);
    void SetInteger(int hash, int value);
    int GetInteger(const QString& name) const;
    int GetInteger(int hash) const;
    void SetFloat(const QString& name, float value);
    void SetFloat(int hash, float value);
    float GetFloat(const QString& name) const;
    float GetFloat(int hash) const;
    bool HasParameter(const QString& name) const;

    // ---- layers ----
    int layerCount() const;
    int GetLayerIndex(const QString& name) const;  // -1 when absent
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);

    // ---- states ----
    // An invalid info (IsName always false) for a layer that does not exist.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // True while a transition's blend of the tracks is under way.
    bool IsInTransition(int layer) const;
    // Switches at once to the state (short name, path or full path; layer −1 = the first layer
    // that has it) at the normalised time. False, with a warning, when there is no such state.
    bool Play(const QString& state, int layer = -1, float normalizedTime = 0);
    bool Play(int stateHash, int layer = -1, float normalizedTime = 0);

    // Called whenever a layer enters a state (transition or Play), after the tick's triggers were
    // consumed, so a listener may set parameters for the next tick.
    using StateEnterListener = std::function<void(int layer, const AnimatorStateInfo& state)>;
    int AddStateEnterListener(StateEnterListener listener);
    void RemoveStateEnterListener(int id);

    // ---- tracks ----
    // The value of a track: layers in order, each that animates the track blending over the ones
    // below by its weight; `fallback` when no current state animates it.
    float Sample(const QString& track, float fallback = 0) const;
    float Sample(int trackHash, float fallback = 0) const;
    bool Animates(const QString& track) const;

    // ---- time ----
    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed < 0 ? 0 : speed; }
    UpdateMode updateMode() const { return updateMode_; }
    void setUpdateMode(UpdateMode mode) { updateMode_ = mode; }

    // Advances every layer by dt seconds (× speed), then fires at most one transition per layer:
    // any-state transitions first, then the current state's, each list in declaration order.
    // Triggers a fired transition tests are consumed; other triggers stay set until used or reset.
    void Tick(float dt);

    // Seconds of slack when comparing clip times with exit times and loop ends: frame times summed
    // in floating point land a hair short of the exact moment.
    static constexpr double kTimeTolerance = 1e-5;

private:
    using Compiled = AnimatorController::Compiled;
    struct LayerRun {
        int state = -1;
        double time = 0;  // seconds of clip time in the current state
        float weight = 1;
        float blend = 0;  // blend length of the transition that entered this state
        float blendElapsed = 0;
        std::vector<std::pair<int, float>> snapshot;  // track values shown when the blend began
    };
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };

    const AnimatorController::State* stateOf(int layer) const;
    double normalizedOf(int layer) const;
    bool conditionsHold(const AnimatorController::Transition& t) const;
    bool exitReached(const AnimatorController::Transition& t, const AnimatorController::State& st,
                     double time) const;
    bool layerValue(int layer, int trackHash, float* out) const;
    void enter(int layer, int state, double time, float blend);
    void notifyEnter(int layer);
    int findParameter(int hash, const QString* name, AnimatorParameterType type, const char* what) const;
    int findState(int layer, int hash, const QString* name) const;
    void warnOnce(const QString& line) const;

    std::shared_ptr<const AnimatorController> controller_;
    const Compiled* compiled_ = nullptr;
    std::vector<Value> values_;
    std::vector<LayerRun> layers_;
    std::vector<std::pair<int, StateEnterListener>> listeners_;
    int nextListenerId_ = 1;
    float speed_ = 1;
    UpdateMode updateMode_ = UpdateMode::Normal;
    mutable QSet<QString> warned_;
};

// The component: ticks its machine every frame on scaled time (or unscaled, by update mode).
class Animator : public Behaviour, public AnimatorCore {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller) : AnimatorCore(std::move(controller)) {}

    void Update() override {
        Tick(updateMode() == UpdateMode::UnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
    }
};

}  // namespace engine
