#include "engine/object.h"

#include <QGraphicsScene>
#include <QPainter>
#include <algorithm>

#include "engine/object_item.h"
#include "engine/time.h"
#include "engine/world.h"

namespace engine {

// ---- Component / Behaviour ----------------------------------------------------------------

const QString& Component::name() const {
    static const QString none;
    return go_ ? go_->name() : none;
}

Behaviour::~Behaviour() {
    if (go_ && go_->world()) go_->world()->forgetBehaviour(this);
}

void Behaviour::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    // On an inactive object just the flag changes; propagateActive calls OnEnable once the object
    // becomes active.
    if (!go_ || !go_->activeInHierarchy() || go_->destroyed()) return;
    if (e) {
        // enabledCalled_ remembers an OnEnable that still needs its OnDisable. It is set before
        // the call, so an OnEnable that disables its own behaviour still gets its OnDisable.
        enabledCalled_ = true;
        OnEnable();
    } else if (enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && go_ && !go_->destroyed() && go_->activeInHierarchy();
}

// A behaviour whose object is being destroyed has no world any more: its routine and invoke
// calls do nothing then.
static World* worldOf(const Behaviour* b) { return b->gameObject() ? b->gameObject()->world() : nullptr; }

int Behaviour::StartCoroutine(Routine routine) {
    World* w = worldOf(this);
    return w && !go_->destroyed() ? w->startRoutine(this, std::move(routine)) : 0;
}
void Behaviour::StopCoroutine(int id) { if (World* w = worldOf(this)) w->stopRoutine(this, id); }
void Behaviour::StopAllCoroutines() { if (World* w = worldOf(this)) w->stopRoutines(this); }
bool Behaviour::IsRunning(int id) const {
    World* w = worldOf(this);
    return w && w->routineRunning(const_cast<Behaviour*>(this), id);
}

void Behaviour::RegisterMethod(const QString& name, std::function<void()> fn) { methods_[name] = std::move(fn); }
void Behaviour::Invoke(const QString& name, float seconds) {
    if (World* w = worldOf(this); w && !go_->destroyed()) w->addInvoke(this, name, Time::time + double(seconds));
}
void Behaviour::CancelInvoke(const QString& name) { if (World* w = worldOf(this)) w->cancelInvoke(this, &name); }
void Behaviour::CancelInvoke() { if (World* w = worldOf(this)) w->cancelInvoke(this, nullptr); }
bool Behaviour::IsInvoking(const QString& name) const {
    World* w = worldOf(this);
    return w && w->invoking(this, name);
}

// ---- ObjectItem ---------------------------------------------------------------------------

namespace {
bool drawsAnything(const GameObject* g) {
    for (const auto& c : g->components()) {
        if (!c->draws()) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
        return true;
    }
    return false;
}
}  // namespace

void ObjectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!owner_ || owner_->destroyed()) return;
    if (World::LayerPass& pass = owner_->world()->layerPass(); pass.root) {
        // A cached layer is drawn apart from the rest; it stands for the bottom of the picture,
        // so a member drawn after anything else means the cache would put it in the wrong place.
        bool member = false;
        for (const GameObject* g = owner_; g && !member; g = g->parent()) member = g == pass.root;
        if (member && pass.otherDrew) pass.outOfOrder = true;
        if (!member && drawsAnything(owner_)) pass.otherDrew = true;
        if (member != pass.members) return;
    }
    painter->save();
    painter->scale(1, -1);
    for (const auto& c : owner_->components()) {
        if (!c->draws()) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->enabled()) continue;
        c->paint(painter);
    }
    painter->restore();
}

