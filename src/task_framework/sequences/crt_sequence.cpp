#include "task_framework/sequences/crt_sequence.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "task_framework/sequences/sequence_seeds.h"

namespace veska {

CRTTrial::CRTTrial(CRTTrialTypes t, CRTTrialSides s, double delay) : type(t), side(s) {
    // Single precision throughout: the task's timer steps are float fixed time steps.
    const float d = static_cast<float>(delay);
    const float rest = std::fmod(d, CRTSequence::FIXED_TIMESTEP);
    delayBeforeDisplay = d - rest;
}

CRTSequence::CRTSequence() : CRTSequence(static_cast<std::int32_t>(NewUnpredictableSeed())) {}

CRTSequence::CRTSequence(std::int32_t seed) : seed_(seed), rnd1_(seed) { Generate(); }

void CRTSequence::Generate() {
    sequence_.clear();
    sequence_.reserve(MAX_TRIALS);
    int rights = 0;
    int lefts = 0;
    const double span = double(MAX_TIME_PER_TRIAL) - double(MIN_TIME_PER_TRIAL);
    for (int i = 0; i < MAX_TRIALS; ++i) {
        // Three draws per trial, always in this order.
        const double r1 = rnd1_.NextDouble();
        const bool right = (r1 > 0.5 && rights < MAX_TRIALS / 2) || lefts >= MAX_TRIALS / 2;
        if (right)
            ++rights;
        else
            ++lefts;
        const double r2 = rnd1_.NextDouble();
        const CRTTrialSides side = r2 <= 0.5 ? CRTTrialSides::RIGHT : CRTTrialSides::LEFT;
        const double r3 = rnd1_.NextDouble();
        const double scaled = r3 * span;
        const double delay = scaled + double(MIN_TIME_PER_TRIAL);
        sequence_.emplace_back(right ? CRTTrialTypes::POINTING_RIGHT : CRTTrialTypes::POINTING_LEFT, side, delay);
    }
}

const CRTTrial& CRTSequence::GetIndex(int index) const {
    if (index < 0 || index >= int(sequence_.size()))
        throw std::out_of_range("Spotter trial index out of range: " + std::to_string(index));
    return sequence_[std::size_t(index)];
}

}  // namespace veska
