/*
 * Records what a suspended coroutine waits for and decides when it may go on. Each co_await passes
 * through an await_transform, which stores the wait in the promise; ready() tests it against the
 * clock and resume() runs on to the next wait. A routine waiting on a child needs stepChild()
 * before ready(), which only checks whether the child has finished.
 */
#include "engine/routine.h"

#include "engine/time.h"

#include <utility>

namespace engine {

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = WaitKind::Frame;
    // A wait begun in frame 10 is over from frame 11, however often ready() is asked before.
    frame = Time::frameCount;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(EndOfFrame) {
    wait = WaitKind::EndOfFrame;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Seconds s) {
    wait = WaitKind::Seconds;
    until = Time::time + double(s.seconds);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(RealSeconds s) {
    wait = WaitKind::RealSeconds;
    until = Time::realtimeSinceStartup + double(s.seconds);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Until u) {
    wait = WaitKind::Until;
    predicate = u;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine c) {
    wait = WaitKind::Child;
    child = std::make_unique<Routine>(std::move(c));
    child->resume();  // a child starts at once, like a routine started directly
    return {};
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        // Leaves one owner, so the coroutine frame is destroyed once.
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

void Routine::resume() {
    if (!h_ || h_.done()) return;
    h_.promise().wait = WaitKind::None;
    h_.resume();
    // Errors stored by the promise surface here in the caller; the exchange clears them so they
    // are thrown once.
    if (h_.promise().error) std::rethrow_exception(std::exchange(h_.promise().error, nullptr));
}

void Routine::stepChild(bool endOfFrame) {
    if (!h_ || h_.done()) return;
    auto& p = h_.promise();
    if (p.wait != WaitKind::Child || !p.child) return;
    // Deepest first, so a finished grandchild lets its parent resume in this same pass.
    p.child->stepChild(endOfFrame);
    if (p.child->ready(endOfFrame)) p.child->resume();
}

bool Routine::ready(bool endOfFrame) {
    if (!h_ || h_.done()) return false;
    auto& p = h_.promise();
    switch (p.wait) {
        case WaitKind::None: return !endOfFrame;
        case WaitKind::Frame: return !endOfFrame && Time::frameCount > p.frame;
        case WaitKind::EndOfFrame: return endOfFrame;
        case WaitKind::Seconds: return !endOfFrame && Time::time + 1e-6 >= p.until;
        case WaitKind::RealSeconds: return !endOfFrame && Time::realtimeSinceStartup + 1e-6 >= p.until;
        case WaitKind::Until: return !endOfFrame && (!p.predicate || (*p.predicate)());
        case WaitKind::Child:
            if (!p.child || p.child->done()) {
                // A child ending in the end-of-frame pass is freed here, but the parent resumes in
                // the next ordinary pass, where a null child counts as finished.
                p.child.reset();
                return !endOfFrame;
            }
            return false;
    }
    return false;
}

}  // namespace engine
