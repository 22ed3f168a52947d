#pragma once
// Objects and components. A GameObject has a name, tag, active flag, a place in the tree, a
// transform (y points up, as in the scenes' coordinates), an optional rect transform (UI) and
// components. Behaviours get the usual life cycle. Every object is drawn through one Qt graphics
// item, so transforms, opacity and z-order are inherited down the tree.
//
// Destroy() takes effect at the end of the frame; creating or destroying objects while the frame
// loop walks them never invalidates its iteration.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/routine.h"

class QGraphicsItem;
class QPainter;

namespace engine {

class GameObject;
class Behaviour;
class World;
class ObjectItem;
void Destroy(GameObject* object);

// ---- components -------------------------------------------------------------------------

class Component {
public:
    virtual ~Component() = default;
    GameObject* gameObject() const { return go_; }
    template <class T> T* GetComponent() const;
    const QString& name() const;

    // Called by the item when the object is drawn; components that draw override paint().
    virtual bool draws() const { return false; }
    // Local-space bounds of what paint() draws (y up, origin at the object's pivot).
    virtual QRectF bounds() const { return {}; }
    virtual void paint(QPainter*) {}
    // Appends everything paint() draws from and returns true; false when its drawing depends on
    // more than it can state (such a component keeps its subtree out of a cached layer).
    virtual bool describeLook(QByteArray&) const { return false; }

protected:
    friend class GameObject;
    GameObject* go_ = nullptr;
};

// Life-cycle component. Awake on creation, OnEnable/OnDisable with the active state, Start before
// the first Update, Update/LateUpdate every frame while active and enabled, OnDestroy at removal.
class Behaviour : public Component {
public:
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // ---- routines ----
    // Starts a routine; it runs at once up to its first wait. Returns an id for StopCoroutine.
    int StartCoroutine(Routine routine);
    void StopCoroutine(int id);
    void StopAllCoroutines();
    bool IsRunning(int id) const;

    // ---- invoke by name ----
    void RegisterMethod(const QString& name, std::function<void()> fn);
    // Calls the registered method `name` after `seconds` of scaled time (on the first frame due).
    void Invoke(const QString& name, float seconds);
    void CancelInvoke(const QString& name);
    void CancelInvoke();
    bool IsInvoking(const QString& name) const;

private:
    friend class GameObject;
    friend class World;
    bool enabled_ = true;
    bool started_ = false;
    bool awoken_ = false;
    bool enabledCalled_ = false;
    std::map<QString, std::function<void()>> methods_;
};

// ---- transforms -------------------------------------------------------------------------

struct RectTransformData {
    QVector2D anchorMin{0.5f, 0.5f};
    QVector2D anchorMax{0.5f, 0.5f};
    QVector2D pivot{0.5f, 0.5f};
    QVector2D anchoredPosition{0, 0};
    QVector2D sizeDelta{100, 100};
};

// ---- objects ----------------------------------------------------------------------------

class GameObject {
public:
    // Objects are created through World::Create / GameObject::CreateChild.
    ~GameObject();

    // -- identity --
    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    const QString& tag() const { return tag_; }
    void setTag(const QString& t) { tag_ = t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }
    World* world() const { return world_; }

    // -- activity --
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool destroyed() const { return destroyed_; }

    // -- tree --
    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    void SetParent(GameObject* parent, bool keepWorldPosition = false);
    GameObject* CreateChild(const QString& name);
    // First descendant (depth first) with this name; "A/B" walks a path of child names.
    GameObject* Find(const QString& nameOrPath) const;
    GameObject* child(int index) const;
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // -- transform (local; y up) --
    QVector3D localPosition() const { return localPosition_; }
    void setLocalPosition(const QVector3D& p);
    void setLocalPosition(float x, float y, float z = 0) { setLocalPosition(QVector3D(x, y, z)); }
    QVector2D localScale() const { return localScale_; }
    void setLocalScale(const QVector2D& s);
    void setLocalScale(float s) { setLocalScale(QVector2D(s, s)); }
    float localRotation() const { return rotation_; }  // degrees about z, counter-clockwise
    void setLocalRotation(float degrees);
    // World position (x, y through the item tree; z summed along the parents).
    QVector3D position() const;
    void setPosition(const QVector3D& world);
    // Local point of this object → world, and world → local.
    QPointF localToWorld(const QPointF& local) const;
    QPointF worldToLocal(const QPointF& world) const;
    // z-order among siblings and across the tree (higher draws in front).
    float sortingOrder() const { return sorting_; }
    void setSortingOrder(float z);

