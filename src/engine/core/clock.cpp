/*
 * Answers with the present time from one replaceable function shared by the whole process, or from
 * the system clock while that function is empty.
 */
#include "engine/core/clock.h"

namespace engine {
namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> s;
    return s;
}
}  // namespace

QDateTime WallClock::Now() { return source() ? source()() : QDateTime::currentDateTime(); }
void WallClock::SetSource(std::function<QDateTime()> s) { source() = std::move(s); }
void WallClock::SetFixed(const QDateTime& at) {
    source() = [at] { return at; };
}

}  // namespace engine
