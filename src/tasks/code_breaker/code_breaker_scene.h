#pragma once
// The scene "DSST": the Code Breaker board and its DSSGame.
#include "task_framework/sequences/game_layout_select.h"

namespace engine {
class World;
}

namespace veska {

// Registers "DSST" with the scene manager.
void RegisterCodeBreakerScene(bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout);
// Lays out the scene into `world` (the builder RegisterCodeBreakerScene registers).
void BuildCodeBreakerScene(engine::World& world, bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout);

}  // namespace veska
