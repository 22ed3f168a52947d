/*
 * Owns the game objects of one world and drives them through a frame: start, fixed update, update,
 * late update, routines, then drawing. runStarts must come first, since it fills the shared list
 * of behaviours that the later phases walk. That list holds raw pointers, so flushDestroyed must
 * not free objects between runStarts and the last phase that uses it. Destruction is deferred:
 * objects are queued, torn down children first, and freed together at the end of a flush. Routines
 * and invokes that end are only marked during a pass and erased after it, because user code may
 * add or stop others meanwhile.
 */
#include "engine/world.h"

#include <QGraphicsScene>
#include <algorithm>
#include <exception>

#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/ui.h"
#include "engine/object_item.h"
#include "engine/time.h"

namespace engine {

namespace {
// The most recently constructed world. Destroying that one leaves null rather than going back to
// an older world; destroying an older one changes nothing here.
World* g_current = nullptr;

// The parent item of every world (non-canvas) root; its transform is the main camera's projection.
class RootItem : public QGraphicsItem {
public:
    RootItem() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};
}  // namespace

World::World() : scene_(std::make_unique<QGraphicsScene>()) {
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);  // everything moves; an index only costs
    // addItem hands ownership to the scene, so the destructor has no delete for this item.
    worldRoot_ = new RootItem();
    scene_->addItem(worldRoot_);
    scene_->setSceneRect(0, 0, Screen::width, Screen::height);
    g_current = this;
}

World::~World() {
    // Tear down from the roots so children go before their parents and OnDestroy sees a whole tree.
    for (GameObject* r : roots()) Destroy(r);
    flushDestroyed();
    objects_.clear();
    if (g_current == this) g_current = nullptr;
}

World* World::current() { return g_current; }

QGraphicsScene* World::graphicsScene() const { return scene_.get(); }
QGraphicsItem* World::worldRoot() const { return worldRoot_; }

// The world owns the result through objects_; callers get a plain pointer that stays valid until a
// flush frees it. A root keeps a null parent_ although its graphics item hangs under worldRoot_,
// which is how the camera's projection reaches it.
GameObject* World::Create(const QString& name, GameObject* parent) {
    auto* g = new GameObject(this, name);
    registerObject(g);
    if (parent) {
        g->parent_ = parent;
        parent->children_.push_back(g);
        g->item_->setParentItem(parent->item_);
        if (!parent->activeInHierarchy()) g->item_->setVisible(true);
    } else {
        g->item_->setParentItem(worldRoot_);
    }
    return g;
}

void World::registerObject(GameObject* g) { objects_.emplace_back(g); }

// Returns a separate list, so callers can destroy its entries while looping over it.
std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->parent_ && !o->destroyed_) out.push_back(o.get());
    return out;
}

