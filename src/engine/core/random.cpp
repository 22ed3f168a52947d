/*
 * Draws its numbers from one shared generator, seeded from the system's random device until
 * InitState reseeds it.
 */
#include "engine/core/random.h"

namespace engine {

std::mt19937_64& Random::generator() {
    static std::mt19937_64 g{std::random_device{}()};
    return g;
}
void Random::InitState(std::uint64_t seed) { generator().seed(seed); }
int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // The distribution includes both ends, hence hi - 1: Range(0, 3) gives 0, 1 or 2.
    return std::uniform_int_distribution<int>(lo, hi - 1)(generator());
}
float Random::Range(float lo, float hi) {
    if (hi <= lo) return lo;
    return lo + float(std::uniform_real_distribution<double>(0.0, 1.0)(generator())) * (hi - lo);
}
float Random::value() { return Range(0.0f, 1.0f); }
double Random::gaussian(double mean, double sd) {
    return std::normal_distribution<double>(mean, sd)(generator());
}

}  // namespace engine
