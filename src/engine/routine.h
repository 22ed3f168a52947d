#pragma once
// Waiting routines: C++20 coroutines owned by a behaviour and resumed by the frame loop.
//   engine::Routine Intro() { for (auto* a : animators) { a->SetTrigger("USHER_INTRO"); co_await engine::Seconds{0.05f}; } }
// Waits: NextFrame, EndOfFrame, Seconds (scaled), RealSeconds, Until{predicate}, or another Routine.
//
// Every wait is trivially destructible and owns nothing. GCC 12 destroys the temporaries of a
// co_await expression twice (a lambda or an aggregate written inside it), which corrupts the heap
// as soon as one of them owns memory. So a wait is written in place, `co_await Until{[this] {...}}`,
// and its predicate captures only `this`, references, pointers and plain values: one that owns
// something (a shared_ptr, a QString, a container) does not compile. Keep such state in the
// routine's own locals, which live as long as it waits, and capture a reference to them.
#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace engine {

struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
    float seconds;
};
struct RealSeconds {
    float seconds;
};
class Until {
public:
    static constexpr std::size_t kCapacity = 4 * sizeof(void*);

    // A predicate destroying which twice is harmless, small enough to live inside the wait.
    template <class F>
    static constexpr bool kHoldsNothing = std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F> &&
                                          sizeof(F) <= kCapacity && alignof(F) <= alignof(void*) &&
                                          std::is_invocable_r_v<bool, const F&>;

    template <class F>
        requires kHoldsNothing<std::decay_t<F>>
    Until(F predicate) noexcept {  // NOLINT: implicit, so `Until{[this] {...}}` reads naturally
        using P = std::decay_t<F>;
        ::new (static_cast<void*>(storage_)) P(predicate);
        test_ = [](const unsigned char* p) { return bool((*std::launder(reinterpret_cast<const P*>(p)))()); };
    }

    bool operator()() const { return test_(storage_); }

private:
    alignas(void*) unsigned char storage_[kCapacity];
    bool (*test_)(const unsigned char*);
};
static_assert(std::is_trivially_copyable_v<Until> && std::is_trivially_destructible_v<Until>);
static_assert(std::is_trivially_destructible_v<NextFrame> && std::is_trivially_destructible_v<EndOfFrame> &&
              std::is_trivially_destructible_v<Seconds> && std::is_trivially_destructible_v<RealSeconds>);

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frame, EndOfFrame, Seconds, RealSeconds, Until, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;
        long long frame = 0;
        std::optional<Until> predicate;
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
