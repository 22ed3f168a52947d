/*
 * Gathers raw mouse, touch and key events in a queue and turns them into a snapshot that stays the
 * same for a whole frame. The Queue functions append an event and change nothing else; BeginFrame
 * clears the one-frame flags, takes the queue and applies its events in order; the getters read
 * the result. It all lives in one static State without locking, so feeding, BeginFrame and reading
 * have to share a thread. An event queued after BeginFrame shows up in the next frame.
 */
#include "engine/input.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "engine/time.h"

namespace engine {

namespace {

struct Event {
    enum Kind { MouseButton, MouseMove, TouchEv, Key } kind;
    int code = 0;  // button, finger or key
    bool down = false;
    TouchPhase phase = TouchPhase::Began;
    QPointF position;
    double timestamp = 0;
};

// held and keysHeld carry over from frame to frame, while downNow, upNow, keysDown and keysDownAt
// are rebuilt by each BeginFrame. downAt is not cleared, so an entry means something only while
// its downNow flag is set.
struct State {
    std::vector<Event> queue;
    // snapshot
    std::vector<Touch> touches;
    std::array<bool, 3> held{}, downNow{}, upNow{};
    std::array<double, 3> downAt{};
    QPointF mouse;
    double mouseAt = 0;
    std::set<int> keysHeld, keysDown;
    std::map<int, double> keysDownAt;
    double lastEvent = 0;
    // touches that ended: reported as Ended for one frame, then removed
    std::vector<int> endedLastFrame;
};

State& S() {
    static State s;
    return s;
}

// Unstamped events take the time of the frame that takes them (see BeginFrame).
double stamp(double t) { return t >= 0 ? t : -1; }

}  // namespace

int Input::touchCount() { return int(S().touches.size()); }
Touch Input::GetTouch(int index) {
    const auto& t = S().touches;
    // An index out of range yields a default Touch, which reads as finger 0 in phase Began, so
    // callers need to check touchCount first.
    return index >= 0 && index < int(t.size()) ? t[size_t(index)] : Touch{};
}
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().downNow[size_t(b)]; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().held[size_t(b)]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().upNow[size_t(b)]; }
QPointF Input::mousePosition() { return S().mouse; }
bool Input::GetKeyDown(int key) { return S().keysDown.count(key) > 0; }
bool Input::GetKey(int key) { return S().keysHeld.count(key) > 0; }
bool Input::anyKeyDown() { return !S().keysDown.empty(); }
std::vector<int> Input::keysDownThisFrame() { return {S().keysDown.begin(), S().keysDown.end()}; }
double Input::lastEventTime() { return S().lastEvent; }
double Input::GetMouseButtonDownTime(int b) {
    return b >= 0 && b < 3 && S().downNow[size_t(b)] ? S().downAt[size_t(b)] : Time::realtimeSinceStartup;
}
double Input::GetKeyDownTime(int key) {
    const auto it = S().keysDownAt.find(key);
    return it != S().keysDownAt.end() ? it->second : Time::realtimeSinceStartup;
}
double Input::mouseEventTime() { return S().mouseAt; }

bool Input::pointerDown(QPointF* where) {
    for (const Touch& t : S().touches)
        if (t.phase == TouchPhase::Began) {
            if (where) *where = t.position;
            return true;
        }
    // Touches were checked first, so they win over the mouse. The position is the mouse's last one
    // of the frame: a press at (10, 10) followed by a move to (40, 10) reports (40, 10).
    if (S().downNow[0]) {
        if (where) *where = S().mouse;
        return true;
    }
    return false;
}

void Input::QueueMouseButton(int button, bool down, QPointF position, double timestamp) {
    S().queue.push_back({Event::MouseButton, button, down, TouchPhase::Began, position, stamp(timestamp)});
}
void Input::QueueMouseMove(QPointF position, double timestamp) {
    S().queue.push_back({Event::MouseMove, 0, false, TouchPhase::Moved, position, stamp(timestamp)});
}
void Input::QueueTouch(int fingerId, TouchPhase phase, QPointF position, double timestamp) {
    S().queue.push_back({Event::TouchEv, fingerId, false, phase, position, stamp(timestamp)});
}
void Input::QueueKey(int key, bool down, double timestamp) {
    S().queue.push_back({Event::Key, key, down, TouchPhase::Began, {}, stamp(timestamp)});
}

