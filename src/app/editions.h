#pragma once
// Editions and their entry scenes, and the registration of every scene the app knows.
#include <QString>
#include <functional>

namespace veska {

// "clinic" → "MenuScene", "nimbo" → "NimboMenu", "kivra" → "KivraIntro", "web" → "WebIntro";
// empty for an unknown edition.
QString EntrySceneFor(const QString& edition);

// Registers all scenes with the scene manager (idempotent).
void RegisterScenes();

}  // namespace veska

namespace veska {

// `--lang NAME`: the language the app starts in, ahead of the stored preference.
void SetLanguageOverride(const QString& language);
QString LanguageOverride();

// Shows a named screen of the loaded scene (menu screens); false when the scene has none by
// that name. Scenes with screens install a selector when they are built.
void SetScreenSelector(std::function<bool(const QString&)> selector);
bool SelectScreen(const QString& name);

}  // namespace veska
