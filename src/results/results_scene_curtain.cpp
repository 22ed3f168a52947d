#include "results/results_scene_curtain.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QSvgRenderer>
#include <chrono>
#include <cmath>
#include <functional>

#include "engine/core/resources.h"
#include "engine/object_item.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "results/gamification.h"

namespace veska {

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool drawsAnything(const engine::GameObject* g) {
    for (const auto& c : g->components())
        if (c->draws()) return true;
    return false;
}

// Draws one object's pictures as the screen will draw them, at their device size: every
// picture that depends only on size and colour lands in the picture cache. A dial not filled
// yet, or a part still transparent, is drawn whole and opaque here, so its picture is ready for
// the frame it first shows in.
void drawAhead(engine::GameObject* g, QPainter& p) {
    p.save();
    p.setTransform(g->item()->sceneTransform());
    p.scale(1, -1);
    for (const auto& c : g->components()) {
        if (!c->draws()) continue;
        if (auto* b = dynamic_cast<engine::Behaviour*>(c.get()); b && !b->enabled()) continue;
        if (auto* text = dynamic_cast<engine::Text*>(c.get())) {
            // Laid out only (its fonts found and loaded): a text keeps count of how its pictures
            // are used to tell a counting number from a still one, which drawing here would upset.
            (void)text->drawnRect();
            continue;
        }
        auto* graphic = dynamic_cast<engine::Graphic*>(c.get());
        auto* image = dynamic_cast<engine::Image*>(c.get());
        const QColor colour = graphic ? graphic->color : QColor();
        const float fill = image ? image->fillAmount : 1;
        if (graphic && colour.alpha() == 0) {
            QColor opaque = colour;
            opaque.setAlpha(255);
            graphic->color = opaque;
        }
        if (image && image->type == engine::Image::Type::Filled) image->fillAmount = 1;
        c->paint(&p);
        if (graphic) graphic->color = colour;
        if (image) image->fillAmount = fill;
    }
    p.restore();
}

// The device pixels a picture is drawn at (as the picture cache keys it), or nothing for an
// image that does not draw an SVG picture upright over its whole rect (a square one in a square
// rect fills it whether or not it keeps its aspect).
QSize svgPixels(const engine::Image* image) {
    if (!image->sprite || !image->sprite->name().endsWith(".svg", Qt::CaseInsensitive)) return {};
    const QRectF r = engine::toPaintRect(image->bounds());
    const QSizeF native = image->sprite->nativeSize();
    if (image->preserveAspect && (r.width() != r.height() || native.width() != native.height())) return {};
    // A turning picture's pixel size wavers with its angle by a rounding: drawn as before.
    const QTransform t = image->gameObject()->item()->sceneTransform();
    if (t.type() > QTransform::TxScale) return {};
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    const QSize px(std::max(1, int(std::ceil(r.width() * sx))), std::max(1, int(std::ceil(r.height() * sy))));
    // Kept square so that, as a picture of its own, it still fills the rect exactly.
    if (image->preserveAspect && px.width() != px.height()) return {};
    return px;
}

constexpr int kBandRows = 48;

}  // namespace

ResultsCurtain::ResultsCurtain() = default;
ResultsCurtain::~ResultsCurtain() = default;

bool ResultsCurtain::drawInBands(engine::Image* image, std::int64_t start) {
    const QSize px = svgPixels(image);
    if (px.isEmpty() || qint64(px.width()) * px.height() <= kBandedPixels) return true;
    const QRgb tint = image->drawColor().rgb();
    if (banded_.image != image || banded_.picture.size() != px || banded_.tint != tint) {
        const QByteArray bytes = engine::Resources::LoadBytes(image->sprite->name()).value_or(QByteArray());
        banded_ = {};
        banded_.svg = std::make_unique<QSvgRenderer>(bytes);
        if (!banded_.svg->isValid()) return true;  // drawn as before
        banded_.image = image;
        banded_.tint = tint;
        banded_.picture = QImage(px, QImage::Format_ARGB32_Premultiplied);
        banded_.picture.fill(Qt::transparent);
    }
    const bool tinted = (tint & 0xffffff) != 0xffffff;
    // The picture as the image draws it: the SVG at device size, then multiplied by the colour
    // keeping the picture's own alpha. Each band is the whole picture clipped to its rows, and
    // every step works pixel by pixel, so every pixel comes out as in one draw.
    const int rows = px.height();
    while (banded_.row < (tinted ? 2 * rows : rows)) {
        const bool tinting = banded_.row >= rows;
        const QRect band(0, banded_.row - (tinting ? rows : 0), px.width(), kBandRows);
        if (!tinting) {
            QPainter bp(&banded_.picture);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.setRenderHint(QPainter::SmoothPixmapTransform);
            bp.setClipRect(band);
            banded_.svg->render(&bp, QRectF(0, 0, px.width(), px.height()));
        } else {
            if (banded_.row == rows) banded_.base = banded_.picture.copy();
            QPainter tp(&banded_.picture);
            tp.setClipRect(band);
            tp.setCompositionMode(QPainter::CompositionMode_Multiply);
            tp.fillRect(band, QColor(tint));
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(band.topLeft(), banded_.base, band);
        }
        banded_.row = std::min(banded_.row + kBandRows, tinting ? 2 * rows : rows);
        if (banded_.row < (tinted ? 2 * rows : rows) && nowNs() - start >= frameShareNs) return false;
    }
    // The finished picture at its own pixel size, drawn untinted with the colour's alpha: the
    // image puts down the same pixels.
    image->setSprite(engine::Sprite::FromImage(banded_.picture, image->sprite->name()));
    QColor white(Qt::white);
    white.setAlpha(image->drawColor().alpha());
    image->color = white;
    image->tint = Qt::white;
    banded_ = {};
    return true;
}

void ResultsCurtain::Awake() {
    group_ = gameObject()->AddComponent<engine::CanvasGroup>();
    group_->setAlpha(0);
}

void ResultsCurtain::LateUpdate() {
    if (shown_) return;
    engine::World* world = gameObject()->world();
    if (!world) return show();
    // While the history is still being brought in step nothing of the screen is built yet.
    if (const auto* screen = gameObject()->GetComponent<Gamification>(); screen && !screen->historyRead()) return;
    // The frame that reads the record and builds the gauges has done enough.
    if (hiddenFrames_++ == 0) return;
    // Where everything will be drawn this frame. The pictures land in the cache whatever they
    // are drawn on: a one-pixel target spends nothing on putting them down.
    world->syncForRender();
    if (scratch_.isNull()) scratch_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const std::int64_t start = nowNs();
    std::size_t seen = 0;
    bool spent = false;
    const std::function<void(engine::GameObject*)> walk = [&](engine::GameObject* g) {
        if (!g->activeSelf() || g->destroyed()) return;
        if (drawsAnything(g)) {
            if (seen++ >= next_ && !spent) {
                auto* image = g->GetComponent<engine::Image>();
                if (image && !drawInBands(image, start)) {
                    spent = true;
                    return;
                }
                drawAhead(g, p);
                ++next_;
                spent = nowNs() - start >= frameShareNs;
            }
        }
        for (engine::GameObject* child : g->children()) walk(child);
    };
    walk(gameObject());
    p.end();
    total_ = seen;
    if (next_ >= total_ || hiddenFrames_ >= kMostHiddenFrames) show();
}

void ResultsCurtain::show() {
    shown_ = true;
    if (group_) group_->setAlpha(1);
    scratch_ = QImage();
}

}  // namespace veska