void ObjectItem::refreshBounds() {
    QRectF r;
    for (const auto& c : owner_->components()) {
        if (!c->draws()) continue;
        r = r.united(toPaintRect(c->bounds()));
    }
    // The painter is flipped in paint(): a y-down rect there is a y-up rect here.
    QRectF itemRect(r.left(), -r.bottom(), r.width(), r.height());
    // Room for anti-aliasing and soft shadows, in proportion (world objects measure in units).
    const double pad = 0.08 * std::max(itemRect.width(), itemRect.height()) + 1e-3;
    // A 100 by 50 rect gets 8.001 on each side. The fixed 0.001 keeps the bounds from being empty
    // when nothing draws.
    itemRect.adjust(-pad, -pad, pad, pad);
    // Qt skips a clipping item's children when its bounding rect misses: cover the clip too.
    if (clips_) itemRect = itemRect.united(owner_->localRect());
    if (itemRect != bounds_) {
        // Qt needs this call before the bounding rect changes, or its scene index keeps stale
        // bounds.
        prepareGeometryChange();
        bounds_ = itemRect;
    }
}

void ObjectItem::setClipsChildren(bool on) {
    clips_ = on;
    setFlag(ItemClipsChildrenToShape, on);
    refreshBounds();
}

QPainterPath ObjectItem::shape() const {
    // With clipping on, Qt clips children to this path, so it is the exact rect without the
    // padding of bounds_, which would let children show past the edge.
    QPainterPath p;
    p.addRect(clips_ && owner_ ? owner_->localRect() : bounds_);
    return p;
}

// ---- GameObject ---------------------------------------------------------------------------

GameObject::GameObject(World* world, const QString& name) : world_(world), name_(name) {
    item_ = new ObjectItem(this);
}

GameObject::~GameObject() {
    // Children are destroyed by the world first; the item tree goes with the scene.
    components_.clear();
    if (item_) {
        if (item_->scene()) item_->scene()->removeItem(item_);
        // Deleting a QGraphicsItem deletes its child items, but the items of child objects belong
        // to their own GameObjects, so they are detached first.
        for (QGraphicsItem* ch : item_->childItems()) ch->setParentItem(nullptr);
        delete item_;
    }
}

QGraphicsItem* GameObject::item() const { return item_; }

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->active_) return false;
    return true;
}

// The object itself is always collected; below it, subtrees that are inactive of their own
// accord (when onlyActive) did not change state and are left out.
void GameObject::collectBehaviours(std::vector<Behaviour*>& out, bool onlyActive) const {
    for (const auto& c : components_)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
    for (GameObject* ch : children_)
        if (!onlyActive || ch->active_) ch->collectBehaviours(out, onlyActive);
}

void GameObject::SetActive(bool active) {
    if (active == active_) return;
    const bool wasActive = activeInHierarchy();
    active_ = active;
    item_->setVisible(active);
    propagateActive(wasActive);
}

void GameObject::propagateActive(bool wasActive) {
    const bool nowActive = activeInHierarchy();
    // Switching on a child of an inactive parent ends here, false before and after. When the
    // parent is switched on later, the child is collected because its own flag is set.
    if (wasActive == nowActive || destroyed_) return;
    std::vector<Behaviour*> bs;
    // The list is taken up front because the callbacks may add or remove components and children.
    // A behaviour removed meanwhile is moved to the world's graveyard_ with enabled_ false, so the
    // loop skips it.
    collectBehaviours(bs, true);
    for (Behaviour* b : bs) {
        if (!b->enabled_) continue;
        if (nowActive) {
            // awoken_ lets Awake run once. It comes right before this behaviour's own OnEnable, so
            // a behaviour later in the list may not be awake yet.
            if (!b->awoken_) {
                b->awoken_ = true;
                b->Awake();
            }
            if (!b->enabledCalled_) {
                b->enabledCalled_ = true;
                b->OnEnable();
            }
        } else if (b->enabledCalled_) {
            b->enabledCalled_ = false;
            b->OnDisable();
            world_->stopRoutines(b);  // routines stop when their object is deactivated
        }
    }
}

