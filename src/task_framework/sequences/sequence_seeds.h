#pragma once
// Where each task's sequence seed comes from.
#include <cstdint>
#include <functional>

namespace veska {

// Spotter and Symbol Check: the 32-bit hash of a fresh random UUID, so every game gets a new,
// unrepeatable sequence.
std::uint32_t NewUnpredictableSeed();
// Replays (the simulated participant) draw those seeds from their own seeded source instead;
// an empty function restores the UUIDs.
void SetUnpredictableSeedSource(std::function<std::uint32_t()> source);

// Code Breaker: one of the 39 game versions, 1..39, drawn from the engine's general random source
// (seedable, so tests and autoplay repeat).
constexpr int CODE_BREAKER_MIN_SEED = 1;
constexpr int CODE_BREAKER_MAX_SEED = 39;
int NewCodeBreakerSeed();

}  // namespace veska
