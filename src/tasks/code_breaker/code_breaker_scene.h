#pragma once
// The scene "DSST": the Code Breaker board and its DSSGame.
namespace engine {
class World;
}

namespace veska {

// Registers "DSST" with the scene manager.
void RegisterCodeBreakerScene();
// Lays out the scene into `world` (the builder RegisterCodeBreakerScene registers).
void BuildCodeBreakerScene(engine::World& world);

}  // namespace veska
