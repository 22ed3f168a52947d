#pragma once
// Symbol Check's strip: the glyphs 1, 2, 3, 5 and 6 in random order, endless.
#include <cstdint>

#include "task_framework/sequences/glyph_sequence.h"

namespace veska {

class TBTSequence : public GlyphSequence {
public:
    // A new game: seeded from a fresh UUID.
    TBTSequence();
    // The strip of a given seed. The generator receives the seed's 32 bits as a signed value.
    explicit TBTSequence(std::uint32_t seed);

    std::uint32_t seed() const { return seed_; }

private:
    std::uint32_t seed_;
};

}  // namespace veska
