#include "task_framework/sequences/tbt_sequence.h"

#include "engine/core/log.h"
#include "task_framework/sequences/sequence_seeds.h"

namespace veska {

TBTSequence::TBTSequence() : TBTSequence(NewUnpredictableSeed()) {}

TBTSequence::TBTSequence(std::uint32_t seed)
    : GlyphSequence(QStringLiteral("12356"), static_cast<std::int32_t>(seed)), seed_(seed) {
    AddChunk();
    engine::Debug::Log(QStringLiteral("Seed: %1, Sequence: %2").arg(seed_).arg(sequence().join(QString())));
}

}  // namespace veska
