#pragma once
// When an input event most likely reached the app, from what is known when it is handled. All
// times are seconds on the monotonic clock.

namespace engine {

struct EventClues {
    double handled = 0;           // when the handler ran
    double busySince = -1;        // start of the frame it may have waited behind (none: < 0)
    double serverAt = -1;         // the display server's stamp: start of its millisecond (none: < 0)
};

// An event handled while the loop was idle arrived when it was handled. One that may have waited
// behind a frame arrived between that frame's start and its handling; the server's millisecond
// narrows that down, and alone places an event that waited for any other reason.
double EventArrival(const EventClues& c);

}  // namespace engine
