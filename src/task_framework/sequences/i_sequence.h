#pragma once
// The sequence family: anything a recycling strip can take labels from, and anything that can be
// labelled by one.
#include <QString>

namespace veska {

class ISequence {
public:
    virtual ~ISequence() = default;
    // The stimulus at `index` (0-based), extending the sequence when needed.
    virtual QString GetIndex(int index) = 0;
};

class ISequenceNode {
public:
    virtual ~ISequenceNode() = default;
    virtual void Setup(const QString& id) = 0;
};

}  // namespace veska
