#pragma once
// The world: every live object, the Qt graphics scene they are drawn in, the routines and
// invokes of their behaviours, and the frame phases the frame loop runs.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/object.h"

class QGraphicsScene;
class QGraphicsItem;

namespace engine {

class StaticLayer;

struct Screen {
    static inline int width = 1920;
    static inline int height = 1080;
    static inline bool fullScreen = false;
    static float aspect() { return height > 0 ? float(width) / float(height) : 1.0f; }
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the running app (the most recently created one).
    static World* current();

    GameObject* Create(const QString& name, GameObject* parent = nullptr);
    std::vector<GameObject*> roots() const;

    // Finders over objects that are active in the hierarchy.
    GameObject* Find(const QString& name) const;
    GameObject* FindWithTag(const QString& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const QString& tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;

    QGraphicsScene* graphicsScene() const;
    QGraphicsItem* worldRoot() const;

    // -- frame phases (FrameLoop) --
    void runStarts();
    void runFixedUpdate();
    void runUpdate();
    void runRoutines(bool endOfFrame);
    void runLateUpdate();
    void flushDestroyed();
    // Removes every object not marked to survive loads, at once (scene change).
    void destroySceneObjects();
    // Keeps items in step with rect layout and bounds; called before drawing.
    void syncForRender();

    // -- routines and invokes (behaviours forward here) --
    int startRoutine(Behaviour* owner, Routine r);
    void stopRoutine(Behaviour* owner, int id);
    void stopRoutines(Behaviour* owner);
    bool routineRunning(Behaviour* owner, int id) const;
    void addInvoke(Behaviour* owner, const QString& name, double due);
    void cancelInvoke(Behaviour* owner, const QString* name);
    bool invoking(const Behaviour* owner, const QString& name) const;
    void forgetBehaviour(Behaviour* b);

    // Called when the screen size changes (canvases and cameras re-lay out).
    std::vector<std::function<void()>>& screenChanged() { return screenChanged_; }
    // Called for every object as it is destroyed (tweens, audio, cameras let go of it).
    std::vector<std::function<void(GameObject*)>>& destroyListeners();
    // Called before every render (cameras set their projection, canvases their scale).
    std::vector<std::function<void()>>& beforeRender() { return beforeRender_; }
    // Subtrees marked static (StaticLayer keeps this list).
    std::vector<StaticLayer*>& staticLayers() { return staticLayers_; }
    // Which part of the tree a render draws: with a root set, only its subtree (`members`) or
    // only the rest. `outOfOrder`: a layer member came after something else was drawn.
    struct LayerPass {
        const GameObject* root = nullptr;
        bool members = false;
        bool otherDrew = false;
        bool outOfOrder = false;
    };
    LayerPass& layerPass() { return layerPass_; }
    int objectCount() const { return int(objects_.size()); }
    void forEachObject(const std::function<void(GameObject*)>& fn) const {
        for (const auto& o : objects_)
            if (!o->destroyed()) fn(o.get());
    }

private:
    friend class GameObject;
    friend void Destroy(GameObject*);
    void destroyNow(GameObject* g);
    void allBehaviours(std::vector<Behaviour*>& out) const;
    void registerObject(GameObject* g);

    struct RoutineEntry {
        Behaviour* owner;
        int id;
        std::unique_ptr<Routine> routine;
        bool stopped = false;
    };
    struct InvokeEntry {
        Behaviour* owner;
        QString name;
        double due;
        bool cancelled = false;
    };

    std::unique_ptr<QGraphicsScene> scene_;
    QGraphicsItem* worldRoot_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<RoutineEntry> routines_;
    std::vector<InvokeEntry> invokes_;
    std::vector<std::function<void()>> screenChanged_;
    std::vector<std::function<void(GameObject*)>> destroyListeners_;
    std::vector<std::function<void()>> beforeRender_;
    std::vector<StaticLayer*> staticLayers_;
    LayerPass layerPass_;
    std::vector<GameObject*> dead_;
    std::vector<std::unique_ptr<Component>> graveyard_;  // removed behaviours, freed at the end of the frame
    std::vector<Behaviour*> scratch_;
    int nextRoutineId_ = 1;
};

template <class T> T* World::FindObjectOfType(bool includeInactive) const {
    for (const auto& o : objects_) {
        if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
        if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T> std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& o : objects_) {
        if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
        for (const auto& c : o->components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

}  // namespace engine