// Linear search in creation order: the first active match wins, and null means none. Destroyed
// objects stay in objects_ until the flush ends, hence the destroyed_ test.
GameObject* World::Find(const QString& name) const {
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->name_ == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* World::FindWithTag(const QString& tag) const {
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->tag_ == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(const QString& tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->destroyed_ && o->tag_ == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

// ---- frame phases -------------------------------------------------------------------------

void World::allBehaviours(std::vector<Behaviour*>& out) const {
    out.clear();
    // Snapshot: objects created during a phase join from the next phase on.
    for (const auto& o : objects_) {
        if (o->destroyed_) continue;
        for (const auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
    }
}

namespace {
// Keeps one behaviour's exception from ending the phase for the others. A throw in Update of a
// behaviour named Player logs "Exception in Update of Player: " and the exception's text. Only
// types derived from std::exception are caught; anything else passes through.
template <class Fn> void guarded(Behaviour* b, const char* phase, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogError(QString("%1 in %2 of %3: %4").arg("Exception", phase, b->name(), e.what()));
    }
}
// Asked right before each call, not when the list is built, because a behaviour earlier in the
// same phase may have disabled or destroyed this one.
bool live(Behaviour* b) { return b->gameObject() && !b->gameObject()->destroyed() && b->isActiveAndEnabled(); }
}  // namespace

// One snapshot of the behaviours per frame, taken here: the later phases walk the same list
// (a behaviour made during the frame has not started, so it would be skipped there anyway).
void World::runStarts() {
    allBehaviours(scratch_);
    for (Behaviour* b : scratch_) {
        if (b->started_ || !live(b)) continue;
        // Set before the call, so a Start that throws is not retried and the behaviour still
        // receives its updates.
        b->started_ = true;
        guarded(b, "Start", [&] { b->Start(); });
    }
}

void World::runFixedUpdate() {
    for (Behaviour* b : scratch_)
        if (b->started_ && live(b)) guarded(b, "FixedUpdate", [&] { b->FixedUpdate(); });
}

void World::runUpdate() {
    for (Behaviour* b : scratch_)
        if (b->started_ && live(b)) guarded(b, "Update", [&] { b->Update(); });
}

void World::runLateUpdate() {
    for (Behaviour* b : scratch_)
        if (b->started_ && live(b)) guarded(b, "LateUpdate", [&] { b->LateUpdate(); });
}

// Invokes run only in the pass with endOfFrame false; routines are visited in both, and the flag
// lets each one decide whether its wait is over.
void World::runRoutines(bool endOfFrame) {
    if (!endOfFrame) {
        // Invokes due by this frame's time, in the order they fall due.
        for (size_t i = 0; i < invokes_.size(); ++i) {
            // The small tolerance absorbs rounding in summed times: at time 2.0 an entry due at
            // 2.0000005 runs now, one due at 2.00001 waits.
            if (invokes_[i].cancelled || invokes_[i].due > Time::time + 1e-6) continue;
            // A copy, because the called method may add an invoke and make the vector reallocate.
            // The entry is marked before the call, so invoking() inside the method reports only a
            // fresh registration.
            InvokeEntry e = invokes_[i];
            invokes_[i].cancelled = true;
            Behaviour* b = e.owner;
            if (!b->gameObject() || b->gameObject()->destroyed()) continue;
            auto it = b->methods_.find(e.name);
            if (it == b->methods_.end()) {
                Debug::LogWarning("Trying to Invoke method: " + b->name() + "." + e.name + " couldn't be called.");
                continue;
            }
            auto fn = it->second;  // the method may re-register itself
            guarded(b, "Invoke", [&] { fn(); });
        }
        std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
    }
    // Counted up front: a routine started during this pass is appended past n and has already run
    // to its first wait in startRoutine, so it is left for the next pass.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        if (routines_[i].stopped) continue;
        Routine* r = routines_[i].routine.get();
        Behaviour* owner = routines_[i].owner;
        try {
            r->stepChild(endOfFrame);
            if (!routines_[i].stopped && r->ready(endOfFrame)) r->resume();
        } catch (const std::exception& e) {
            Debug::LogError("Exception in routine of " + owner->name() + ": " + e.what());
            routines_[i].stopped = true;
        }
        // Resuming may have changed the list, so r is touched again only if this slot still holds
        // it.
        if (i < routines_.size() && routines_[i].routine.get() == r && r->done()) routines_[i].stopped = true;
    }
    std::erase_if(routines_, [](const RoutineEntry& e) { return e.stopped; });
}

int World::startRoutine(Behaviour* owner, Routine r) {
    const int id = nextRoutineId_++;
    // Held by pointer so that the routine keeps its address when its first resume starts further
    // routines and routines_ grows. For the same reason the entry is looked up again by id
    // afterwards.
    auto holder = std::make_unique<Routine>(std::move(r));
    Routine* raw = holder.get();
    routines_.push_back({owner, id, std::move(holder), false});
    try {
        raw->resume();  // runs at once up to its first wait
    } catch (const std::exception& e) {
        Debug::LogError("Exception in routine of " + owner->name() + ": " + e.what());
        stopRoutine(owner, id);
    }
    for (auto& e : routines_)
        if (e.id == id && e.routine->done()) e.stopped = true;
    return id;
}

// Only marks the entry, so a routine can stop itself without its running frame being freed;
// runRoutines erases it later.
void World::stopRoutine(Behaviour* owner, int id) {
    for (auto& e : routines_)
        if (e.owner == owner && e.id == id) e.stopped = true;
}

void World::stopRoutines(Behaviour* owner) {
    for (auto& e : routines_)
        if (e.owner == owner) e.stopped = true;
}

bool World::routineRunning(Behaviour* owner, int id) const {
    for (const auto& e : routines_)
        if (e.owner == owner && e.id == id) return !e.stopped && !e.routine->done();
    return false;
}

void World::addInvoke(Behaviour* owner, const QString& name, double due) {
    invokes_.push_back({owner, name, due, false});
}

// A null name cancels every invoke of the owner.
void World::cancelInvoke(Behaviour* owner, const QString* name) {
    for (auto& e : invokes_)
        if (e.owner == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool World::invoking(const Behaviour* owner, const QString& name) const {
    for (const auto& e : invokes_)
        if (e.owner == owner && e.name == name && !e.cancelled) return true;
    return false;
}

void World::forgetBehaviour(Behaviour* b) {
    // Routine frames may hold state of the behaviour: drop them now, not at the next pass.
    for (auto& e : routines_)
        if (e.owner == b) e.stopped = true;
    std::erase_if(routines_, [b](const RoutineEntry& e) { return e.owner == b; });
    std::erase_if(invokes_, [b](const InvokeEntry& e) { return e.owner == b; });
}

// ---- destruction --------------------------------------------------------------------------

std::vector<std::function<void(GameObject*)>>& World::destroyListeners() { return destroyListeners_; }

void World::destroyNow(GameObject* g) {
    // Iterates over a copy because each child removes itself from children_ as it goes.
    for (GameObject* c : std::vector<GameObject*>(g->children_)) destroyNow(c);
    for (auto& c : g->components_) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b) continue;
        // OnDisable runs only if an enable is outstanding, and OnDestroy only for a behaviour that
        // has awoken.
        if (b->enabledCalled_) {
            b->enabledCalled_ = false;
            guarded(b, "OnDisable", [&] { b->OnDisable(); });
        }
        if (b->awoken_) guarded(b, "OnDestroy", [&] { b->OnDestroy(); });
        forgetBehaviour(b);
    }
    // Listeners run while the object still has its parent and world links, but after its children
    // are gone.
    for (auto& fn : destroyListeners_) fn(g);
    if (g->parent_ && !g->parent_->destroyed_) {
        auto& sib = g->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), g), sib.end());
    }
    g->children_.clear();
    g->parent_ = nullptr;
    g->destroyed_ = true;
    g->world_ = nullptr;  // nothing may reach back into the world from a dying object
    dead_.push_back(g);
}

