#pragma once
// Scenes by name. A scene is a builder that lays out its objects and wires their fields.
// LoadScene replaces the current scene at the end of the frame: every root object not marked to
// survive loads is destroyed, the builder runs, then the scene-loaded listeners hear the name.
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace engine {

class World;

class SceneManager {
public:
    using Builder = std::function<void(World&)>;

    static void Register(const QString& name, Builder builder);
    static bool IsRegistered(const QString& name);
    // Every registered scene name, sorted.
    static std::vector<QString> Names();

    // Deferred to the end of the frame; the last request of a frame wins.
    static void LoadScene(const QString& name);
    // Loads at once (start-up, tests, off-screen rendering).
    static bool LoadSceneNow(const QString& name);
    static QString activeSceneName();
    static bool loadPending();

    // Fired after a scene's builder ran; listeners added by persistent objects live on.
    static int AddSceneLoaded(std::function<void(const QString&)> fn);
    static void RemoveSceneLoaded(int id);

    // Frame loop: runs a pending load.
    static void ProcessPendingLoad();
    static void Reset();
};

}  // namespace engine
