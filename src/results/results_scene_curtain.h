#pragma once
// The results screen is not drawn in the frame that stores the game: it comes up a few frames
// later, once its pictures are ready. Until then its canvas is held transparent (only the
// background shows) while its glows, icons, gauges and texts are drawn ahead into the picture
// cache, a frame's share of time at a time, in the order the screen draws them. Once all are
// drawn, or after kMostHiddenFrames at the latest (what is left is then drawn as before), the
// canvas is shown. The screen's own timeline is not held: it runs from the frame its record is
// read, so the first frames of its fade-in are the ones not shown. Before that, while the screen
// still brings a long history in step (a restored home), the curtain only waits.
#include <QImage>
#include <cstdint>
#include <memory>

#include "engine/object.h"

class QSvgRenderer;

namespace engine {
class CanvasGroup;
class Image;
}  // namespace engine

namespace veska {

// What a frame may spend drawing ahead (it also updates the screen and draws the background).
inline constexpr std::int64_t kResultsDrawAheadShareNs = 3'500'000;

class ResultsCurtain : public engine::Behaviour {
public:
    // Spent per frame drawing ahead; at least one object is drawn each frame whatever it is.
    std::int64_t frameShareNs = kResultsDrawAheadShareNs;
    static constexpr int kMostHiddenFrames = 16;
    // An SVG picture of more device pixels than this is drawn in bands of rows over frames (the
    // wide soft glow alone takes longer than a frame in one go).
    static constexpr qint64 kBandedPixels = 100'000;

    ResultsCurtain();
    ~ResultsCurtain() override;

    void Awake() override;
    void LateUpdate() override;
    bool shown() const { return shown_; }
    // Objects drawn ahead so far, and how many there were to draw.
    std::size_t drawnAhead() const { return next_; }
    std::size_t toDraw() const { return total_; }

private:
    engine::CanvasGroup* group_ = nullptr;
    // The screen's drawing objects in drawing order; walked afresh each frame (the screen may
    // have changed), so only a count is kept between frames.
    std::size_t next_ = 0;
    std::size_t total_ = 0;
    bool shown_ = false;
    int hiddenFrames_ = 0;
    QImage scratch_;
    // The large picture being drawn in bands: its image, its picture so far and the next row.
    struct Banded {
        engine::Image* image = nullptr;
        std::unique_ptr<QSvgRenderer> svg;
        QImage picture, base;
        QRgb tint = 0;
        int row = 0;  // rows of the picture drawn, then rows of it tinted
    } banded_;

    // False while a large picture still has rows to draw when the frame's share is spent.
    bool drawInBands(engine::Image* image, std::int64_t start);
    void show();
};

}  // namespace veska
