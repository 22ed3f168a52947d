#include "task_framework/disc_node.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/ui.h"
#include "task_framework/animator_hashes.h"

namespace veska {

void DiscNodeController::Awake() {
    _animator = gameObject()->GetComponent<engine::Animator>();
    _textMesh = refTextMesh ? refTextMesh : gameObject()->GetComponentInChildren<engine::Text>(true);
}

void DiscNodeController::Update() { Drift(); }

void DiscNodeController::StartIntro() { if (_animator) _animator->SetTrigger(AnimatorHashes::USHER_INTRO); }
void DiscNodeController::StartOutro() { if (_animator) _animator->SetTrigger(AnimatorHashes::USHER_OUTRO); }
void DiscNodeController::SkipIntro() { if (_animator) _animator->SetTrigger(AnimatorHashes::USHER_DONE); }

bool DiscNodeController::IsUsherDone() {
    if (_cachedUsherDone) return true;
    if (_animator && _animator->GetCurrentAnimatorStateInfo(LAYER_USHER).IsName("USHER.USHER_DONE")) _cachedUsherDone = true;
    return _cachedUsherDone;
}

void DiscNodeController::SetId(const QString& id) {
    _id = id;
    if (_disctype == DiscNodeTypes::TEXT) {
        if (_textMesh) _textMesh->setText(id);
    } else if (_animator) {
        _animator->SetInteger(AnimatorHashes::SYMBOL, id.toInt());
    }
    gameObject()->setName(id);  // answer checks compare object names
}

void DiscNodeController::Setup(DiscNodeTypes type, const QString& id, bool isWanderer) {
    _disctype = type;
    _isWanderer = isWanderer;
    SetId(id);
    if (type == DiscNodeTypes::SYMBOL) {
        if (refSymbol) refSymbol->SetActive(true);
        if (_animator) _animator->SetInteger(AnimatorHashes::SYMBOL, id.toInt());
    } else if (type == DiscNodeTypes::BUTTON) {
        if (refDropShadow) refDropShadow->SetActive(true);
        if (refSymbol) refSymbol->SetActive(true);
    }
}

void DiscNodeController::Highlight() {
    if (!_animator) return;
    _animator->SetBool(AnimatorHashes::HIGHLIGHT_LAST, false);
    _animator->SetBool(AnimatorHashes::HIGHLIGHT, true);
}

void DiscNodeController::HighlightLast() {
    if (!_animator) return;
    _animator->SetBool(AnimatorHashes::HIGHLIGHT, false);
    _animator->SetBool(AnimatorHashes::HIGHLIGHT_LAST, true);
}

void DiscNodeController::HighlightError() { if (_animator) _animator->SetTrigger(AnimatorHashes::HIGHLIGHT_ERROR); }
void DiscNodeController::OverlayEnabled() { if (refOverlay) refOverlay->SetActive(true); }
void DiscNodeController::OverlayDisabled() { if (refOverlay) refOverlay->SetActive(false); }

void DiscNodeController::SetupAsWanderer() {
    _isWanderer = true;
    originalLocalPosition = gameObject()->localPosition();
    if (auto* body = gameObject()->GetComponent<engine::Rigidbody2D>()) body->dynamic = true;
    if (auto* col = gameObject()->GetComponent<engine::Collider2D>()) col->enabled = false;
}

QVector3D DiscNodeController::RandomDirection() {
    const int degrees = engine::Random::Range(0, 360);
    const double a = degrees * M_PI / 180.0;
    return QVector3D(float(std::cos(a)), float(std::sin(a)), 0) * 0.1f;
}

void DiscNodeController::Drift() {
    if (!_isWanderer || !IsUsherDone()) return;
    if (!_isWandererStarted) {
        _isWandererStarted = true;
        currentVelocity = RandomDirection();
    }
    const QVector3D here = gameObject()->localPosition();
    const QVector3D toHome = originalLocalPosition - here;
    if (toHome.length() > MAX_DISTANCE) {
        currentVelocity = toHome.normalized() * SCALAR_VELOCITY;
    } else if (engine::Random::value() < 0.1f) {
        currentVelocity = RandomDirection();
    }
    auto* body = gameObject()->GetComponent<engine::Rigidbody2D>();
    if (!body) return;
    body->AddForce(QVector2D(currentVelocity.x(), currentVelocity.y()));
    if (body->speed() > 0.1f) body->velocity = body->velocity.normalized() * 0.1f;
}

void Buttons::Build() {
    if (built_ || !templatePiece) return;
    built_ = true;
    // A single button sits at the centre (no spacing to divide).
    xStart = TOTAL_BUTTONS > 1 ? -width / 2 : 0;
    xSpacing = TOTAL_BUTTONS > 1 ? width / float(TOTAL_BUTTONS - 1) : 0;
    for (int i = 0; i < TOTAL_BUTTONS; ++i) templatePiece(gameObject());
    int i = 0;
    for (engine::GameObject* c : gameObject()->children()) {
        c->setLocalPosition(xStart + xSpacing * float(i), 0, 0);
        if (auto* d = c->GetComponent<DiscNodeController>()) d->Setup(DiscNodeTypes::BUTTON, QString::number(i + 1), false);
        ++i;
    }
}

}  // namespace veska
