#pragma once
// Arithmetic shared by the task records' metrics and their comparisons with earlier games.
// Sums that the results are defined on as 32-bit floats stay 32-bit floats here.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "storage/game_types.h"

namespace veska::metrics {

// Truncation toward zero that never hands NaN or an out-of-range value to an integer
// conversion: NaN gives 0, values beyond the int range saturate.
inline int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// Forces a float result to be rounded to 32 bits on its own, so a product is never fused with
// the addition that follows it (the score formulas are defined on separately rounded steps).
inline float Rounded(float v) {
    volatile float r = v;
    return r;
}

inline int Clamp(std::int64_t v, int lo, int hi) { return int(std::clamp<std::int64_t>(v, lo, hi)); }

// The most frequent of keyboard, mouse and touch among the trials (None is not counted). A tie
// goes to the kind with the lower value (Touch, then Keyboard, then Mouse): the app is made for
// touch screens. No counted trial: Touch.
template <class Trial>
int DominantInputType(const std::vector<Trial>& trials) {
    int touch = 0, keyboard = 0, mouse = 0;
    for (const Trial& t : trials) {
        switch (t.inputType) {
            case InputTypes::Touch: ++touch; break;
            case InputTypes::Keyboard: ++keyboard; break;
            case InputTypes::Mouse: ++mouse; break;
            default: break;
        }
    }
    InputTypes best = InputTypes::Touch;
    int bestCount = touch;
    if (keyboard > bestCount) best = InputTypes::Keyboard, bestCount = keyboard;
    if (mouse > bestCount) best = InputTypes::Mouse, bestCount = mouse;
    return static_cast<int>(best);
}

// Longest run of consecutive trials for which `good` holds.
template <class Trial, class Pred>
int LongestRun(const std::vector<Trial>& trials, Pred good) {
    int best = 0, run = 0;
    for (const Trial& t : trials) {
        run = good(t) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// A stored game as a record or as its summary.
template <class T> const T& Game(const std::shared_ptr<T>& g) { return *g; }
template <class T> const T& Game(const T& g) { return g; }

// Previous bests: the stored games oldest first, the newest never visited; a value replaces the
// running one only when strictly better.
template <class Games, class F>
int PreviousMax(const Games& games, F value) {
    int best = 0;
    for (std::size_t i = 0; i + 1 < games.size(); ++i) {
        const int v = value(Game(games[i]));
        if (v > best) best = v;
    }
    return best;
}

template <class Games, class F>
int PreviousMin(const Games& games, F value) {
    int best = INT_MAX;
    for (std::size_t i = 0; i + 1 < games.size(); ++i) {
        const int v = value(Game(games[i]));
        if (v < best) best = v;
    }
    return best;
}

// Mean of an integer per-game value over all stored games, with the current (not yet stored)
// game's value as `extra` when given. Nothing to average gives 0.
template <class Games, class F>
float Mean(const Games& games, F value, std::optional<int> extra) {
    std::int64_t sum = 0;
    for (const auto& g : games) sum += value(Game(g));
    std::int64_t count = std::int64_t(games.size());
    if (extra) {
        sum += *extra;
        ++count;
    }
    if (count == 0) return 0.0f;
    return float(sum) / float(count);
}

}  // namespace veska::metrics