void World::flushDestroyed() {
    graveyard_.clear();
    while (!pendingDestroy_.empty()) {
        std::vector<GameObject*> batch;
        // Objects queued by OnDisable or OnDestroy land in the emptied list and form the next
        // batch, so this loop never iterates a vector that is growing.
        batch.swap(pendingDestroy_);
        for (GameObject* g : batch) {
            // If a parent and its child are both queued, parent first, destroyNow on the parent
            // also clears the child's world_, and the child's own entry is skipped here. The
            // memory is still there to read because freeing waits until all batches are done.
            if (g->world_ != this) continue;  // already gone with a parent
            // A parent still alive must let go of the child before anything is freed.
            if (g->parent_ && !g->parent_->destroyed_) {
                auto& sib = g->parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), g), sib.end());
                g->parent_ = nullptr;
            }
            destroyNow(g);
        }
    }
    if (dead_.empty()) return;
    // Free leaves first so no item outlives its parent's bookkeeping.
    for (GameObject* g : dead_) {
        // A QGraphicsItem deletes its child items along with itself, so every dead item is
        // detached and taken out of the scene before the first object is freed.
        if (g->item_) {
            g->item_->setParentItem(nullptr);
            if (g->item_->scene()) scene_->removeItem(g->item_);
        }
    }
    std::erase_if(objects_, [this](const std::unique_ptr<GameObject>& o) {
        return std::find(dead_.begin(), dead_.end(), o.get()) != dead_.end();
    });
    dead_.clear();
}

// Only the root's persistent_ flag counts: its whole subtree stays or goes with it. The
// destructor, by contrast, spares no root.
void World::destroySceneObjects() {
    for (GameObject* r : roots())
        if (!r->persistent_) Destroy(r);
    flushDestroyed();
}

void World::syncForRender() {
    scene_->setSceneRect(0, 0, Screen::width, Screen::height);
    // The main camera and the canvas list are global, so those belonging to another world are
    // passed over. The beforeRender_ callbacks come last and see the updated projection and
    // canvases.
    if (Camera* c = Camera::main(); c && c->gameObject()->world() == this) c->applyToWorldRoot();
    for (Canvas* c : Canvas::all())
        if (c->gameObject()->world() == this) c->refresh();
    for (auto& fn : beforeRender_) fn();
}

}  // namespace engine
