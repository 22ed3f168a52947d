/*
 * Maps between world units and pixels for orthographic cameras, finds the main camera and draws a
 * camera's view into an image. It all rests on projection(), which is set on the world root for
 * the screen, inverted to turn screen points into world points, and swapped in briefly for an
 * image. Cameras join a shared list in Awake() and leave it in OnDestroy(); main() searches that
 * list on every call.
 */
#include "engine/camera.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <algorithm>

#include "engine/world.h"

namespace engine {

namespace {
std::vector<Camera*>& cameras() {
    static std::vector<Camera*> c;
    return c;
}
}  // namespace

// The greatest depth wins; at equal depth the camera that woke first stays, as the comparison is
// strict. Null when no active main camera exists.
Camera* Camera::main() {
    Camera* best = nullptr;
    for (Camera* c : cameras())
        if (c->isMain && c->isActiveAndEnabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

void Camera::Awake() {
    cameras().push_back(this);
    if (isMain) applyToWorldRoot();
}
void Camera::OnDestroy() { std::erase(cameras(), this); }

float Camera::aspect() const { return Screen::aspect(); }

// With a size of 5 and a kept half width of 8, an aspect of 2 needs only 4, so 5 stands; an aspect
// of 1 needs 8, and the view grows.
float Camera::viewHalfHeight() const { return std::max(orthographicSize, keepHalfWidth / aspect()); }

// Points pass through these steps from last to first: the camera position is taken off, y is
// flipped while scaling, and the origin moves to the centre. A view 1000 pixels high with half
// height 5 has 100 pixels per unit.
QTransform Camera::projection(QSizeF view) const {
    const double ppu = view.height() / (2.0 * double(viewHalfHeight()));
    const QVector3D p = gameObject()->position();
    QTransform t;
    t.translate(view.width() / 2, view.height() / 2);
    t.scale(ppu, -ppu);
    t.translate(-p.x(), -p.y());
    return t;
}

QPointF Camera::ScreenToWorldPoint(QPointF s) const {
    // Screen y up → scene y down, then invert the projection.
    const QPointF scene(s.x(), Screen::height - s.y());
    return projection(QSizeF(Screen::width, Screen::height)).inverted().map(scene);
}

QPointF Camera::WorldToScreenPoint(QPointF w) const {
    const QPointF scene = projection(QSizeF(Screen::width, Screen::height)).map(w);
    return {scene.x(), Screen::height - scene.y()};
}

void Camera::applyToWorldRoot() const {
    World* w = gameObject()->world();
    if (!w) return;
    w->worldRoot()->setTransform(projection(QSizeF(Screen::width, Screen::height)));
}

QImage Camera::RenderToImage(QSize size, bool transparent) const {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(transparent ? QColor(Qt::transparent) : backgroundColor);
    World* w = gameObject()->world();
    if (!w) return img;
    QGraphicsScene* scene = w->graphicsScene();
    QGraphicsItem* root = w->worldRoot();
    // Hide what this camera does not see: the canvases (top-level items other than the world
    // root) and world objects of layers outside the mask. Restored right after.
    std::vector<std::pair<QGraphicsItem*, bool>> restore;
    for (QGraphicsItem* it : scene->items())
        if (it != root && !it->parentItem()) {
            restore.emplace_back(it, it->isVisible());
            it->setVisible(false);
        }
    w->forEachObject([&](GameObject* g) {
        // Layers wrap at 32, so layer 33 tests bit 1. Children of a hidden item already report
        // invisible, so they are not noted and reappear with their parent.
        if (!(cullingMask & (1u << (g->layer() & 31))) && g->item()->isVisible()) {
            restore.emplace_back(g->item(), true);
            g->item()->setVisible(false);
        }
    });
    const QTransform saved = root->transform();
    root->setTransform(projection(QSizeF(size)));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    scene->render(&p, QRectF(0, 0, size.width(), size.height()), QRectF(0, 0, size.width(), size.height()));
    p.end();
    // The root is shared with the screen, so its transform must be put back before returning.
    root->setTransform(saved);
    for (auto it = restore.rbegin(); it != restore.rend(); ++it) it->first->setVisible(it->second);
    return img;
}

Camera* CreateMainCamera(World& world, const QColor& background) {
    GameObject* object = world.Create("Main Camera");
    object->setTag("MainCamera");
    object->setLocalPosition(0, 0, -10);
    auto* camera = object->AddComponent<Camera>();
    camera->isMain = true;
    camera->orthographicSize = 5;
    camera->backgroundColor = background;
    return camera;
}

}  // namespace engine
