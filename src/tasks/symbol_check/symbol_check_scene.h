#pragma once
// The scene "NBack": the Symbol Check board and its TBTGame.
#include "task_framework/sequences/game_layout_select.h"

namespace engine {
class World;
}

namespace veska {

// Registers "NBack" with the scene manager.
void RegisterSymbolCheckScene(bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout);
// Lays out the scene into `world` (the builder RegisterSymbolCheckScene registers).
void BuildSymbolCheckScene(engine::World& world, bool phoneLayout = GameLayoutSelect::BuildUsesPhoneLayout);

}  // namespace veska
