// Where an input event is placed in time from what its handler knows.
#include <gtest/gtest.h>

#include "engine/event_time.h"

using engine::EventArrival;
using engine::EventClues;

namespace {
// Times in this test are in seconds, so a millisecond is 0.001 of them.
constexpr double ms = 0.001;
}

// Server time counts as one whole millisecond starting at its stamp. That span is cut to the time
// between frame start and handling, and the middle of what remains is expected: a stamp 4.6 ms
// back covers -4.6 to -3.6, a frame start at -4 leaves -4 to -3.6, giving -3.8.
TEST(EventArrival, PlacesEachEventInsideWhatIsKnownOfItsArrival) {
    struct Case {
        const char* what;
        EventClues clues;
        double expected;
    };
    const double t = 10.0;  // when the handler runs
    // Each row's clues are handling time, frame start and server time, with -1 for one that is not
    // known. As t is 10, even the stamp 5000 ms back is a positive 5.0, so its age rules it out,
    // not its sign.
    const Case cases[] = {
        {"idle loop, no server time: when handled", {t, -1, -1}, t},
        {"idle loop, server time within its millisecond: when handled", {t, -1, t - 0.4 * ms}, t},
        {"idle loop, server time a little over a millisecond old: still fresh", {t, -1, t - 1.7 * ms}, t},
        {"idle loop, server time long before: the middle of its millisecond", {t, -1, t - 30 * ms}, t - 29.5 * ms},
        {"behind a frame, no server time: the middle of frame start to handling", {t, t - 4 * ms, -1}, t - 2 * ms},
        {"behind a frame, server millisecond inside it: the middle of that millisecond",
         {t, t - 4 * ms, t - 3 * ms},
         t - 2.5 * ms},
        {"behind a frame, server millisecond straddling its start: the part inside it",
         {t, t - 4 * ms, t - 4.6 * ms},
         t - 3.8 * ms},
        {"behind a frame, server millisecond reaching past the handling: the part before it",
         {t, t - 4 * ms, t - 0.5 * ms},
         t - 0.25 * ms},
        {"behind a frame, server time from long before it: the server decides", {t, t - 4 * ms, t - 20 * ms},
         t - 19.5 * ms},
        {"server time from the future (another clock): ignored", {t, t - 4 * ms, t + 5 * ms}, t - 2 * ms},
        {"server time from another epoch: ignored", {t, -1, t - 5000 * ms}, t},
    };
    for (const Case& c : cases) EXPECT_NEAR(EventArrival(c.clues), c.expected, 1e-9) << c.what;
}
