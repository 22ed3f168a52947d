#pragma once
// Editions and their entry scenes, and the registration of every scene the app knows.
#include <QString>
#include <functional>

#include "storage/game_types.h"

namespace veska {

// "clinic" → "MenuScene", "nimbo" → "NimboMenu", "kivra" → "KivraIntro", "web" → "WebIntro";
// empty for an unknown edition.
QString EntrySceneFor(const QString& edition);
// The edition this run was opened as (`--edition`, "clinic" by default).
void SetEdition(const QString& edition);
QString CurrentEdition();

// Registers all scenes with the scene manager (idempotent).
void RegisterScenes();

// The session flow of an edition that steps through scenes of its own (web, partner study,
// research platform). The app manager holds it and the edition's entry scene installs it; unset,
// the clinic flow runs (results screens, back to "MenuScene").
struct EditionFlow {
    // A finished part has been stored in the active session: the edition moves on from here
    // instead of the clinic's next scene.
    std::function<void(Games part)> partStored;
    // Where leaving a session ends up ("" = the entry scene of the edition this run opened).
    QString homeScene;
    // Whether sessions wait to be sent (the research platform counts its queue); unset, the
    // count of sessions sent so far is compared with the count stored.
    std::function<bool()> unsentData;
    QString Home() const;
};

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