    // -- rect transform (UI objects) --
    bool hasRect() const { return hasRect_; }
    RectTransformData& rect() { hasRect_ = true; markLayoutDirty(); return rect_; }
    const RectTransformData& rectData() const { return rect_; }
    // The rect in local coordinates (y up, origin at the pivot); for non-UI objects, the bounds of
    // its drawing components.
    QRectF localRect() const;
    QVector2D anchoredPosition() const { return rect_.anchoredPosition; }
    void setAnchoredPosition(const QVector2D& p);
    void setAnchoredPosition(float x, float y) { setAnchoredPosition(QVector2D(x, y)); }
    QVector2D sizeDelta() const { return rect_.sizeDelta; }
    void setSizeDelta(const QVector2D& s);
    void setSizeDelta(float w, float h) { setSizeDelta(QVector2D(w, h)); }
    // Fills the parent: anchors 0..1, size delta 0.
    void stretchToParent();
    // Anchors at the same point (0..1 of the parent), position and size in reference pixels.
    void setRect(QVector2D anchor, QVector2D position, QVector2D size, QVector2D pivot = {0.5f, 0.5f});
    // The four corners of the rect in world coordinates (bottom-left, top-left, top-right, bottom-right).
    std::array<QPointF, 4> worldCorners() const;

    // -- opacity (multiplies down the tree; canvas groups set it) --
    void setOpacity(float a);
    float opacity() const { return opacity_; }

    // -- components --
    template <class T, class... Args> T* AddComponent(Args&&... args);
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Takes a component off this object. A behaviour gets OnDisable/OnDestroy now and is freed
    // at the end of the frame, so a phase walking it is not disturbed.
    void RemoveComponent(Component* c);

    // -- life --
    // Survives scene loads (only for root objects).
    void DontDestroyOnLoad();
    bool survivesLoads() const { return persistent_; }

    QGraphicsItem* item() const;
    void markLayoutDirty();
    void updateItemGeometry();

private:
    friend class World;
    friend class ObjectItem;
    friend void Destroy(GameObject*);
    GameObject(World* world, const QString& name);
    void addComponentImpl(Component* c);
    void propagateActive(bool wasActive);
    void collectBehaviours(std::vector<Behaviour*>& out, bool onlyActive) const;
    QRectF parentRect() const;
    void applyRectLayout();

    World* world_;
    QString name_;
    QString tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool destroyed_ = false;
    bool persistent_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    QVector3D localPosition_;
    QVector2D localScale_{1, 1};
    float rotation_ = 0;
    float sorting_ = 0;
    float opacity_ = 1;
    bool hasRect_ = false;
    RectTransformData rect_;
    std::vector<std::unique_ptr<Component>> components_;
    ObjectItem* item_ = nullptr;
};

// Destroys at the end of the frame (the object and its children).
void Destroy(GameObject* object);

// ---- template bodies --------------------------------------------------------------------

template <class T> T* Component::GetComponent() const { return go_ ? go_->GetComponent<T>() : nullptr; }

template <class T, class... Args> T* GameObject::AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    components_.push_back(std::move(c));
    addComponentImpl(raw);
    return raw;
}

template <class T> T* GameObject::GetComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* c : children_)
        if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> T* GameObject::GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    std::function<void(const GameObject*)> walk = [&](const GameObject* g) {
        if (!includeInactive && !g->active_) return;
        for (const auto& c : g->components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (GameObject* ch : g->children_) walk(ch);
    };
    walk(this);
    return out;
}

}  // namespace engine