void GameObject::addComponentImpl(Component* c) {
    c->go_ = this;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (activeInHierarchy()) {
            b->awoken_ = true;
            b->Awake();
            // Checked after Awake because Awake can disable the behaviour, enable it again, which
            // already calls OnEnable, or destroy the object.
            if (b->enabled_ && !b->enabledCalled_ && !destroyed_) {
                b->enabledCalled_ = true;
                b->OnEnable();
            }
        }
    }
    if (c->draws()) item_->refreshBounds();
}

void GameObject::SetParent(GameObject* parent, bool keepWorldPosition) {
    if (parent == parent_ || parent == this) return;
    // Taken through the old parent chain, so it has to come before the detaching.
    const QPointF worldPos = keepWorldPosition ? localToWorld({0, 0}) : QPointF();
    const bool wasActive = activeInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        item_->setParentItem(parent->item_);
    } else {
        item_->setParentItem(world_->worldRoot());
    }
    if (keepWorldPosition) {
        // Keeps world x and y, not rotation or scale, and leaves local z alone. World (10, 5)
        // under a plain parent at (4, 1) becomes local (6, 4).
        const QPointF l = parent ? parent->worldToLocal(worldPos) : worldPos;
        setLocalPosition(QVector3D(float(l.x()), float(l.y()), localPosition_.z()));
    }
    // Under a parent with a rect the layout has the last word on position and replaces the one
    // kept above.
    if (hasRect_) applyRectLayout();
    propagateActive(wasActive);
}

GameObject* GameObject::CreateChild(const QString& name) { return world_->Create(name, this); }

GameObject* GameObject::Find(const QString& nameOrPath) const {
    // A path goes down from this object's direct children, taking the first match at each step
    // without trying later siblings of that name.
    if (nameOrPath.contains('/')) {
        const GameObject* g = this;
        for (const QString& part : nameOrPath.split('/')) {
            const GameObject* next = nullptr;
            for (GameObject* c : g->children_)
                if (!c->destroyed_ && c->name_ == part) { next = c; break; }
            if (!next) return nullptr;
            g = next;
        }
        return const_cast<GameObject*>(g);
    }
    // Depth first: with children A and X, where A has a child X too, the X under A is returned.
    // Destroyed subtrees are passed over, inactive ones are searched.
    for (GameObject* c : children_) {
        if (c->destroyed_) continue;
        if (c->name_ == nameOrPath) return c;
        if (GameObject* d = c->Find(nameOrPath)) return d;
    }
    return nullptr;
}

GameObject* GameObject::child(int index) const {
    return index >= 0 && index < int(children_.size()) ? children_[size_t(index)] : nullptr;
}

