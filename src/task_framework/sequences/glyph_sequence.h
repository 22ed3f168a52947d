#pragma once
// An endless string of one-character glyphs that grows in chunks of 80 as it is read.
// Symbol Check (TBTSequence) and Code Breaker (DSSSequence) build on it.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "task_framework/sequences/i_sequence.h"
#include "task_framework/sequences/seeded_random.h"

namespace veska {

class GlyphSequence : public ISequence {
public:
    static constexpr int genChunkSize = 80;

    // Glyph `index`. Reading past the end appends chunks until the index is covered (the same
    // glyphs as reading one by one); a negative index throws std::out_of_range.
    QString GetIndex(int index) override;
    const QString& GetPossibleSequenceGlyphs() const { return possibleSequenceGlyphs_; }
    // Every glyph generated so far.
    const QStringList& sequence() const { return sequence_; }

protected:
    GlyphSequence(QString possibleSequenceGlyphs, std::int32_t generatorSeed);
    // Appends 80 glyphs, each possibleSequenceGlyphs[Next(0, length)].
    void AddChunk();
    SeededRandom& rnd1() { return rnd1_; }

private:
    QString possibleSequenceGlyphs_;
    SeededRandom rnd1_;
    QStringList sequence_;
};

}  // namespace veska
