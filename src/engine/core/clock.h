#pragma once
// Wall-clock "now" (local time) for TimeStarted and similar stamps; tests and autoplay set it.
#include <QDateTime>
#include <functional>

namespace engine {

struct WallClock {
    static QDateTime Now();
    // Replace the source of "now"; an empty function restores the system clock.
    static void SetSource(std::function<QDateTime()> source);
    // A clock that stands still at `at` (tests).
    static void SetFixed(const QDateTime& at);
};

}  // namespace engine
