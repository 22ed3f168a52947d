#pragma once
// One running app: the world, its frame loop and the per-frame services. The window and the
// off-screen verbs (screenshot, autoplay) both run through a Runtime.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>

#include "engine/frame_loop.h"
#include "engine/world.h"

namespace engine {

class Runtime {
public:
    Runtime();
    ~Runtime();
    static Runtime* current();

    World& world() { return *world_; }
    FrameLoop& loop() { return *loop_; }

    // Screen size in pixels (canvases and cameras follow on the next render).
    static void SetScreenSize(int w, int h);
    // The layouts are made for landscape down to 4:3. A narrower window (a phone held upright, a
    // portrait desktop window) shows the screen whole in a centred band across it.
    static constexpr double kNarrowestAspect = 4.0 / 3.0;
    // Where the screen lies in a window of this size (pixels, y down).
    static QRect ViewportIn(QSize window);
    // The window changed size: the screen becomes its viewport.
    static void SetWindowSize(QSize window);
    // Draws the current frame (world through the main camera, then canvases) into an image of a
    // window's size.
    QImage render(QSize window);
    // Draws into a painter of a window's size.
    void renderTo(class QPainter& p, QSize window);
    // Draws the current frame into the runtime's own picture, kept from frame to frame (no new
    // picture per frame when frames are drawn off screen one after another).
    const QImage& renderFrame(QSize window);
    // Whether the last frame showed a static layer from its picture.
    bool showedLayerPicture() const { return showedLayer_; }
    // A frame with more work than `roomNs` (CPU time), before it is drawn or in the frame before,
    // leaves the static layer's picture for a later one, for at most `waitFrames` frames.
    void setLayerRoom(std::int64_t roomNs, int waitFrames) {
        layerRoomNs_ = roomNs;
        layerWaitFrames_ = waitFrames;
    }

private:
    // The static layer shown from its picture this frame (the picture made now if it is due), or
    // null when it is drawn with the rest.
    const class StaticLayer* cachedLayer(class QPainter& p, QSize size, const class QColor& background,
                                         std::int64_t workSoFar);
    std::unique_ptr<World> world_;
    std::unique_ptr<FrameLoop> loop_;
    QImage frame_;
    QImage layerPicture_;  // the background with the static layer drawn on it
    QByteArray layerLook_, lastLook_, refusedLook_;
    bool showedLayer_ = false;
    std::int64_t renderEndCpu_ = -1;  // the process's CPU time when the last frame was drawn
    std::int64_t lastFrameWork_ = 0;  // the last frame's work, its update and its drawing
    std::int64_t layerRoomNs_ = 4'000'000;
    int layerWaitFrames_ = 30;
    int layerWaited_ = 0;             // resting frames the layer's picture was left for a later one
};

}  // namespace engine
