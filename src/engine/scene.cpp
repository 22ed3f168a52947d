#include "engine/scene.h"

#include "engine/core/log.h"
#include "engine/world.h"

namespace engine {

namespace {
struct State {
    std::map<QString, SceneManager::Builder> builders;
    QString active;
    QString pending;
    bool hasPending = false;
    std::map<int, std::function<void(const QString&)>> loaded;
    int nextId = 1;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void SceneManager::Register(const QString& name, Builder builder) { S().builders[name] = std::move(builder); }
bool SceneManager::IsRegistered(const QString& name) { return S().builders.count(name) > 0; }

std::vector<QString> SceneManager::Names() {
    std::vector<QString> names;
    for (const auto& entry : S().builders) names.push_back(entry.first);
    return names;
}

void SceneManager::LoadScene(const QString& name) {
    S().pending = name;
    S().hasPending = true;
}

bool SceneManager::LoadSceneNow(const QString& name) {
    auto it = S().builders.find(name);
    if (it == S().builders.end()) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
        return false;
    }
    World* w = World::current();
    // Both checks come before anything is destroyed, so an unknown name or a missing world leaves
    // the current scene as it was.
    if (!w) return false;
    w->destroySceneObjects();
    S().active = name;
    auto builder = it->second;  // the builder may register more scenes
    builder(*w);
    // Listeners may add or remove listeners: walk a copy.
    auto listeners = S().loaded;
    for (auto& [id, fn] : listeners)
        if (S().loaded.count(id)) fn(name);
    return true;
}

QString SceneManager::activeSceneName() { return S().active; }
bool SceneManager::loadPending() { return S().hasPending; }

int SceneManager::AddSceneLoaded(std::function<void(const QString&)> fn) {
    const int id = S().nextId++;
    S().loaded[id] = std::move(fn);
    return id;
}
void SceneManager::RemoveSceneLoaded(int id) { S().loaded.erase(id); }

void SceneManager::ProcessPendingLoad() {
    if (!S().hasPending) return;
    // Cleared before the load, so a LoadScene made while the builder runs stays pending instead of
    // being wiped here.
    S().hasPending = false;
    LoadSceneNow(S().pending);
}

void SceneManager::Reset() {
    auto builders = std::move(S().builders);
    S() = State{};
    S().builders = std::move(builders);  // registrations are static; they outlive a reset
}

}  // namespace engine
