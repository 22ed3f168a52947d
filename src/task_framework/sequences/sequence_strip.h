#pragma once
// The logic of a recycling strip, apart from what its pieces are: a fixed number of pieces stand
// for a window of an endless sequence. The strip's object moves to the left; the piece that
// passes the left limit is moved to the right-hand end and re-labelled with the next stimulus.
//
// Invariant: the registered indices are exactly FirstIndex()..LastIndex(), NodeCount() of them,
// and the piece of index i rests at local x = xSpacing * i.
#include <QString>
#include <map>

#include "engine/core/log.h"
#include "task_framework/sequences/i_sequence.h"

namespace veska {

template <class Piece>
class SequenceStrip {
public:
    virtual ~SequenceStrip() = default;

    // ---- window ----
    Piece* First() const { return find(indexHead_); }
    Piece* Last() const { return find(indexTail_); }
    int FirstIndex() const { return indexHead_; }
    int LastIndex() const { return indexTail_; }
    int NodeCount() const { return numberOfSpawnedNodes_; }
    float XLeft() const { return xLeft_; }
    float XRight() const { return xRight_; }
    float XSpacing() const { return xSpacing_; }
    float YPos() const { return yPos_; }

    // The piece of sequence index `index`, or nullptr (with an error in the log) outside the
    // live window. Callers must not use a nullptr result.
    Piece* GetIndex(int index) const {
        if (index >= indexHead_ && index <= indexTail_) return find(index);
        engine::Debug::LogError(
            QStringLiteral("trying to access index out of bounds: %1, index head: %2, index tail: %3")
                .arg(index)
                .arg(indexHead_)
                .arg(indexTail_));
        return nullptr;
    }

    // ---- recycling ----
    // Recycles head pieces until the head lies right of XLeft() (called every playing frame).
    // Ends because every recycle puts a piece one spacing right of the tail; should the strip's
    // object be mirrored so that this is no progress on screen, it stops instead of spinning.
    void CheckBounds() {
        for (;;) {
            Piece* head = find(indexHead_);
            const float before = head ? PieceWorldX(head) : 0;
            if (IsHeadWithinBounds()) return;
            if (!(PieceWorldX(head) > before)) {
                engine::Debug::LogError(
                    QStringLiteral("sequence pool: a recycled piece did not move right; check the strip's transform"));
                return;
            }
        }
    }

    // True when nothing needs recycling; otherwise recycles the head piece and returns false.
    bool IsHeadWithinBounds() {
        Piece* head = find(indexHead_);
        if (!head) return true;
        if (PieceWorldX(head) > xLeft_) return true;
        Piece* tail = find(indexTail_);
        if (!tail) return true;
        MoveHeadObjectToTail(head, tail);
        return false;
    }

    // Moves `newTailObject` (the head piece) to the right-hand end and labels it with the next
    // stimulus. `previousTailObject` is the current tail piece.
    void MoveHeadObjectToTail(Piece* newTailObject, Piece* /*previousTailObject*/) {
        PlacePiece(newTailObject, xSpacing_ * float(indexTail_ + 1), yPos_);
        objectPool_.erase(indexHead_);
        ++indexHead_;
        ++indexTail_;
        objectPool_[indexTail_] = newTailObject;
        SetupNode(newTailObject, sequence_->GetIndex(indexTail_));
    }

protected:
    // Stores the values and creates poolCount pieces at local (xSpacing * k, yPos), labelled with
    // indices 0..poolCount-1. Refuses (logs an error, creates nothing, returns false) without a
    // sequence, with poolCount < 1 or xSpacing <= 0, or when already set up.
    bool SetupStrip(ISequence* sequence, int poolCount, float xSpacing, float yPos) {
        QString problem;
        if (numberOfSpawnedNodes_ > 0)
            problem = QStringLiteral("sequence pool is already set up");
        else if (!sequence)
            problem = QStringLiteral("sequence pool needs a sequence");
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
        return CreateChildren();
    }

    bool CreateChildren() {
        for (int key = 0; key < numberOfSpawnedNodes_; ++key) {
            Piece* piece = MakePiece();
            if (!piece) {
                // Nothing half-built: take back what was made.
                engine::Debug::LogError(QStringLiteral("sequence pool: the piece template made no piece"));
                for (auto& [k, made] : objectPool_) DiscardPiece(made);
                objectPool_.clear();
                numberOfSpawnedNodes_ = 0;
                indexHead_ = 0;
                indexTail_ = -1;
                return false;
            }
            PlacePiece(piece, xSpacing_ * float(key), yPos_);
            objectPool_[key] = piece;
            SetupNode(piece, sequence_->GetIndex(key));
        }
        indexHead_ = 0;
        indexTail_ = numberOfSpawnedNodes_ - 1;
        return true;
    }

    // ---- what a strip needs from its pieces ----
    virtual Piece* MakePiece() = 0;                                // a new piece under the strip
    virtual void DiscardPiece(Piece* piece) = 0;                   // undo MakePiece
    virtual float PieceWorldX(const Piece* piece) const = 0;
    virtual void PlacePiece(Piece* piece, float x, float y) = 0;  // local (x, y, 0)
    // Labels a piece with the stimulus `id`; called on creation and on every recycle.
    virtual void SetupNode(Piece* piece, const QString& id) = 0;

private:
    Piece* find(int index) const {
        const auto it = objectPool_.find(index);
        return it == objectPool_.end() ? nullptr : it->second;
    }

    int indexHead_ = 0;
    int indexTail_ = -1;
    float xLeft_ = 0;
    float xRight_ = 0;
    float xSpacing_ = 0;
    float yPos_ = 0;
    int numberOfSpawnedNodes_ = 0;
    ISequence* sequence_ = nullptr;
    std::map<int, Piece*> objectPool_;
};

}  // namespace veska
