#include "task_framework/sequences/sequence_seeds.h"

#include <QByteArray>
#include <QUuid>
#include <cstring>

#include "engine/core/random.h"

namespace veska {

namespace {
std::function<std::uint32_t()>& seedSource() {
    static std::function<std::uint32_t()> s;
    return s;
}
}  // namespace

void SetUnpredictableSeedSource(std::function<std::uint32_t()> source) { seedSource() = std::move(source); }

std::uint32_t NewUnpredictableSeed() {
    if (seedSource()) return seedSource()();
    // Fold the 128 bits of the UUID into 32 by XOR of its four words.
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    std::uint32_t hash = 0;
    for (int w = 0; w < 4; ++w) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.constData() + 4 * w, sizeof word);
        hash ^= word;
    }
    return hash;
}

int NewCodeBreakerSeed() { return engine::Random::Range(CODE_BREAKER_MIN_SEED, CODE_BREAKER_MAX_SEED + 1); }

}  // namespace veska
