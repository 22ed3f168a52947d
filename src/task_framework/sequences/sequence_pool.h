#pragma once
// The recycling strip as a component of the task object: its pieces are children of that object,
// so they move with it. The strip logic itself is SequenceStrip.
#include <QString>
#include <functional>

#include "engine/object.h"
#include "task_framework/sequences/i_sequence.h"
#include "task_framework/sequences/sequence_strip.h"
#include "task_framework/sequences/strip_piece_look.h"

namespace veska {

// Makes one piece from the strip's template under `parent` (the engine's stand-in for
// instantiating a template object).
using PieceTemplate = std::function<engine::GameObject*(engine::GameObject* parent)>;

class SequencePool : public engine::Component, public SequenceStrip<engine::GameObject> {
public:
    // poolCount pieces from the template at local (xSpacing * k, yPos, 0), labelled with sequence
    // indices 0..poolCount-1. Refuses (error in the log, nothing created, false) when the pool is
    // on no object, has no template, or SequenceStrip refuses the values.
    bool Setup(ISequence* sequence, PieceTemplate templatePiece, int poolCount, float xSpacing, float yPos);

protected:
    engine::GameObject* MakePiece() override;
    void DiscardPiece(engine::GameObject* piece) override;
    float PieceWorldX(const engine::GameObject* piece) const override;
    void PlacePiece(engine::GameObject* piece, float x, float y) override;

private:
    PieceTemplate template_;
};

// Base of the two Code Breaker strips: names the piece after its stimulus (answer checks compare
// object names) and hands the rest of the look to `discSetup`.
class DSSStripPool : public SequencePool {
public:
    // Applies a look to a disc piece; without it only the name is set.
    std::function<void(engine::GameObject* piece, const StripPieceLook& look)> discSetup;

protected:
    void SetupNode(engine::GameObject* piece, const QString& id) override;
    virtual StripPieceLook LookFor(const QString& id) const = 0;
};

// The upper strip: the digits, shown as text.
class DSSSequencePool : public DSSStripPool {
protected:
    StripPieceLook LookFor(const QString& id) const override { return DigitPieceLook(id); }
};

// The lower strip: one empty answer slot under each digit.
class DSSSequenceMirrorPool : public DSSStripPool {
protected:
    StripPieceLook LookFor(const QString& id) const override { return AnswerSlotLook(id); }
};

}  // namespace veska
