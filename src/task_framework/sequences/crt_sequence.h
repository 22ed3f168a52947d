#pragma once
// Spotter's trial list: 40 trials, exactly 20 pointing each way, each with its own wait before
// the arrow appears.
#include <cstdint>
#include <vector>

#include "task_framework/sequences/seeded_random.h"

namespace veska {

// Direction of the arrow, and so the correct answer.
enum class CRTTrialTypes : std::int32_t { POINTING_LEFT = 0, POINTING_RIGHT = 1 };
// Where on screen the arrow is shown.
enum class CRTTrialSides : std::int32_t { LEFT = 0, RIGHT = 1 };

struct CRTTrial {
    CRTTrialTypes type = CRTTrialTypes::POINTING_LEFT;
    CRTTrialSides side = CRTTrialSides::LEFT;
    float delayBeforeDisplay = 0;  // seconds from the start of the trial to the arrow

    CRTTrial() = default;
    // Stores the delay as a float rounded down to a whole number of fixed time steps
    // (d - d mod 0.03, in single precision).
    CRTTrial(CRTTrialTypes type, CRTTrialSides side, double delay);
};

class CRTSequence {
public:
    static constexpr int MAX_TRIALS = 40;
    static constexpr float FIXED_TIMESTEP = 0.03f;
    static constexpr float MIN_TIME_PER_TRIAL = FIXED_TIMESTEP * 8;    // 0.24
    static constexpr float MAX_TIME_PER_TRIAL = FIXED_TIMESTEP * 133;  // 3.99

    // A new game: seeded from a fresh UUID.
    CRTSequence();
    // The trials of a given seed (replays, the command line).
    explicit CRTSequence(std::int32_t seed);

    // Trial 0..39. Any other index is a programming error and throws std::out_of_range:
    // a trial that was never generated must not be made up.
    const CRTTrial& GetIndex(int index) const;

    std::int32_t seed() const { return seed_; }
    const std::vector<CRTTrial>& sequence() const { return sequence_; }

private:
    void Generate();

    std::int32_t seed_;
    SeededRandom rnd1_;
    std::vector<CRTTrial> sequence_;
};

}  // namespace veska
