#pragma once
// The platform screens' waiting indicator: a ring with a gap that turns while it is shown.
#include "engine/object.h"

namespace veska {

class WaitingIndicator : public engine::Behaviour {
public:
    static constexpr float kDegreesPerSecond = 240;
    void Update() override;

    // A ring of `diameter` at `pos` under `parent`, hidden until a screen shows it.
    static engine::GameObject* Create(engine::GameObject* parent, QVector2D pos, float diameter = 110);

private:
    float angle_ = 0;
};

}  // namespace veska
