#pragma once
// A simulated participant: plays the real scenes by injecting touches, clicks and keys exactly as
// a person's would arrive, deciding only from what is on screen. Seeded: the same seed, profile and
// input kind give the same session.
#include <QJsonObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <vector>

#include "engine/frame_figures.h"
#include "engine/object.h"

namespace engine {
class Runtime;
}

namespace veska::autoplay {

struct Profile {
    QString name;
    double reactionMs = 450;   // median response after a stimulus
    double spreadMs = 90;      // standard deviation
    double wrongRate = 0.03;   // picks a wrong answer
    double anticipationRate = 0.01;  // presses before the stimulus
    double missRate = 0.0;     // lets a trial time out
    bool idle = false;         // never answers the tasks
    double wrongNodeRate = 0.0;    // Trails: strays onto a wrong node
    double lostContactRate = 0.0;  // Trails: lifts the finger mid-segment

    static std::optional<Profile> Named(const QString& name);
};

enum class InputKind { Touch, Mouse, Keyboard };

// What the participant of the research-platform edition enrols with, and what it saw.
struct NimboAutoplay {
    static constexpr int kRetries = 3;
    QString server, token;  // the typed login
    QString qrPicture;      // instead: a picture of the QR code, chosen on the QR screen
    int retries = 0;
    bool submitted = false;  // the submit screen finished
    QString submitStatus;    // its status line at the end
    bool allAccepted = false;  // it ended with every waiting part accepted
};

class Participant {
public:
    Participant(engine::Runtime& rt, Profile profile, quint64 seed, InputKind input, QString patientCode);
    ~Participant();

    // What to play: a whole session, or one free-play game of a task (Games text form).
    void PlanSession() { freePlay_.clear(); }
    void PlanFreePlay(const QString& game) { freePlay_ = game; }

    // Runs frames at 60 per second until the plan is done or `maxSeconds` of app time pass.
    bool Run(double maxSeconds);
    // One frame's decisions (due input, then the scene's driver); the caller runs the frame.
    void Step();
    bool finished() const { return done_; }
    // The scenes seen, in order, and what went wrong (empty when the plan finished).
    const std::vector<QString>& scenes() const { return scenes_; }
    QString failure() const { return failure_; }

    // -- used by the scene drivers --
    engine::Runtime& rt() { return rt_; }
    const Profile& profile() const { return profile_; }
    InputKind input() const { return input_; }
    std::mt19937_64& rng() { return rng_; }
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    // A reaction time in seconds from the profile (never under 0.12 s).
    double reaction();
    // Frames from now.
    void after(double seconds, std::function<void()> action);
    bool busy() const { return !actions_.empty(); }
    void clearActions() { actions_.clear(); }
    // A visible, interactable object by name in the loaded scene.
    engine::GameObject* find(const QString& name) const;
    bool visible(engine::GameObject* g) const;
    // Screen point (pixels, origin bottom-left) of an object's centre.
    QPointF screenOf(engine::GameObject* g) const;
    // Pointer press and release on an object (touch or mouse by input kind; the keyboard kind
    // uses the mouse wherever a screen takes no keys).
    void tap(engine::GameObject* g, double holdSeconds = 0.08);
    void tapAt(QPointF screen, double holdSeconds = 0.08);
    void key(int qtKey, double holdSeconds = 0.08);
    // Taps a text field and types `text` into it key by key, as a keyboard would.
    void type(engine::GameObject* field, const QString& text);
    // A press that moves through `points` (screen px), one point per frame, then lifts.
    void drag(const std::vector<QPointF>& points);
    bool pointerKeys() const { return input_ == InputKind::Keyboard; }
    // A finger or the mouse can only press on the screen. A press outside it is not made but
    // counted, so a layout that left something out of reach shows.
    static bool onScreen(QPointF at);
    void missedScreen() { ++offScreenPresses_; }
    int offScreenPresses() const { return offScreenPresses_; }
    const QString& patientCode() const { return patient_; }
    // An existing user to play as (chosen on the user list), or none: a new user is made.
    std::optional<int> existingUser;

    // Per scene: the work of each frame Run ran (its update and, with a render size, the render
    // of its picture off screen).
    const std::map<QString, engine::FrameFigures>& frames() const { return frames_; }
    // The picture size each frame is drawn at by Run (none: frames are not drawn).
    QSize renderSize;
    const QString& freePlayGame() const { return freePlay_; }
    bool sessionPlan() const { return freePlay_.isEmpty(); }
    // Marks the plan finished (the drivers call it when they see the end).
    void done() { done_ = true; }
    // Ends the plan unfinished, for a reason the summary gives.
    void giveUp(const QString& why) {
        done_ = true;
        gaveUp_ = true;
        failure_ = why;
    }
    bool gaveUp() const { return gaveUp_; }
    // Per-scene memory of a driver, cleared at every scene load.
    std::map<QString, double>& memo() { return memo_; }
    // A driver's own state for this participant (made on first use, kept for the run).
    template <class T>
    T& driverState(const QString& key) {
        std::shared_ptr<void>& slot = driverState_[key];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    // The research-platform edition's plan and what it saw, for this participant's run.
    NimboAutoplay& nimbo() { return nimbo_; }

    using Driver = std::function<void(Participant&)>;
    static std::map<QString, Driver>& drivers();

private:
    NimboAutoplay nimbo_;
    std::map<QString, std::shared_ptr<void>> driverState_;
    struct Action {
        std::int64_t frame;
        std::function<void()> fn;
    };
    engine::Runtime& rt_;
    Profile profile_;
    std::mt19937_64 rng_;
    InputKind input_;
    QString patient_;
    QString freePlay_;
    std::vector<Action> actions_;
    std::vector<QString> scenes_;
    std::map<QString, double> memo_;
    QString failure_;
    bool gaveUp_ = false;
    std::map<QString, engine::FrameFigures> frames_;
    // Each frame's work on stderr, for finding the long ones.
    const bool trace_ = qEnvironmentVariableIsSet("VESKA_FRAME_TRACE");
    bool done_ = false;
    int offScreenPresses_ = 0;
    int listener_ = 0;
    std::int64_t frame_ = 0;
    int nextTouchId_ = 1;
};

}  // namespace veska::autoplay
