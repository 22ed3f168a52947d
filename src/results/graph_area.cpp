#include "results/graph_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/localisation/dates.h"
#include "engine/camera.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "storage/task_identity.h"

namespace veska {

void GraphAreaState::Awake() { gameObject()->setOpacity(0); }

QImage GraphAreaState::Render(const engine::Camera& camera, QSize size) {
    gameObject()->setOpacity(1);
    QImage img = camera.RenderToImage(size);
    gameObject()->setOpacity(0);
    return img;
}

void GraphAreaState::TouchAt(const engine::GameObject* g) {
    if (!g) return;
    if (auto* s = g->GetComponentInParent<GraphAreaState>()) s->Touch();
}

void SetLayerRecursively(engine::GameObject* g, int layer) {
    if (!g) return;
    g->setLayer(layer);
    for (engine::GameObject* c : g->children()) SetLayerRecursively(c, layer);
}

void RemoveNow(engine::GameObject* g) {
    if (!g || g->destroyed()) return;
    // The area is looked up through the parents, so this comes before the object is destroyed; the
    // new revision makes the picture be drawn without it.
    GraphAreaState::TouchAt(g);
    g->SetActive(false);
    engine::Destroy(g);
}

QColor SeriesColour(Games game) { return QColor(QRgb(Identity(game).accent)); }

QLocale LocaleForLanguage(const QString& language) { return dates::LocaleFor(language); }

QString FormatMonthDay(const DateTime& when, const QLocale& locale, bool fullMonth) {
    const QDateTime t = when.ToQDateTime();
    if (when.IsZero() || !t.isValid()) return {};
    return locale.toString(t.date(), dates::DayPattern(locale, !fullMonth));
}

QString FormatTime(const DateTime& when, const QLocale& locale) {
    const QDateTime t = when.ToQDateTime();
    if (when.IsZero() || !t.isValid()) return {};
    return locale.toString(t.time(), locale.timeFormat(QLocale::ShortFormat));
}

engine::Text* WorldText(engine::GameObject* parent, const QString& name, QPointF pos, QSizeF size, float fontSize,
                        QColor colour, int align, bool bold) {
    constexpr float kScale = 0.1f;
    engine::GameObject* g = parent->CreateChild(name);
    // Size and font grow by the factor the scale takes away: a width of 30 becomes 300 at scale
    // 0.1.
    g->setSizeDelta(float(size.width() / kScale), float(size.height() / kScale));
    g->setLocalScale(kScale);
    g->setLocalPosition(float(pos.x()), float(pos.y()));
    auto* t = g->AddComponent<engine::Text>();
    t->setFontSize(fontSize / kScale);
    t->color = colour;
    t->setAlignment(align);
    t->setBold(bold);
    t->raycastTarget = false;
    t->setBestFit(true, fontSize / kScale * 0.5f);
    return t;
}

void GraphImageView::OnEnable() { justShown_ = true; }

void GraphImageView::LateUpdate() {
    if (waitWhile && waitWhile()) {
        Wait();
        return;
    }
    if (waitingFor_ >= 0) {
        waitingFor_ = -1;
        if (waitingMark) waitingMark->SetActive(false);
        if (image) image->gameObject()->setOpacity(1);
        shownRevision_ = -1;
    }
    if (!camera || !image || !camera->isActiveAndEnabled()) return;
    if (area && area->revision == shownRevision_) return;
    // Its screen has only just begun to fade in: the picture follows in the next frame, which
    // has less to do than the one that opens the screen.
    if (std::exchange(justShown_, false)) return;
    Redraw();
}

void GraphImageView::Wait() {
    // Nothing stale is shown meanwhile, and a short wait shows nothing at all.
    constexpr double kShowAfter = 0.25;
    if (waitingFor_ < 0) {
        waitingFor_ = 0;
        if (image) image->gameObject()->setOpacity(0);
    } else {
        waitingFor_ += engine::Time::unscaledDeltaTime;
    }
    if (!waitingMark) return;
    const bool shown = waitingFor_ >= kShowAfter;
    if (waitingMark->activeSelf() != shown) waitingMark->SetActive(shown);
    if (!shown) return;
    for (std::size_t i = 0; i < waitingDots.size(); ++i) {
        const double phase = (waitingFor_ - kShowAfter) * 3.0 - double(i) * 0.35;
        const double a = 0.25 + 0.75 * (0.5 + 0.5 * std::cos(phase * 2 * M_PI));
        QColor c = waitingDots[i]->color;
        c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
        waitingDots[i]->setColor(c);
    }
}

void GraphImageView::Redraw() {
    if (!camera || !image) return;
    // Noted before rendering, so a touch during the render still leads to another draw.
    shownRevision_ = area ? area->revision : 0;
    const QImage img = area ? area->Render(*camera) : camera->RenderToImage(kGraphImageSize);
    image->setSprite(engine::Sprite::FromImage(img, gameObject()->name()));
    ++drawn_;
}

}  // namespace veska
