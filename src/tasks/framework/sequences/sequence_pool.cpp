#include "tasks/framework/sequences/sequence_pool.h"

#include <utility>

#include "engine/core/log.h"

namespace veska {

bool SequencePool::Setup(ISequence* sequence, PieceTemplate templatePiece, int poolCount, float xSpacing,
                         float yPos) {
    QString problem;
    if (!gameObject())
        problem = QStringLiteral("sequence pool is not on an object");
    else if (numberOfSpawnedNodes_ > 0)
        problem = QStringLiteral("sequence pool is already set up");
    else if (!sequence || !templatePiece)
        problem = QStringLiteral("sequence pool needs a sequence and a piece template");
    else if (poolCount < 1 || !(xSpacing > 0))
        problem = QStringLiteral("sequence pool needs at least one piece and a positive spacing");
    if (!problem.isEmpty()) {
        engine::Debug::LogError(problem);
        return false;
    }
    sequence_ = sequence;
    numberOfSpawnedNodes_ = poolCount;
    xSpacing_ = xSpacing;
    yPos_ = yPos;
    xLeft_ = -float(poolCount) * xSpacing / 2;
    xRight_ = float(poolCount) * xSpacing / 2;
    CreateChildren(templatePiece);
    return numberOfSpawnedNodes_ > 0;
}

void SequencePool::CreateChildren(const PieceTemplate& templatePiece) {
    for (int key = 0; key < numberOfSpawnedNodes_; ++key) {
        engine::GameObject* piece = templatePiece(gameObject());
        if (!piece) {
            // Nothing half-built: take back what was made.
            engine::Debug::LogError(QStringLiteral("sequence pool: the piece template made no piece"));
            for (auto& [k, made] : objectPool_) engine::Destroy(made);
            objectPool_.clear();
            numberOfSpawnedNodes_ = 0;
            indexHead_ = 0;
            indexTail_ = -1;
            return;
        }
        if (piece->parent() != gameObject()) piece->SetParent(gameObject());
        piece->setLocalPosition(xSpacing_ * float(key), yPos_, 0);
        objectPool_[key] = piece;
        SetupNode(piece, sequence_->GetIndex(key));
    }
    indexHead_ = 0;
    indexTail_ = numberOfSpawnedNodes_ - 1;
}

engine::GameObject* SequencePool::find(int index) const {
    const auto it = objectPool_.find(index);
    return it == objectPool_.end() ? nullptr : it->second;
}

engine::GameObject* SequencePool::GetIndex(int index) const {
    if (index >= indexHead_ && index <= indexTail_) return find(index);
    engine::Debug::LogError(QStringLiteral("trying to access index out of bounds: %1, index head: %2, index tail: %3")
                                .arg(index)
                                .arg(indexHead_)
                                .arg(indexTail_));
    return nullptr;
}

void SequencePool::CheckBounds() {
    // Ends because every recycle puts a piece one spacing right of the tail. Should the pool's
    // object be mirrored so that this is no progress on screen, stop instead of spinning.
    for (;;) {
        engine::GameObject* head = find(indexHead_);
        const float before = head ? head->position().x() : 0;
        if (IsHeadWithinBounds()) return;
        if (!(head->position().x() > before)) {
            engine::Debug::LogError(QStringLiteral("sequence pool: a recycled piece did not move right; check the strip's transform"));
            return;
        }
    }
}

bool SequencePool::IsHeadWithinBounds() {
    engine::GameObject* head = find(indexHead_);
    if (!head) return true;
    if (head->position().x() > xLeft_) return true;
    engine::GameObject* tail = find(indexTail_);
    if (!tail) return true;
    MoveHeadObjectToTail(head, tail);
    return false;
}

void SequencePool::MoveHeadObjectToTail(engine::GameObject* newTailObject, engine::GameObject*) {
    newTailObject->setLocalPosition(xSpacing_ * float(indexTail_ + 1), yPos_, 0);
    objectPool_.erase(indexHead_);
    ++indexHead_;
    ++indexTail_;
    objectPool_[indexTail_] = newTailObject;
    SetupNode(newTailObject, sequence_->GetIndex(indexTail_));
}

// ---- Code Breaker strips ------------------------------------------------------------------

void DSSStripPool::SetupNode(engine::GameObject* piece, const QString& id) {
    piece->setName(id);
    if (discSetup) discSetup(piece, LookFor(id));
}

StripPieceLook DSSSequencePool::DigitLook(const QString& id) {
    StripPieceLook look;
    look.text = true;
    look.label = id;
    return look;
}

StripPieceLook DSSSequenceMirrorPool::AnswerSlotLook(const QString&) {
    StripPieceLook look;
    look.placeholder = 1;  // EMPTY
    look.symbolVisible = false;
    look.overlayVisible = true;
    look.symbol = 0;
    return look;
}

}  // namespace veska
