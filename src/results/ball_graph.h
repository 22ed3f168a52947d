#pragma once
// Five scores as coloured balls: each ball rises to the height of its score and takes the colour
// of it (red at 0 through yellow to green at 4000), two seconds after it is shown.
#include <array>

#include "engine/object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace veska {

class BallGraph : public engine::Behaviour {
public:
    // Questionnaire, Spotter, Symbol Check, Code Breaker, Trails.
    engine::GameObject *q = nullptr, *c = nullptr, *n = nullptr, *d = nullptr, *t = nullptr;
    engine::Image *qImg = nullptr, *cImg = nullptr, *nImg = nullptr, *dImg = nullptr, *tImg = nullptr;
    engine::Text *qText = nullptr, *crtText = nullptr, *nbackText = nullptr, *dssText = nullptr, *tmtText = nullptr;
    int qScore = 0, cScore = 0, nScore = 0, dScore = 0, tScore = 0;

    static constexpr float kFadeDelay = 2;
    static constexpr float kFadeDuration = 3;

    void Awake() override;
    void Start() override;
    void Show(int questionnaireScore, int crtScore, int nbackScore, int dssScore, int tmtScore);
    void ResetBalls();
    void DoColourFade();

private:
    std::array<engine::GameObject*, 5> balls() const { return {q, c, n, d, t}; }
    std::array<engine::Image*, 5> images() const { return {qImg, cImg, nImg, dImg, tImg}; }
};

}  // namespace veska
