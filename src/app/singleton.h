#pragma once
// The single-instance base of the long-lived platform clients: the one instance of T, found in the
// world or created on an object named "(singleton) T" that survives scene loads.
#include <QString>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace veska {

template <class T>
class Singleton : public engine::Behaviour {
public:
    // `typeName` is the name the log lines and the object carry. The instance is the one in the
    // current world (objects that survive scene loads included), so it lives and goes with it.
    static T* Instance(const QString& typeName) {
        if (engine::Application::isQuitting()) {
            engine::Debug::LogWarning("[Singleton] Instance '" + typeName +
                                      "' already destroyed on application quit. Won't create again - returning null.");
            return nullptr;
        }
        engine::World* w = engine::World::current();
        if (!w) return nullptr;
        const auto found = w->FindObjectsOfType<T>(true);
        if (found.size() > 1)
            engine::Debug::LogError(
                "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the scene might fix it.");
        if (!found.empty()) return found.front();
        engine::GameObject* g = w->Create("(singleton) " + typeName);
        T* created = g->AddComponent<T>();
        g->DontDestroyOnLoad();
        return created;
    }
};

}  // namespace veska
