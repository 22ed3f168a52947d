#pragma once
// Waiting routines: C++20 coroutines owned by a behaviour and resumed by the frame loop.
//   engine::Routine Intro() { for (auto* a : animators) { a->SetTrigger("USHER_INTRO"); co_await engine::Seconds{0.05f}; } }
// Waits: NextFrame, EndOfFrame, Seconds (scaled), RealSeconds, Until{predicate}, or another Routine.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
    float seconds;
};
struct RealSeconds {
    float seconds;
};
struct Until {
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frame, EndOfFrame, Seconds, RealSeconds, Until, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;
        long long frame = 0;
        std::function<bool()> predicate;
        std::unique_ptr<Routine> child;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(EndOfFrame);
        std::suspend_always await_transform(Seconds s);
        std::suspend_always await_transform(RealSeconds s);
        std::suspend_always await_transform(Until u);
        std::suspend_always await_transform(Routine child);
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return bool(h_); }
    bool done() const { return !h_ || h_.done(); }

    // Runs until the next wait (or the end). Called by the scheduler.
    void resume();
    // True when this routine's wait is over and it should resume now. `endOfFrame` is true
    // during the end-of-frame pass, where only EndOfFrame waits are released.
    bool ready(bool endOfFrame);
    // Steps a child routine this one waits on (a child advances in the same pass as its parent).
    void stepChild(bool endOfFrame);

private:
    Handle h_;
};

}  // namespace engine
