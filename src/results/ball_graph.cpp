/*
 * Puts five balls back to white at height zero and, after a delay, moves and tints them by score.
 * Show stores the scores and schedules DoColourFade by name, so Awake has to register that name
 * first, and ResetBalls clears what an earlier showing left. images() and balls() list the tasks
 * in one order, which ties a score to its picture by index.
 */
#include "results/ball_graph.h"

#include "app/app_manager.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace veska {

void BallGraph::Awake() { RegisterMethod(QStringLiteral("DoColourFade"), [this] { DoColourFade(); }); }

void BallGraph::Start() {
    using S = Strings::S;
    const std::pair<engine::Text*, S> labels[] = {{qText, S::Questionnaire},
                                                  {crtText, S::Spotter},
                                                  {nbackText, S::SymbolCheck_MultiLine},
                                                  {dssText, S::CodeBreaker_MultiLine},
                                                  {tmtText, S::Trails}};
    for (auto [text, key] : labels)
        if (text) text->setText(AppManager::GetString(key));
}

void BallGraph::Show(int questionnaireScore, int crtScore, int nbackScore, int dssScore, int tmtScore) {
    qScore = questionnaireScore;
    cScore = crtScore;
    nScore = nbackScore;
    dScore = dssScore;
    tScore = tmtScore;
    ResetBalls();
    // A second Show inside the two-second wait would otherwise leave the earlier call pending, and
    // the new balls would start to move too soon.
    CancelInvoke(QStringLiteral("DoColourFade"));
    Invoke(QStringLiteral("DoColourFade"), kFadeDelay);
}

void BallGraph::ResetBalls() {
    for (engine::Image* img : images())
        if (img) {
            // The running tween is stopped first; left alive, it would write its own colour over
            // the white on its next step.
            engine::Tween::CancelOwner(img);
            img->color = Qt::white;
        }
    for (engine::GameObject* b : balls())
        if (b) {
            engine::Tween::CancelOwner(b);
            const QVector3D p = b->localPosition();
            b->setLocalPosition(p.x(), 0, p.z());
        }
}

void BallGraph::DoColourFade() {
    const int scores[] = {qScore, cScore, nScore, dScore, tScore};
    const auto imgs = images();
    const auto objs = balls();
    for (int i = 0; i < 5; ++i) {
        if (engine::Image* img = imgs[size_t(i)])
            engine::Tween::Colour(img->color, AppManager::ColourFromScore(scores[i]), kFadeDuration,
                                  [img](QColor c) { img->color = c; })
                .owner(static_cast<const void*>(img));
        if (engine::GameObject* b = objs[size_t(i)])
            engine::Tween::MoveLocalY(b, float(AppManager::BallGraphYFromScore(scores[i])), kFadeDuration);
    }
}

}  // namespace veska
