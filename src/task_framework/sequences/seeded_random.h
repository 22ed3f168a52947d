#pragma once
// The seeded generator behind every stimulus sequence: Knuth's subtractive generator with
// modulus 2^31 - 1. It must stay bit-for-bit the same forever, because a stored Code Breaker
// GameVersion is nothing but its seed: the same seed has to rebuild the same key and digits.
#include <array>
#include <cstdint>

namespace veska {

class SeededRandom {
public:
    static constexpr std::int32_t MBIG = 2147483647;  // 2^31 - 1

    explicit SeededRandom(std::int32_t seed);

    // Next raw value, 0 .. MBIG - 1.
    std::int32_t NextRaw();
    // Raw value / MBIG, in [0, 1).
    double NextDouble();
    // minValue + integer part of (NextDouble() * (maxValue - minValue)). Always draws one value;
    // an empty or reversed range gives minValue.
    int Next(int minValue, int maxValue);

private:
    // State words are 32-bit signed integers and wrap on overflow, as they always have: only
    // very large seeds ever get there, and they must give the same stream as before.
    std::array<std::int32_t, 56> seedArray_{};
    int inext_ = 0;
    int inextp_ = 21;
};

}  // namespace veska
