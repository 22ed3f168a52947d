#include "task_framework/sequences/dss_sequence.h"

#include "task_framework/sequences/sequence_seeds.h"

namespace veska {

DSSSequence::DSSSequence() : DSSSequence(NewCodeBreakerSeed()) {}

DSSSequence::DSSSequence(int seed) : GlyphSequence(QStringLiteral("123456"), seed), seed_(seed) {
    // The order of the draws is part of what a GameVersion means: key, buttons, then digits.
    caption_ = DrawPermutation();
    for (int k = 1; k <= 6; ++k) symbols_[QString::number(k)] = caption_.at(k - 1);
    buttons_ = DrawPermutation();
    AddChunk();
}

QStringList DSSSequence::DrawPermutation() {
    QString remaining = QStringLiteral("123456");
    QStringList out;
    while (!remaining.isEmpty()) {
        const int k = rnd1().Next(0, int(remaining.size()));
        out.append(remaining.at(k));
        remaining.remove(k, 1);
    }
    return out;
}

QString DSSSequence::GetSymbolCode(const QString& digit) const {
    const auto it = symbols_.find(digit);
    return it == symbols_.end() ? QString() : it->second;
}

}  // namespace veska
