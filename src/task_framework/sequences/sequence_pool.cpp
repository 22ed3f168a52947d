#include "task_framework/sequences/sequence_pool.h"

#include <utility>

#include "engine/core/log.h"

namespace veska {

bool SequencePool::Setup(ISequence* sequence, PieceTemplate templatePiece, int poolCount, float xSpacing,
                         float yPos) {
    if (!gameObject() || !templatePiece) {
        engine::Debug::LogError(QStringLiteral("sequence pool needs an object and a piece template"));
        return false;
    }
    template_ = std::move(templatePiece);
    return SetupStrip(sequence, poolCount, xSpacing, yPos);
}

engine::GameObject* SequencePool::MakePiece() {
    engine::GameObject* piece = template_(gameObject());
    if (piece && piece->parent() != gameObject()) piece->SetParent(gameObject());
    return piece;
}

void SequencePool::DiscardPiece(engine::GameObject* piece) { engine::Destroy(piece); }

float SequencePool::PieceWorldX(const engine::GameObject* piece) const { return piece->position().x(); }

void SequencePool::PlacePiece(engine::GameObject* piece, float x, float y) { piece->setLocalPosition(x, y, 0); }

void DSSStripPool::SetupNode(engine::GameObject* piece, const QString& id) {
    piece->setName(id);
    if (discSetup) discSetup(piece, LookFor(id));
}

}  // namespace veska
