#pragma once
// A subtree drawn once and then shown from a picture: a screen's backdrop and fixed panels that
// lie under everything that moves. The runtime keeps the picture and draws the subtree again when
// what it can see of it changes: the screen's size, the language, an object added, removed,
// shown or hidden, a transform, opacity or order, a drawing component's own settings, or
// Invalidate(). Only components that can state everything they draw from (describeLook) may be
// in it; with any other, or when something else is drawn under it, it is simply drawn each frame.
#include <QByteArray>

#include "engine/object.h"

namespace engine {

class StaticLayer : public Behaviour {
public:
    void Awake() override;
    void OnDestroy() override;
    // Something the engine cannot see changed: draw the subtree again.
    void Invalidate() { ++revision_; }
    // The subtree's look as far as the engine knows it; false when it cannot know it.
    bool describe(QByteArray& out) const;

private:
    int revision_ = 0;
};

}  // namespace engine
