#pragma once
// Code Breaker's connecting lines: a lattice of triangles joining every digit to its own answer
// slot and to the next one (digit a → slot a → slot a+1 → digit a → digit a+1 → …), redrawn
// every frame so it follows the drifting pieces, with its own intro and outro.
#include <QColor>
#include <QVector3D>

#include "engine/camera.h"
#include "engine/object.h"
#include "tasks/code_breaker/line_renderer.h"
#include "task_framework/sequences/sequence_pool.h"

namespace veska {

class RenderLines : public engine::Behaviour {
public:
    static inline const QColor DARK_GREY{50, 50, 50};

    SequencePool* nodesTop = nullptr;     // the digits
    SequencePool* nodesBottom = nullptr;  // the answer slots
    LineRenderer* lineRenderer = nullptr;
    float lineWidth = 0.04f;
    bool isFading = false;
    int leftIndex = 0;
    int lengthOfLineRenderer = 0;
    int li = 0;
    QVector3D p1, p2, p3;

    // Uses the object's line renderer (one is added when it has none).
    void Setup(SequencePool* top, SequencePool* bottom);
    void SetLineRendererInterval(int iLeft, int iRight);
    void StartIntro();
    void StartOutro();
    // Runs after the strips and the slide have moved this frame, so the lines sit on the pieces.
    void LateUpdate() override;
    void UpdateLine();

    // The material's own colour, taken when the lines were set up.
    QColor ownColour() const { return ownColour_; }

private:
    void write(const QVector3D& p);
    QColor ownColour_;
};

}  // namespace veska
