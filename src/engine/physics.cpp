/*
 * Moves dynamic bodies one time step and finds the collider under a point. Both walk a fresh
 * FindObjectsOfType result, so no list of bodies or colliders is kept between calls. A screen
 * query turns into a world query through the main camera, and each collider tests the point in its
 * object's local space.
 */
#include "engine/physics.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include "engine/camera.h"
#include "engine/world.h"

namespace engine {

bool Collider2D::ContainsWorld(const QPointF& world) const {
    return gameObject() && ContainsLocal(gameObject()->worldToLocal(world));
}

bool BoxCollider2D::ContainsLocal(const QPointF& p) const {
    return std::abs(p.x() - offset.x()) <= size.x() / 2 && std::abs(p.y() - offset.y()) <= size.y() / 2;
}

bool CircleCollider2D::ContainsLocal(const QPointF& p) const {
    const double dx = p.x() - offset.x(), dy = p.y() - offset.y();
    return dx * dx + dy * dy <= double(radius) * radius;
}

void Physics::Step(World& world, float dt) {
    for (Rigidbody2D* b : world.FindObjectsOfType<Rigidbody2D>()) {
        if (!b->dynamic) {
            // Dropped, so force added while kinematic cannot kick the body once it turns dynamic.
            b->force_ = {};
            continue;
        }
        GameObject* g = b->gameObject();
        // Velocity changes before position: from rest, force 4, mass 2 and dt 0.5 give velocity 1
        // and a move of 0.5 in the parent's space.
        b->velocity += b->force_ / std::max(b->mass, 1e-6f) * dt;
        // The clamp stops a large drag * dt from reversing the motion.
        if (b->drag > 0) b->velocity *= std::max(0.0f, 1.0f - b->drag * dt);
        b->force_ = {};
        const QVector3D p = g->localPosition();
        g->setLocalPosition(p.x() + b->velocity.x() * dt, p.y() + b->velocity.y() * dt, p.z());
    }
}

RaycastHit Physics::RaycastWorld(World& world, QPointF worldPoint, unsigned layerMask) {
    RaycastHit best;
    float bestZ = 0;
    for (Collider2D* c : world.FindObjectsOfType<Collider2D>()) {
        GameObject* g = c->gameObject();
        // The & 31 keeps the shift in range, so layer 33 shares bit 1 with layer 1.
        if (!c->enabled || !(layerMask & (1u << (g->layer() & 31)))) continue;
        if (!c->ContainsWorld(worldPoint)) continue;
        const float z = g->position().z();
        bool better = !best;
        if (best) {
            if (z < bestZ - 1e-6f) better = true;
            else if (std::abs(z - bestZ) <= 1e-6f) {
                // Same depth: the one Qt draws later is in front.
                QGraphicsItem* a = g->item();
                QGraphicsItem* b = best.gameObject->item();
                const auto items = world.graphicsScene()->items(Qt::DescendingOrder);
                // Topmost comes first, so whichever of the two items turns up first wins.
                for (QGraphicsItem* it : items) {
                    if (it == a) { better = true; break; }
                    if (it == b) break;
                }
            }
        }
        if (better) {
            best = {c, g, worldPoint};
            bestZ = z;
        }
    }
    return best;
}

RaycastHit Physics::RaycastScreen(World& world, QPointF screenPoint, unsigned layerMask) {
    Camera* cam = Camera::main();
    if (!cam) return {};
    return RaycastWorld(world, cam->ScreenToWorldPoint(screenPoint), layerMask);
}

}  // namespace engine
