#include "task_framework/sequences/glyph_sequence.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace veska {

GlyphSequence::GlyphSequence(QString glyphs, std::int32_t generatorSeed)
    : possibleSequenceGlyphs_(std::move(glyphs)), rnd1_(generatorSeed) {}

void GlyphSequence::AddChunk() {
    const int n = int(possibleSequenceGlyphs_.size());
    for (int i = 0; i < genChunkSize; ++i) sequence_.append(possibleSequenceGlyphs_.at(rnd1_.Next(0, n)));
}

QString GlyphSequence::GetIndex(int index) {
    if (index < 0) throw std::out_of_range("sequence index out of range: " + std::to_string(index));
    // The tasks read one index further per step, so one chunk normally suffices; a jump ahead
    // must still land on a generated glyph.
    while (index >= int(sequence_.size())) AddChunk();
    return sequence_.at(index);
}

}  // namespace veska
