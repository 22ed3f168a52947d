#pragma once
// Code Breaker's stimuli: the symbol key (which symbol each digit 1..6 stands for), the order of
// the six answer buttons, and the endless digit strip. All three follow from the seed alone,
// which is stored with the result as GameVersion.
#include <QString>
#include <QStringList>
#include <map>

#include "task_framework/sequences/glyph_sequence.h"

namespace veska {

class DSSSequence : public GlyphSequence {
public:
    // A new game: one of the 39 game versions at random.
    DSSSequence();
    // The game of a given seed (a stored GameVersion).
    explicit DSSSequence(int seed);

    int seed() const { return seed_; }
    // The key's symbol ids, in key order (digit k shows caption[k - 1]).
    const QStringList& caption() const { return caption_; }
    // Digit "1".."6" -> symbol id.
    const std::map<QString, QString>& symbols() const { return symbols_; }
    // Which key entry each answer button carries, left to right; button i shows
    // symbols()[buttons()[i]].
    const QStringList& buttons() const { return buttons_; }

    // The key's symbol id for a digit; empty for anything that is not a digit of the key.
    QString GetSymbolCode(const QString& digit) const;

private:
    // A random permutation of "123456": six times take the k-th remaining character,
    // k = Next(0, remaining).
    QStringList DrawPermutation();

    int seed_;
    QStringList caption_;
    std::map<QString, QString> symbols_;
    QStringList buttons_;
};

}  // namespace veska
