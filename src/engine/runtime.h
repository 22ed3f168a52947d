#pragma once
// One running app: the world, its frame loop and the per-frame services. The window and the
// off-screen verbs (screenshot, autoplay) both run through a Runtime.
#include <QImage>
#include <QSize>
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
    // Draws the current frame (world through the main camera, then canvases) into an image.
    QImage render(QSize size);
    // Draws into a painter of the screen's size.
    void renderTo(class QPainter& p);

private:
    std::unique_ptr<World> world_;
    std::unique_ptr<FrameLoop> loop_;
};

}  // namespace engine
