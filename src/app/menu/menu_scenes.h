#pragma once
// The menu scenes: "MenuScene" (clinic edition, all ten screens), "NimboMenu" (research platform)
// and "KivraIntro" (partner study). Each installs a screen selector, so one screen of it can be
// shown by name (veska screenshot --scene MenuScene --screen SettingsScreen).
namespace engine {
class World;
}

namespace veska {

void RegisterMenuScenes();

void BuildMenuScene(engine::World& world);
void BuildNimboMenu(engine::World& world);
void BuildKivraIntro(engine::World& world);

}  // namespace veska
