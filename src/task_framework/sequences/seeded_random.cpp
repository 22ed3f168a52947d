#include "task_framework/sequences/seeded_random.h"

#include <cstdlib>
#include <limits>

namespace veska {
namespace {

constexpr std::int32_t MSEED = 161803398;

// 32-bit wrap-around arithmetic without signed overflow.
std::int32_t sub32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

SeededRandom::SeededRandom(std::int32_t seed) {
    const std::int32_t a = seed == std::numeric_limits<std::int32_t>::min() ? MBIG : std::abs(seed);
    std::int32_t mj = sub32(MSEED, a);
    seedArray_[55] = mj;
    std::int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        const int ii = (21 * i) % 55;
        seedArray_[ii] = mk;
        mk = sub32(mj, mk);
        if (mk < 0) mk = add32(mk, MBIG);
        mj = seedArray_[ii];
    }
    for (int round = 0; round < 4; ++round) {
        for (int i = 1; i < 56; ++i) {
            std::int32_t& s = seedArray_[i];
            s = sub32(s, seedArray_[1 + (i + 30) % 55]);
            if (s < 0) s = add32(s, MBIG);
        }
    }
    inext_ = 0;
    inextp_ = 21;
}

std::int32_t SeededRandom::NextRaw() {
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    std::int32_t v = sub32(seedArray_[inext_], seedArray_[inextp_]);
    if (v == MBIG) --v;
    if (v < 0) v = add32(v, MBIG);
    seedArray_[inext_] = v;
    return v;
}

double SeededRandom::NextDouble() { return double(NextRaw()) / double(MBIG); }

int SeededRandom::Next(int minValue, int maxValue) {
    const double d = NextDouble();
    if (maxValue <= minValue) return minValue;
    const std::int64_t range = std::int64_t(maxValue) - std::int64_t(minValue);
    return int(std::int64_t(minValue) + std::int64_t(d * double(range)));
}

}  // namespace veska
