#pragma once
// The web and partner-study editions' scenes: "WebIntro", "WebInterGameScene", "WebOutro" and the
// partner study's "KivraIntro" with its begin button.
namespace engine {
class World;
}

namespace veska {

void RegisterWebScenes();

void BuildWebIntro(engine::World& world);
void BuildWebInterGameScene(engine::World& world);
void BuildWebOutro(engine::World& world);

}  // namespace veska