void Input::BeginFrame() {
    State& s = S();
    s.downNow = {};
    s.upNow = {};
    s.keysDown.clear();
    s.keysDownAt.clear();
    // Touches that ended last frame leave; the rest are stationary unless an event says otherwise.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : s.touches) t.phase = TouchPhase::Stationary;

    std::vector<Event> q;
    // Swapping empties the shared queue before the loop, so an event the loop pushes back waits
    // for the next frame instead of growing the vector being walked.
    q.swap(s.queue);
    for (Event& e : q)
        if (e.timestamp < 0) e.timestamp = Time::realtimeSinceStartup;
    for (const Event& e : q) {
        // max keeps the time from running backwards when stamps arrive out of order, as that of a
        // held-over touch end can.
        s.lastEvent = std::max(s.lastEvent, e.timestamp);
        switch (e.kind) {
            case Event::MouseButton:
                if (e.code < 0 || e.code > 2) break;
                s.mouse = e.position;
                s.mouseAt = e.timestamp;
                if (e.down) {
                    // The first press of the frame is the one that counts.
                    if (!s.downNow[size_t(e.code)]) s.downAt[size_t(e.code)] = e.timestamp;
                    s.downNow[size_t(e.code)] = true;
                    s.held[size_t(e.code)] = true;
                } else {
                    // downNow stays set, so a press and release within one frame reports both,
                    // with held false.
                    s.upNow[size_t(e.code)] = true;
                    s.held[size_t(e.code)] = false;
                }
                break;
            case Event::MouseMove:
                s.mouse = e.position;
                s.mouseAt = e.timestamp;
                break;
            case Event::Key:
                if (e.down) {
                    if (!s.keysHeld.count(e.code) && !s.keysDown.count(e.code)) {  // auto-repeat is no press
                        s.keysDown.insert(e.code);
                        s.keysDownAt[e.code] = e.timestamp;
                    }
                    s.keysHeld.insert(e.code);
                } else {
                    // keysDown keeps the key, so a tap within one frame still counts as a press
                    // though GetKey is already false.
                    s.keysHeld.erase(e.code);
                }
                break;
            case Event::TouchEv: {
                auto it = std::find_if(s.touches.begin(), s.touches.end(),
                                       [&](const Touch& t) { return t.fingerId == e.code; });
                if (e.phase == TouchPhase::Began) {
                    if (it == s.touches.end()) {
                        s.touches.push_back({e.code, e.position, TouchPhase::Began, e.timestamp});
                    } else {
                        *it = {e.code, e.position, TouchPhase::Began, e.timestamp};
                    }
                } else if (it != s.touches.end()) {
                    // A touch that began this frame keeps Began until the next frame, so the press
                    // is never lost; its end is then reported on the frame after.
                    if (it->phase == TouchPhase::Began && (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled)) {
                        it->position = e.position;
                        // e is already stamped, so the end keeps its arrival time. With Began at
                        // 1.000 and Ended at 1.004 in one frame, this frame shows Began and the
                        // next, after the reset to Stationary, shows Ended at 1.004.
                        s.queue.push_back(e);  // deliver the end next frame
                    } else if (it->phase == TouchPhase::Began) {
                        // The phase and timestamp stay those of the press; just the position
                        // follows the finger.
                        it->position = e.position;
                    } else if (it->phase == TouchPhase::Ended) {
                        // already ending this frame
                    } else {
                        it->phase = e.phase;
                        it->position = e.position;
                        it->timestamp = e.timestamp;
                    }
                }
                break;
            }
        }
    }
}

// Also drops events still queued, including a touch end held over for the next frame.
void Input::Reset() { S() = State{}; }

}  // namespace engine
