// Spotter's trial list.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "task_framework/sequences/crt_sequence.h"

using veska::CRTSequence;
using veska::CRTTrial;
using veska::CRTTrialSides;
using veska::CRTTrialTypes;

TEST(CRTSequence, EverySequenceIsBalancedWithDelaysOnTheTimeStepGrid) {
    for (int seed = -1500; seed <= 1500; seed += 7) {
        const CRTSequence s(seed);
        ASSERT_EQ(int(s.sequence().size()), CRTSequence::MAX_TRIALS);
        int rights = 0;
        for (const CRTTrial& t : s.sequence()) {
            rights += t.type == CRTTrialTypes::POINTING_RIGHT;
            ASSERT_GE(t.delayBeforeDisplay, 0.24f) << "seed " << seed;
            ASSERT_LT(t.delayBeforeDisplay, 3.99f) << "seed " << seed;
            const double steps = double(t.delayBeforeDisplay) / 0.03;
            ASSERT_NEAR(steps, std::round(steps), 1e-4) << "seed " << seed << " delay " << t.delayBeforeDisplay;
        }
        ASSERT_EQ(rights, 20) << "seed " << seed;
    }
    // The fresh-seed constructor keeps the same guarantees.
    const CRTSequence fresh;
    int lefts = 0;
    for (const CRTTrial& t : fresh.sequence()) lefts += t.type == CRTTrialTypes::POINTING_LEFT;
    EXPECT_EQ(lefts, 20);
}

TEST(CRTSequence, KnownSeedGivesKnownTrials) {
    // From the independent Python reference of the generator (see sequences_generator_test.cpp),
    // with the delay computed in double and quantised in single precision.
    const CRTSequence s(5);
    EXPECT_EQ(s.seed(), 5);
    struct Want {
        CRTTrialTypes type;
        CRTTrialSides side;
        float delay;
    };
    const Want want[] = {
        {CRTTrialTypes::POINTING_LEFT, CRTTrialSides::RIGHT, 1.1999999284744263f},
        {CRTTrialTypes::POINTING_RIGHT, CRTTrialSides::RIGHT, 3.7200000286102295f},
        {CRTTrialTypes::POINTING_LEFT, CRTTrialSides::LEFT, 2.4600000381469727f},
        {CRTTrialTypes::POINTING_LEFT, CRTTrialSides::LEFT, 1.6200000047683716f},
        {CRTTrialTypes::POINTING_LEFT, CRTTrialSides::RIGHT, 2.0399999618530273f},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.GetIndex(i).type, want[i].type) << i;
        EXPECT_EQ(s.GetIndex(i).side, want[i].side) << i;
        EXPECT_EQ(s.GetIndex(i).delayBeforeDisplay, want[i].delay) << i;
    }
}

TEST(CRTTrial, DelayIsRoundedDownToTheFixedStepInSinglePrecision) {
    struct Case {
        double delay;
        float stored;
    };
    const float step = CRTSequence::FIXED_TIMESTEP;
    const Case cases[] = {
        {0.24, 0.24f},              // exactly 8 float steps
        {0.2699, 0.24f},            // just under the next step
        {0.27, 0.27f - std::fmod(0.27f, step)},
        {1.0, 1.0f - std::fmod(1.0f, step)},
        {3.98999, 3.98999f - std::fmod(3.98999f, step)},
    };
    for (const Case& c : cases) {
        const CRTTrial t(CRTTrialTypes::POINTING_RIGHT, CRTTrialSides::LEFT, c.delay);
        EXPECT_EQ(t.delayBeforeDisplay, c.stored) << c.delay;
        EXPECT_LE(t.delayBeforeDisplay, float(c.delay));
        EXPECT_GT(t.delayBeforeDisplay, float(c.delay) - step);
    }
}

TEST(CRTSequence, AnIndexOutsideTheFortyTrialsIsRefused) {
    const CRTSequence s(1);
    EXPECT_NO_THROW(s.GetIndex(0));
    EXPECT_NO_THROW(s.GetIndex(39));
    EXPECT_THROW(s.GetIndex(40), std::out_of_range);
    EXPECT_THROW(s.GetIndex(-1), std::out_of_range);
}
