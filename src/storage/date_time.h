#pragma once
// A moment as records store it: a count of 100-nanosecond ticks since 0001-01-01 00:00:00 of the
// proleptic Gregorian calendar, read off the local wall clock. No time zone is kept, exactly as
// the files hold it, so two stamps subtract as wall-clock readings.
#include <QDateTime>
#include <compare>
#include <cstdint>

namespace veska {

class DateTime {
public:
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;

    constexpr DateTime() = default;
    constexpr explicit DateTime(std::int64_t ticks) : ticks_(ticks) {}

    constexpr std::int64_t Ticks() const { return ticks_; }
    constexpr bool IsZero() const { return ticks_ == 0; }

    // "Now" from the engine's wall clock (which tests and autoplay can fix), in local time.
    static DateTime Now();
    // The local wall-clock reading of `moment`, to the millisecond.
    static DateTime FromQDateTime(const QDateTime& moment);
    // The stamp as a local time (invalid outside the years QDate handles).
    QDateTime ToQDateTime() const;

    DateTime AddMilliseconds(double ms) const;
    // this − earlier, in milliseconds (fractions kept), like a time span's total milliseconds.
    double MillisecondsSince(const DateTime& earlier) const;

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    std::int64_t ticks_ = 0;
};

}  // namespace veska
