#pragma once
// Physics-lite: as much as the drifting discs need. A dynamic body integrates force and velocity
// on the fixed timestep; colliders answer ray casts from the screen.
#include <QPointF>
#include <QVector2D>
#include <vector>

#include "engine/object.h"

namespace engine {

class World;

class Rigidbody2D : public Component {
public:
    bool dynamic = false;       // kinematic bodies are moved by their object only
    float mass = 1;
    float drag = 0;             // linear damping per second
    float gravityScale = 0;     // no gravity in the tasks
    QVector2D velocity;

    // Force for the next step (accumulated, cleared after each step).
    void AddForce(const QVector2D& f) { force_ += f; }
    float speed() const { return velocity.length(); }

private:
    friend struct Physics;
    QVector2D force_;
};

// Colliders are in the object's local coordinates (y up).
class Collider2D : public Component {
public:
    bool enabled = true;
    virtual bool ContainsLocal(const QPointF& p) const = 0;
    bool ContainsWorld(const QPointF& world) const;
};

class BoxCollider2D : public Collider2D {
public:
    QVector2D size{1, 1};
    QVector2D offset;
    bool ContainsLocal(const QPointF& p) const override;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
    QVector2D offset;
    bool ContainsLocal(const QPointF& p) const override;
};

struct RaycastHit {
    Collider2D* collider = nullptr;
    GameObject* gameObject = nullptr;
    QPointF point;
    explicit operator bool() const { return collider != nullptr; }
};

struct Physics {
    // Steps every dynamic body of the world by dt.
    static void Step(World& world, float dt);
    // The front-most enabled collider of an active object under a world point: the smallest world
    // z (nearest the camera), then the one drawn last. Layer mask: bit per object layer.
    static RaycastHit RaycastWorld(World& world, QPointF worldPoint, unsigned layerMask = ~0u);
    // From a screen point (pixels, origin bottom-left) through the main camera.
    static RaycastHit RaycastScreen(World& world, QPointF screenPoint, unsigned layerMask = ~0u);
};

}  // namespace engine
