#pragma once
// The single-instance base of the long-lived platform clients: the one instance of T, found in the
// loaded scenes or created on an object named "(singleton) T" that survives scene loads.
#include <QString>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace veska {

template <class T>
class Singleton : public engine::Behaviour {
public:
    // `typeName` is the name the log lines and the object carry.
    static T* Instance(const QString& typeName) {
        if (engine::Application::isQuitting()) {
            engine::Debug::LogWarning("[Singleton] Instance '" + typeName +
                                      "' already destroyed on application quit. Won't create again - returning null.");
            return nullptr;
        }
        if (instance_) return instance_;
        engine::World* w = engine::World::current();
        if (!w) return nullptr;
        const auto found = w->FindObjectsOfType<T>(true);
        if (found.size() > 1)
            engine::Debug::LogError(
                "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the scene might fix it.");
        if (!found.empty()) {
            instance_ = found.front();
            return instance_;
        }
        engine::GameObject* g = w->Create("(singleton) " + typeName);
        instance_ = g->AddComponent<T>();
        g->DontDestroyOnLoad();
        return instance_;
    }

    void OnDestroy() override {
        if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
    }

private:
    static inline T* instance_ = nullptr;
};

}  // namespace veska
