#pragma once
// A Trails node: a disc piece (animator with the disc controller, DiscNodeController) with its
// own look. Unvisited nodes are light discs with a dark label; a node on the path turns the
// Trails green; the node to go back to after an interruption wears a bright ring; a wrong node
// flashes red. Before the clock starts the other nodes are faded placeholders without labels.
#include <QString>

#include "engine/animator.h"
#include "engine/object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace veska {

class DiscNodeController;

// Reads the node's animator every frame and shows what it says. The label's alpha is the
// game's to set (hidden labels before the clock starts); the look sets only its colour.
class TMTNodeLook : public engine::Behaviour {
public:
    engine::Animator* anim = nullptr;
    engine::Image* circle = nullptr;
    engine::Image* ring = nullptr;
    engine::Text* label = nullptr;

    void Start() override { LateUpdate(); }
    void LateUpdate() override;
};

// Builds one node under `parent` (disc radius trails::kDiscRadius), named `name`.
engine::GameObject* CreateTMTNode(engine::GameObject* parent, const QString& name = "TMTNode");

}  // namespace veska
