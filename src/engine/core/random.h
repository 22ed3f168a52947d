#pragma once
// The general random source (menu sparkle, test data, simulated participants). Seedable so tests
// and autoplay runs repeat exactly. Task stimulus sequences use their own generator.
#include <cstdint>
#include <random>

namespace engine {

struct Random {
    static void InitState(std::uint64_t seed);
    // Integer in [minInclusive, maxExclusive); returns min when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [min, max].
    static float Range(float minInclusive, float maxInclusive);
    // Float in [0, 1].
    static float value();
    static double gaussian(double mean, double stddev);
    static std::mt19937_64& generator();
};

}  // namespace engine
