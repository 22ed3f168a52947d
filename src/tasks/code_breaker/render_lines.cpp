/*
 * Keeps one line running over the digit strip and the slot strip. Setup finds or adds the line
 * renderer, LateUpdate rewrites its points from where the pieces are, and the intro and outro
 * change its width and colour. While isFading is set, LateUpdate also copies lineWidth to the
 * renderer.
 */
#include "tasks/code_breaker/render_lines.h"

#include <algorithm>

#include "engine/tween.h"

namespace veska {

void RenderLines::Setup(SequencePool* top, SequencePool* bottom) {
    nodesTop = top;
    nodesBottom = bottom;
    lineRenderer = gameObject()->GetComponent<LineRenderer>();
    if (!lineRenderer) lineRenderer = gameObject()->AddComponent<LineRenderer>();
    ownColour_ = lineRenderer->color;
    lineRenderer->startWidth = 0.04f;
    lineRenderer->endWidth = 0.04f;
    if (nodesTop) SetLineRendererInterval(nodesTop->FirstIndex(), nodesTop->LastIndex());
}

void RenderLines::SetLineRendererInterval(int iLeft, int iRight) {
    leftIndex = std::max(0, iLeft);
    lengthOfLineRenderer = std::max(0, iRight - iLeft);
    // Each digit with a right-hand neighbour takes four points and the last one two: indices 0 to
    // 19 give 4 * 19 + 2 = 78. UpdateLine must write in the same pattern.
    if (lineRenderer) lineRenderer->setPositionCount(4 * lengthOfLineRenderer + 2);
}

void RenderLines::StartIntro() {
    if (!lineRenderer) return;
    isFading = true;
    lineWidth = 0;
    lineRenderer->startWidth = lineRenderer->endWidth = 0;
    lineRenderer->color = DARK_GREY;
    // The width runs from 2 s to 4 s and the colour below from 3 s to 4 s, so both end together.
    engine::Tween::Float(0, 0.04f, 2, [this](float w) { lineWidth = w; })
        .delay(2)
        .ease(QEasingCurve::OutBounce)
        .owner(this)
        .onComplete([this] {
            // The per-frame step stops applying widths once the fade is over: apply the last one here.
            lineRenderer->startWidth = lineRenderer->endWidth = lineWidth;
            isFading = false;
        });
    engine::Tween::Colour(DARK_GREY, ownColour_, 1, [this](QColor c) { lineRenderer->color = c; })
        .delay(3)
        .ease(QEasingCurve::InBounce)
        .owner(this);
}

void RenderLines::StartOutro() {
    if (!lineRenderer) return;
    isFading = true;
    lineWidth = 0.06f;
    lineRenderer->startWidth = lineRenderer->endWidth = lineWidth;
    lineRenderer->color = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    engine::Tween::Colour(lineRenderer->color, DARK_GREY, 0.25f, [this](QColor c) { lineRenderer->color = c; })
        .delay(0.5f)
        .ease(QEasingCurve::InBounce)
        .owner(this);
}

void RenderLines::LateUpdate() {
    if (!lineRenderer) return;
    if (isFading) lineRenderer->startWidth = lineRenderer->endWidth = lineWidth;
    UpdateLine();
}

void RenderLines::write(const QVector3D& p) {
    lineRenderer->SetPosition(li++, QVector3D(p.x(), p.y(), 1));
}

void RenderLines::UpdateLine() {
    if (!lineRenderer || !nodesTop || !nodesBottom) return;
    // The two strips may not cover the same indices at a given moment, so only the overlap is
    // drawn: 0 to 19 and 1 to 20 give 1 to 19.
    const int l = std::max(nodesTop->FirstIndex(), nodesBottom->FirstIndex());
    const int r = std::min(nodesTop->LastIndex(), nodesBottom->LastIndex());
    SetLineRendererInterval(l, r);
    li = 0;
    for (int a = l; a <= r; ++a) {
        engine::GameObject* digit = nodesTop->GetIndex(a);
        engine::GameObject* slot = nodesBottom->GetIndex(a);
        if (!digit || !slot) return;
        p1 = digit->position();
        p2 = slot->position();
        write(p1);
        write(p2);
        // The last digit has no next slot inside the overlap, so its line ends at its own slot.
        if (a < r) {
            engine::GameObject* nextSlot = nodesBottom->GetIndex(a + 1);
            if (!nextSlot) return;
            p3 = nextSlot->position();
            write(p3);
            write(p1);
        }
    }
    lineRenderer->Refresh();
}

}  // namespace veska
