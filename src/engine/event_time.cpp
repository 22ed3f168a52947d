#include "engine/event_time.h"

#include <algorithm>

namespace engine {

double EventArrival(const EventClues& c) {
    constexpr double kMs = 0.001;
    double lo = c.busySince >= 0 && c.busySince <= c.handled ? c.busySince : c.handled;
    double hi = c.handled;
    // A stamp from the future, or from long ago, is on another clock.
    if (c.serverAt >= 0 && c.serverAt <= c.handled + kMs && c.handled - c.serverAt < 1.0) {
        const double from = std::max(lo, c.serverAt), to = std::min(hi, c.serverAt + kMs);
        if (from <= to) {
            lo = from, hi = to;
        } else if (c.handled - c.serverAt > 2 * kMs) {
            // Held up by something other than a frame (a busy scheduler): only the server knows.
            // Below two milliseconds the gap may be the server's own coarse clock.
            lo = c.serverAt, hi = c.serverAt + kMs;
        }
    }
    return (lo + hi) / 2;
}

}  // namespace engine
