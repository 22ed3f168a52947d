#include "storage/date_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/clock.h"

namespace veska {
namespace {
// Julian day number of 0001-01-01 in the proleptic Gregorian calendar.
constexpr qint64 kJulianDayOfTickZero = 1'721'426;
}  // namespace

DateTime DateTime::Now() { return FromQDateTime(engine::WallClock::Now()); }

DateTime DateTime::FromQDateTime(const QDateTime& moment) {
    if (!moment.isValid()) return DateTime();
    const QDateTime local = moment.toLocalTime();
    const qint64 days = local.date().toJulianDay() - kJulianDayOfTickZero;
    const qint64 ms = local.time().msecsSinceStartOfDay();
    return DateTime(days * TicksPerDay + ms * TicksPerMillisecond);
}

QDateTime DateTime::ToQDateTime() const {
    qint64 days = ticks_ / TicksPerDay;
    qint64 rest = ticks_ % TicksPerDay;
    if (rest < 0) {
        rest += TicksPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(days + kJulianDayOfTickZero);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest / TicksPerMillisecond));
    return QDateTime(date, time);
}

DateTime DateTime::AddMilliseconds(double ms) const {
    const double delta = std::round(ms * double(TicksPerMillisecond));
    if (!std::isfinite(delta)) return *this;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(ticks_, static_cast<std::int64_t>(std::clamp(delta, -9.0e18, 9.0e18)),
                               &sum))
        return *this;
    return DateTime(sum);
}

double DateTime::MillisecondsSince(const DateTime& earlier) const {
    // Subtract in whole ticks (exact), then scale, as a time span reports its total
    // milliseconds. Only stamps too far apart for 64 bits (never written by this app) fall back
    // to a floating-point difference.
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(ticks_, earlier.ticks_, &diff))
        return (double(ticks_) - double(earlier.ticks_)) / double(TicksPerMillisecond);
    return double(diff) / double(TicksPerMillisecond);
}

}  // namespace veska
