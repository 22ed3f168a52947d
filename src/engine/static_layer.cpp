#include "engine/static_layer.h"

#include <QGraphicsItem>
#include <algorithm>
#include <type_traits>

#include "engine/world.h"

namespace engine {

void StaticLayer::Awake() { gameObject()->world()->staticLayers().push_back(this); }

void StaticLayer::OnDestroy() { std::erase(gameObject()->world()->staticLayers(), this); }

namespace {
template <class V> void put(QByteArray& out, const V& v) {
    static_assert(std::is_trivially_copyable_v<V>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

bool describeObject(const GameObject* g, QByteArray& out) {
    put(out, g->activeSelf());
    if (!g->activeSelf()) return true;
    const QGraphicsItem* item = g->item();
    // An item the engine does not own (a text field's widget) draws what it cannot see.
    if (item->childItems().size() != qsizetype(g->children().size())) return false;
    const QTransform t = item->sceneTransform();
    for (qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()}) put(out, v);
    put(out, item->effectiveOpacity());
    put(out, item->zValue());
    put(out, item->isVisible());
    put(out, item->flags());
    const QRectF b = item->boundingRect();
    const QRectF r = g->localRect();
    for (qreal v : {b.x(), b.y(), b.width(), b.height(), r.x(), r.y(), r.width(), r.height()}) put(out, v);
    put(out, g->components().size());
    for (const auto& c : g->components()) {
        const auto* b = dynamic_cast<const Behaviour*>(c.get());
        put(out, b ? b->enabled() : true);
        if (c->draws() && !c->describeLook(out)) return false;
    }
    put(out, g->children().size());
    for (const GameObject* child : g->children())
        if (!describeObject(child, out)) return false;
    return true;
}
}  // namespace

bool StaticLayer::describe(QByteArray& out) const {
    // A clip above the layer follows a rect the layer does not see.
    for (const QGraphicsItem* i = gameObject()->item()->parentItem(); i; i = i->parentItem())
        if (i->flags() & QGraphicsItem::ItemClipsChildrenToShape) return false;
    put(out, revision_);
    return describeObject(gameObject(), out);
}

}  // namespace engine
