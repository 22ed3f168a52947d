#pragma once
// The scene "NBack": the Symbol Check board and its TBTGame.
namespace engine {
class World;
}

namespace veska {

// Registers "NBack" with the scene manager.
void RegisterSymbolCheckScene();
// Lays out the scene into `world` (the builder RegisterSymbolCheckScene registers).
void BuildSymbolCheckScene(engine::World& world);

}  // namespace veska
