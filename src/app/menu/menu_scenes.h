#pragma once
// The menu scenes: "MenuScene" (clinic edition, all ten screens), "NimboMenu" (research platform)
// and "KivraIntro" (partner study). Each installs a screen selector, so one screen of it can be
// shown by name (veska screenshot --scene MenuScene --screen SettingsScreen).
namespace engine {
class World;
}

namespace veska {

struct MenuScreenBuilders;

void RegisterMenuScenes(const MenuScreenBuilders& builders);
void RegisterMenuScenes();  // with nothing filled in from elsewhere

void BuildMenuScene(engine::World& world, const MenuScreenBuilders& builders);
void BuildNimboMenu(engine::World& world, const MenuScreenBuilders& builders);
void BuildKivraIntro(engine::World& world);

}  // namespace veska