int GameObject::siblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts after removal: in A, B, C, moving A to 2 gives B, C, A. SetAsLastSibling
    // passes one too many and relies on this clamp.
    index = std::clamp(index, 0, int(sib.size()));
    sib.insert(sib.begin() + index, this);
    // Qt stacks siblings of equal z in insertion order: restack to match our order.
    for (size_t i = 0; i + 1 < sib.size(); ++i) sib[i]->item_->stackBefore(sib[i + 1]->item_);
    for (GameObject* s : sib) {
        // Setting the parent an item already has does nothing in Qt, so it is detached first to be
        // inserted anew in list order.
        s->item_->setParentItem(nullptr);
        s->item_->setParentItem(parent_->item_);
    }
}
void GameObject::SetAsLastSibling() { SetSiblingIndex(int(parent_ ? parent_->children_.size() : 0)); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

void GameObject::setLocalPosition(const QVector3D& p) {
    // z stays out of the item; position() sums it, while stacking follows setSortingOrder.
    localPosition_ = p;
    item_->setPos(p.x(), p.y());
}

void GameObject::setLocalScale(const QVector2D& s) {
    localScale_ = s;
    // Qt applies the later call first, so points are scaled and then rotated: with 90 degrees and
    // scale (2, 1), (1, 0) goes to (2, 0) and then (0, 2).
    item_->setTransform(QTransform().rotate(rotation_).scale(s.x(), s.y()));
}

void GameObject::setLocalRotation(float degrees) {
    rotation_ = degrees;
    item_->setTransform(QTransform().rotate(rotation_).scale(localScale_.x(), localScale_.y()));
}

QVector3D GameObject::position() const {
    const QPointF w = localToWorld({0, 0});
    float z = 0;
    for (const GameObject* g = this; g; g = g->parent_) z += g->localPosition_.z();
    return QVector3D(float(w.x()), float(w.y()), z);
}

void GameObject::setPosition(const QVector3D& world) {
    float parentZ = 0;
    for (const GameObject* g = parent_; g; g = g->parent_) parentZ += g->localPosition_.z();
    const QPointF l = parent_ ? parent_->worldToLocal(QPointF(world.x(), world.y()))
                              : QPointF(world.x(), world.y());
    setLocalPosition(QVector3D(float(l.x()), float(l.y()), world.z() - parentZ));
}

// "World" coordinates are those of the world root (for world objects) or of the canvas root's
// parent frame; both are the item's coordinates relative to worldRoot / top level.
QPointF GameObject::localToWorld(const QPointF& local) const {
    QPointF p = local;
    for (const GameObject* g = this; g; g = g->parent_) p = g->item_->mapToParent(p);
    return p;
}

QPointF GameObject::worldToLocal(const QPointF& world) const {
    // mapFromParent has to undo the outermost transform first, so the chain is gathered upwards
    // and walked from the root down.
    std::vector<const GameObject*> chain;
    for (const GameObject* g = this; g; g = g->parent_) chain.push_back(g);
    QPointF p = world;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->item_->mapFromParent(p);
    return p;
}

void GameObject::setSortingOrder(float z) {
    sorting_ = z;
    item_->setZValue(z);
}

void GameObject::setOpacity(float a) {
    opacity_ = a;
    item_->setOpacity(std::clamp(a, 0.0f, 1.0f));
}

QRectF GameObject::parentRect() const {
    if (parent_ && parent_->hasRect_) return parent_->localRect();
    return {};
}

QRectF GameObject::localRect() const {
    if (!hasRect_) {
        QRectF r;
        for (const auto& c : components_)
            if (c->draws()) r = r.united(c->bounds());
        return r;
    }
    // The rect is relative to the pivot at (0, 0). With a parent 200 wide, anchors 0 and 1,
    // sizeDelta -20 and pivot 0.5, w is 180 and x runs from -90 to 90. Without a parent rect the
    // size is sizeDelta alone.
    const QRectF pr = parentRect();
    const float w = float(rect_.anchorMax.x() - rect_.anchorMin.x()) * float(pr.width()) + rect_.sizeDelta.x();
    const float h = float(rect_.anchorMax.y() - rect_.anchorMin.y()) * float(pr.height()) + rect_.sizeDelta.y();
    return QRectF(-rect_.pivot.x() * w, -rect_.pivot.y() * h, w, h);
}

void GameObject::applyRectLayout() {
    if (hasRect_ && parent_ && parent_->hasRect_) {
        const QRectF pr = parentRect();
        const float pw = float(pr.width()), ph = float(pr.height());
        // In a parent running from -100 to 100, both anchors at 1 give ax0 = 100 and aw = 0; an
        // anchored x of -10 then puts the pivot at 90.
        const float ax0 = float(pr.left()) + rect_.anchorMin.x() * pw;
        const float ay0 = float(pr.top()) + rect_.anchorMin.y() * ph;  // top() is the low y in y-up
        const float aw = (rect_.anchorMax.x() - rect_.anchorMin.x()) * pw;
        const float ah = (rect_.anchorMax.y() - rect_.anchorMin.y()) * ph;
        const float w = aw + rect_.sizeDelta.x();
        const float h = ah + rect_.sizeDelta.y();
        // Pivot point: the anchor box's own pivot point, moved by anchoredPosition, corrected for
        // the size delta being distributed around the pivot.
        const float px = ax0 + aw * rect_.pivot.x() + rect_.anchoredPosition.x() +
                         (rect_.pivot.x() - 0.5f) * 0.0f;
        const float py = ay0 + ah * rect_.pivot.y() + rect_.anchoredPosition.y();
        (void)w;
        (void)h;
        localPosition_.setX(px);
        localPosition_.setY(py);
        item_->setPos(px, py);
    }
    item_->refreshBounds();
    // Children come after their parent because their layout reads its localRect. A child without a
    // rect ends the descent there.
    for (GameObject* c : children_)
        if (c->hasRect_) c->applyRectLayout();
}

void GameObject::markLayoutDirty() { applyRectLayout(); }

void GameObject::setAnchoredPosition(const QVector2D& p) {
    hasRect_ = true;
    rect_.anchoredPosition = p;
    applyRectLayout();
}

void GameObject::setSizeDelta(const QVector2D& s) {
    hasRect_ = true;
    rect_.sizeDelta = s;
    applyRectLayout();
}

void GameObject::stretchToParent() {
    hasRect_ = true;
    // The pivot is left alone: size and position both allow for it, so the rect covers a parent's
    // rect with any pivot.
    rect_.anchorMin = {0, 0};
    rect_.anchorMax = {1, 1};
    rect_.sizeDelta = {0, 0};
    rect_.anchoredPosition = {0, 0};
    applyRectLayout();
}

void GameObject::setRect(QVector2D anchor, QVector2D position, QVector2D size, QVector2D pivot) {
    hasRect_ = true;
    rect_.anchorMin = rect_.anchorMax = anchor;
    rect_.anchoredPosition = position;
    rect_.sizeDelta = size;
    rect_.pivot = pivot;
    applyRectLayout();
}

std::array<QPointF, 4> GameObject::worldCorners() const {
    const QRectF r = localRect();
    // top() is the low y here, so the local order is bottom-left, top-left, top-right,
    // bottom-right.
    return {localToWorld(QPointF(r.left(), r.top())), localToWorld(QPointF(r.left(), r.bottom())),
            localToWorld(QPointF(r.right(), r.bottom())), localToWorld(QPointF(r.right(), r.top()))};
}

void GameObject::updateItemGeometry() { item_->refreshBounds(); }

void GameObject::RemoveComponent(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(), [c](const auto& p) { return p.get() == c; });
    if (it == components_.end()) return;
    // Ownership is taken first, since erasing the entry would delete the component before its
    // callbacks run.
    std::unique_ptr<Component> owned = std::move(*it);
    components_.erase(it);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->enabledCalled_) {
            b->enabledCalled_ = false;
            b->OnDisable();
        }
        if (b->awoken_) b->OnDestroy();
        b->enabled_ = false;
        if (world_) {
            world_->forgetBehaviour(b);
            // A behaviour may be removing itself from one of its own methods, so it is parked here
            // rather than deleted under the running call. Other components are deleted on return.
            world_->graveyard_.push_back(std::move(owned));
            return;
        }
    }
    if (c->draws()) item_->refreshBounds();
}

void GameObject::DontDestroyOnLoad() {
    GameObject* root = this;
    while (root->parent_) root = root->parent_;
    root->persistent_ = true;
}

void Destroy(GameObject* object) {
    // A child of an object already destroyed carries the mark too, so it is not queued a second
    // time.
    if (!object || object->destroyed_) return;
    object->world_->pendingDestroy_.push_back(object);
    // Marked now so it takes no further part in this frame; removed at the end of the frame.
    std::function<void(GameObject*)> mark = [&](GameObject* g) {
        g->destroyed_ = true;
        for (GameObject* c : g->children_) mark(c);
    };
    mark(object);
}

}  // namespace engine
