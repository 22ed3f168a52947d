#pragma once
// The disc piece's controller: turns task requests (show symbol 3, act as a button, highlight as
// last visited) into animator parameters, and drifts wanderers around their resting place.
#include <QString>
#include <QVector3D>

#include "engine/animator.h"
#include "engine/camera.h"
#include <functional>
#include "engine/object.h"
#include "engine/physics.h"
#include "task_framework/sequences/i_sequence.h"

namespace engine {
class Text;
}

namespace veska {

enum class DiscNodeTypes : std::int32_t { SYMBOL = 0, BUTTON = 1, TEXT = 2 };
enum class DiscNodeSizes : std::int32_t { SIZE_0 = 0, SIZE_1 = 1, SIZE_2 = 2 };

class DiscNodeController : public engine::Behaviour {
public:
    enum class PlaceHolderStates : std::int32_t { OFF = 0, EMPTY = 1, NEXT = 2, WRONG = 3, TBTOVERLAY = 4, TBTQUESTION = 5, TMTHIDDEN = 6 };

    engine::GameObject* refDropShadow = nullptr;
    engine::GameObject* refSymbol = nullptr;
    engine::GameObject* refOverlay = nullptr;
    engine::Text* refTextMesh = nullptr;

    QVector3D originalLocalPosition;
    QVector3D currentVelocity;
    QString _id;
    DiscNodeTypes _disctype = DiscNodeTypes::SYMBOL;
    bool _isWanderer = false;
    bool _isWandererStarted = false;
    static constexpr float SCALAR_VELOCITY = 0.1f;
    static constexpr float MAX_DISTANCE = 0.25f;
    static constexpr int LAYER_USHER = 4;
    bool _cachedUsherDone = false;

    engine::Animator* refAnimator() const { return _animator; }

    void Awake() override;
    void Update() override;

    void StartIntro();
    void StartOutro();
    void SkipIntro();
    bool IsUsherDone();
    void SetId(const QString& id);
    void Setup(DiscNodeTypes type, const QString& id, bool isWanderer);
    void SetupAsButton(const QString& id) { Setup(DiscNodeTypes::BUTTON, id, false); }
    void SetupAsSymbol(const QString& id) { Setup(DiscNodeTypes::SYMBOL, id, false); }
    void SetupAsText(const QString& id) { Setup(DiscNodeTypes::TEXT, id, false); }
    void Highlight();
    void HighlightLast();
    void HighlightError();
    void OverlayEnabled();
    void OverlayDisabled();
    void SetOriginalPosition(const QVector3D& p) { originalLocalPosition = p; }
    QVector3D GetOriginalLocalPosition() const { return originalLocalPosition; }
    void SetupAsWanderer();

    // One drift step (run every frame by Update).
    void Drift();

private:
    static QVector3D RandomDirection();
    engine::Animator* _animator = nullptr;
    engine::Text* _textMesh = nullptr;
};

// The animator and the controller of a piece (null for none).
inline engine::Animator* AnimatorOf(engine::GameObject* g) { return g ? g->GetComponent<engine::Animator>() : nullptr; }
inline DiscNodeController* NodeOf(engine::GameObject* g) { return g ? g->GetComponent<DiscNodeController>() : nullptr; }

// A bare piece that takes a sequence label and does nothing with it.
class DiscNode : public engine::Behaviour, public ISequenceNode {
public:
    void Setup(const QString&) override {}
};

// A row of answer buttons built on its first frame.
class Buttons : public engine::Behaviour {
public:
    engine::Camera* refCamera = nullptr;
    std::function<engine::GameObject*(engine::GameObject* parent)> templatePiece;
    float width = 5.15f;
    int TOTAL_BUTTONS = 6;
    float xStart = 0;
    float xSpacing = 0;

    void Start() override { Build(); }
    void Build();
    bool built() const { return built_; }

private:
    bool built_ = false;
};

}  // namespace veska
