#pragma once
// A recycling strip of pieces: a fixed number of pieces stand for a window of an endless sequence.
// The task moves the pool's object to the left; the piece that passes the left limit is moved to
// the right-hand end and re-labelled with the next stimulus. The pool is a component of the task
// object and its pieces are children of that object, so they move with it.
//
// Invariant: the registered indices are exactly FirstIndex()..LastIndex(), NodeCount() of them,
// and the piece of index i rests at local x = xSpacing * i.
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "engine/object.h"
#include "tasks/framework/sequences/i_sequence.h"

namespace veska {

// Makes one piece from the strip's template under `parent` (the engine's stand-in for
// instantiating a template object).
using PieceTemplate = std::function<engine::GameObject*(engine::GameObject* parent)>;

class SequencePool : public engine::Component {
public:
    // Creates poolCount pieces at local (xSpacing * k, yPos, 0), labelled with sequence indices
    // 0..poolCount-1. Refuses (logs an error, creates nothing, returns false) without a sequence
    // or template, with poolCount < 1 or xSpacing <= 0, or when already set up.
    bool Setup(ISequence* sequence, PieceTemplate templatePiece, int poolCount, float xSpacing, float yPos);

    // ---- window ----
    engine::GameObject* First() const { return find(indexHead_); }
    engine::GameObject* Last() const { return find(indexTail_); }
    int FirstIndex() const { return indexHead_; }
    int LastIndex() const { return indexTail_; }
    int NodeCount() const { return numberOfSpawnedNodes_; }
    float XLeft() const { return xLeft_; }
    float XRight() const { return xRight_; }
    float XSpacing() const { return xSpacing_; }
    float YPos() const { return yPos_; }
    // The piece of sequence index `index`, or nullptr (with an error in the log) outside the
    // live window. Callers must not use a nullptr result.
    engine::GameObject* GetIndex(int index) const;

    // ---- recycling ----
    // Recycles head pieces until the head lies right of XLeft() (called every playing frame).
    void CheckBounds();
    // True when nothing needs recycling; otherwise recycles the head piece and returns false.
    bool IsHeadWithinBounds();
    // Moves `newTailObject` (the head piece) to the right-hand end and labels it with the next
    // stimulus. `previousTailObject` is the current tail piece.
    void MoveHeadObjectToTail(engine::GameObject* newTailObject, engine::GameObject* previousTailObject);

protected:
    // Labels a piece with the stimulus `id`; called on creation and on every recycle.
    virtual void SetupNode(engine::GameObject* piece, const QString& id) = 0;
    void CreateChildren(const PieceTemplate& templatePiece);

private:
    engine::GameObject* find(int index) const;

    int indexHead_ = 0;
    int indexTail_ = -1;
    float xLeft_ = 0;
    float xRight_ = 0;
    float xSpacing_ = 0;
    float yPos_ = 0;
    int numberOfSpawnedNodes_ = 0;
    ISequence* sequence_ = nullptr;
    std::map<int, engine::GameObject*> objectPool_;
};

// How a Code Breaker strip piece should look after it is labelled; applied to the disc piece by
// whoever knows disc pieces (see DSSStripPool::discSetup). Unset optionals stay as they are.
struct StripPieceLook {
    int game = 3;                          // GAME: Code Breaker styling
    std::optional<bool> text;              // TEXT: show the number text instead of a symbol
    std::optional<QString> label;          // the piece's text
    std::optional<int> placeholder;        // PLACEHOLDER
    std::optional<int> symbol;             // SYMBOL (0 = none)
    std::optional<bool> symbolVisible;     // the symbol child
    std::optional<bool> overlayVisible;    // the overlay child
    bool colliderEnabled = false;
    bool wanderer = true;                  // drifts around its slot
};

// Base of the two Code Breaker strips: names the piece after its stimulus (answer checks compare
// object names) and hands the rest of the look to `discSetup`.
class DSSStripPool : public SequencePool {
public:
    // Applies a look to a disc piece (the disc piece's controller); without it only the name is set.
    std::function<void(engine::GameObject* piece, const StripPieceLook& look)> discSetup;

protected:
    void SetupNode(engine::GameObject* piece, const QString& id) override;
    virtual StripPieceLook LookFor(const QString& id) const = 0;
};

// The upper strip: the digits, shown as text.
class DSSSequencePool : public DSSStripPool {
public:
    static StripPieceLook DigitLook(const QString& id);

protected:
    StripPieceLook LookFor(const QString& id) const override { return DigitLook(id); }
};

// The lower strip: one empty answer slot under each digit.
class DSSSequenceMirrorPool : public DSSStripPool {
public:
    static StripPieceLook AnswerSlotLook(const QString& id);

protected:
    StripPieceLook LookFor(const QString& id) const override { return AnswerSlotLook(id); }
};

}  // namespace veska
