#include "task_framework/pieces.h"

#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "task_framework/animator_hashes.h"
#include "task_framework/disc_node.h"
#include "task_framework/sequences/strip_piece_look.h"

namespace veska {

using engine::AnimationCurve;
using engine::AnimatorController;
using engine::Keyframe;

QColor Palette::ForGame(int game) {
    return game >= 1 && game <= int(kTimedTasks.size()) ? Accent(kTimedTasks[game - 1]) : questionnaire;
}

namespace {

AnimationCurve smooth(std::vector<Keyframe> keys) { return AnimationCurve(std::move(keys), AnimationCurve::Interpolation::Smooth); }

// The usher states every task piece carries: hidden until the intro, a springy arrival, settled,
// and a shrinking exit that the task waits on before handing the result over.
void addUsherLayer(AnimatorController& c) {
    auto& usher = c.AddLayer("USHER");
    usher.AddState("USHER_HIDDEN", 1, true).Track("usherScale", AnimationCurve::Constant(0)).Track("usherAlpha", AnimationCurve::Constant(0));
    usher.AddState("USHER_INTRO", 0.4f)
        .Track("usherScale", smooth({{0, 0}, {0.28f, 1.08f}, {0.4f, 1}}))
        .Track("usherAlpha", smooth({{0, 0}, {0.15f, 1}}));
    usher.AddState("USHER_DONE", 1, true).Track("usherScale", AnimationCurve::Constant(1)).Track("usherAlpha", AnimationCurve::Constant(1));
    usher.AddState("USHER_OUTRO", 0.35f)
        .Track("usherScale", smooth({{0, 1}, {0.1f, 1.06f}, {0.35f, 0}}))
        .Track("usherAlpha", smooth({{0, 1}, {0.35f, 0}}));
    usher.SetDefaultState("USHER_HIDDEN");
    usher.AddTransition("USHER_HIDDEN", "USHER_INTRO").If("USHER_INTRO");
    usher.AddTransition("USHER_INTRO", "USHER_DONE").ExitTime(1);
    usher.AddAnyStateTransition("USHER_DONE").If("USHER_DONE");
    usher.AddAnyStateTransition("USHER_OUTRO").If("USHER_OUTRO");
}

}  // namespace

std::shared_ptr<const AnimatorController> PieceControllers::Disc() {
    static const std::shared_ptr<const AnimatorController> c = [] {
        auto ctl = std::make_shared<AnimatorController>();
        for (const char* t : {"USHER_DONE", "USHER_INTRO", "USHER_OUTRO", "HIGHLIGHT_ERROR", "HIGHLIGHT_TRIGGER", "HIGHLIGHT_RESET"})
            ctl->AddTrigger(t);
        for (const char* b : {"HIGHLIGHT", "HIGHLIGHT_LAST", "HIGHLIGHT_FADED", "TEXT"}) ctl->AddBool(b);
        for (const char* i : {"PLACEHOLDER", "SIZE", "SYMBOL", "GAME"}) ctl->AddInt(i);
        ctl->AddLayer("Base").AddState("Idle", 1, true);
        auto& err = ctl->AddLayer("Error");
        err.AddState("Idle", 1, true);
        err.AddState("Flash", 0.45f).Track("error", smooth({{0, 0}, {0.08f, 1}, {0.45f, 0}}));
        err.AddAnyStateTransition("Flash").If("HIGHLIGHT_ERROR").ToSelf();
        err.AddTransition("Flash", "Idle").ExitTime(1);
        auto& pulse = ctl->AddLayer("Pulse");
        pulse.AddState("Idle", 1, true);
        pulse.AddState("Pulse", 0.3f).Track("pulse", smooth({{0, 1}, {0.1f, 1.15f}, {0.3f, 1}}));
        pulse.AddAnyStateTransition("Pulse").If("HIGHLIGHT_TRIGGER").ToSelf();
        // A reset is used up even while idle, so a stale one never cuts the next pulse short.
        pulse.AddAnyStateTransition("Idle").If("HIGHLIGHT_RESET").ToSelf();
        pulse.AddTransition("Pulse", "Idle").ExitTime(1);
        auto& next = ctl->AddLayer("Placeholder");
        next.AddState("Still", 1, true);
        next.AddState("Next", 1.2f, true).Track("nextGlow", smooth({{0, 0.35f}, {0.6f, 1}, {1.2f, 0.35f}}));
        next.AddTransition("Still", "Next").Equals("PLACEHOLDER", 2);
        next.AddTransition("Next", "Still").NotEqual("PLACEHOLDER", 2);
        addUsherLayer(*ctl);  // layer 4
        return std::shared_ptr<const AnimatorController>(ctl);
    }();
    return c;
}

std::shared_ptr<const AnimatorController> PieceControllers::Usher() {
    static const std::shared_ptr<const AnimatorController> c = [] {
        auto ctl = std::make_shared<AnimatorController>();
        for (const char* t : {"USHER_DONE", "USHER_INTRO", "USHER_OUTRO", "HIGHLIGHT"}) ctl->AddTrigger(t);
        auto& base = ctl->AddLayer("Base");
        base.AddState("Idle", 1, true);
        base.AddState("Press", 0.25f).Track("pulse", smooth({{0, 1}, {0.07f, 0.88f}, {0.25f, 1}}));
        base.AddAnyStateTransition("Press").If("HIGHLIGHT").ToSelf();
        base.AddTransition("Press", "Idle").ExitTime(1);
        addUsherLayer(*ctl);  // layer 1
        return std::shared_ptr<const AnimatorController>(ctl);
    }();
    return c;
}

void UsherLook::Awake() {
    if (!anim) anim = gameObject()->GetComponent<engine::Animator>();
    baseScale = gameObject()->localScale();
}

void UsherLook::LateUpdate() {
    if (!anim) return;
    const float s = anim->Sample("usherScale", 1) * anim->Sample("pulse", 1);
    gameObject()->setLocalScale(baseScale * s);
    gameObject()->setOpacity(anim->Sample("usherAlpha", 1));
}

// ---- the disc piece -----------------------------------------------------------------------

namespace {

constexpr float kDiameter = 0.9f;

float sizeFactor(int size) {
    switch (size) {
        case 0: return 1.3f;   // phone-layout buttons
        case 1: return 0.85f;  // strip pieces
        case 2: return 1.2f;   // the piece asked about
        default: return 1.0f;  // standard buttons
    }
}

// Reads the animator every frame and shows what its parameters and states say.
class DiscPieceLook : public engine::Behaviour {
public:
    engine::Animator* anim = nullptr;
    DiscNodeController* node = nullptr;
    engine::Image* shadow = nullptr;
    engine::Image* circle = nullptr;
    engine::Image* symbol = nullptr;
    engine::Image* overlay = nullptr;
    engine::Text* text = nullptr;
    int shownSymbol = -1;

    void Start() override { LateUpdate(); }

    void LateUpdate() override {
        if (!anim) return;
        using H = AnimatorHashes;
        const int game = anim->GetInteger(H::GAME);
        const int placeholder = anim->GetInteger(H::PLACEHOLDER);
        const bool textMode = anim->GetBool(H::TEXT);
        const bool highlight = anim->GetBool(H::HIGHLIGHT);
        const bool last = anim->GetBool(H::HIGHLIGHT_LAST);
        const bool faded = anim->GetBool(H::HIGHLIGHT_FADED);
        const float error = anim->Sample("error", 0);
        const float scale = sizeFactor(anim->GetInteger(H::SIZE)) * anim->Sample("usherScale", 1) * anim->Sample("pulse", 1);
        float alpha = anim->Sample("usherAlpha", 1);
        if (placeholder == int(DiscNodeController::PlaceHolderStates::TMTHIDDEN)) alpha = 0;
        if (faded) alpha *= 0.35f;
        gameObject()->setLocalScale(scale);
        gameObject()->setOpacity(alpha);

        const QColor accent = Palette::ForGame(game);
        QColor fill = accent;
        QColor outline = Qt::transparent;
        float outlineWidth = 0;
        bool showGlyph = true;
        switch (placeholder) {
            case 1:  // EMPTY: an open slot waiting for an answer
                fill = Palette::slot;
                outline = QColor(255, 255, 255, 110);
                outlineWidth = 0.035f;
                showGlyph = false;
                break;
            case 2:  // NEXT: the slot to answer now
                fill = Palette::slot;
                outline = accent;
                outline.setAlphaF(anim->Sample("nextGlow", 1));
                outlineWidth = 0.07f;
                showGlyph = false;
                break;
            case 3:  // WRONG
                fill = Palette::slot;
                outline = Palette::error;
                outlineWidth = 0.07f;
                showGlyph = false;
                break;
            case 4:  // TBTOVERLAY: covered
            case 5:  // TBTQUESTION: covered, being asked about
                fill = QColor(0x2a, 0x40, 0x66);
                outline = placeholder == 5 ? QColor(Qt::white) : QColor(255, 255, 255, 60);
                outlineWidth = placeholder == 5 ? 0.06f : 0.03f;
                showGlyph = false;
                break;
            default: break;
        }
        if (highlight) {
            outline = Qt::white;
            outlineWidth = 0.08f;
        } else if (last) {
            outline = QColor(255, 255, 255, 150);
            outlineWidth = 0.05f;
        }
        if (error > 0) {
            const auto mix = [&](int a, int b) { return int(a + (b - a) * error); };
            fill = QColor(mix(fill.red(), Palette::error.red()), mix(fill.green(), Palette::error.green()),
                          mix(fill.blue(), Palette::error.blue()));
        }
        circle->color = fill;
        circle->outlineColor = outline;
        circle->outlineWidth = outlineWidth;

        const int sym = anim->GetInteger(H::SYMBOL);
        if (sym != shownSymbol) {
            shownSymbol = sym;
            symbol->setSprite(sym >= 1 && sym <= 6 ? engine::Sprite::Load("art/symbol_" + QString::number(sym) + ".svg") : nullptr);
        }
        symbol->color.setAlpha(showGlyph && !textMode && symbol->sprite ? 255 : 0);
        text->color.setAlpha(showGlyph && textMode ? 255 : 0);
    }
};

engine::Image* child(engine::GameObject* parent, const char* name, float size) {
    engine::GameObject* g = parent->CreateChild(name);
    g->setSizeDelta(size, size);
    return g->AddComponent<engine::Image>();
}

}  // namespace

engine::GameObject* CreateDiscPiece(engine::GameObject* parent, const QString& name) {
    engine::World* w = parent ? parent->world() : engine::World::current();
    engine::GameObject* root = w->Create(name, parent);
    auto* anim = root->AddComponent<engine::Animator>(PieceControllers::Disc());
    root->AddComponent<engine::CircleCollider2D>()->radius = kDiameter / 2;
    root->AddComponent<engine::Rigidbody2D>();

    engine::Image* shadow = child(root, "DropShadow", kDiameter);
    shadow->circle = true;
    shadow->color = QColor(0, 0, 0, 80);
    shadow->gameObject()->setLocalPosition(0.03f, -0.05f, 0);
    shadow->gameObject()->SetActive(false);
    engine::Image* circle = child(root, "Circle", kDiameter);
    circle->circle = true;
    engine::Image* symbol = child(root, "Symbol", kDiameter * 0.62f);
    symbol->preserveAspect = true;
    engine::GameObject* textObj = root->CreateChild("Text");
    textObj->setLocalScale(0.01f);  // text is laid out in pixels: 100 per unit
    textObj->setSizeDelta(kDiameter * 100, kDiameter * 100);
    auto* text = textObj->AddComponent<engine::Text>();
    text->setFontSize(48);
    text->setBold(true);
    text->setWrap(false);
    engine::Image* overlay = child(root, "Overlay", kDiameter * 1.12f);
    overlay->circle = true;
    overlay->color = Qt::transparent;
    overlay->outlineColor = QColor(255, 255, 255, 90);
    overlay->outlineWidth = 0.03f;
    overlay->gameObject()->SetActive(false);

    auto* node = root->AddComponent<DiscNodeController>();
    node->refDropShadow = shadow->gameObject();
    node->refSymbol = symbol->gameObject();
    node->refOverlay = overlay->gameObject();
    node->refTextMesh = text;
    node->Awake();  // fields were wired after creation: cache again

    auto* look = root->AddComponent<DiscPieceLook>();
    look->anim = anim;
    look->node = node;
    look->shadow = shadow;
    look->circle = circle;
    look->symbol = symbol;
    look->overlay = overlay;
    look->text = text;
    look->LateUpdate();
    return root;
}

void ApplyStripLook(engine::GameObject* piece, const StripPieceLook& look) {
    auto* anim = piece->GetComponent<engine::Animator>();
    auto* node = piece->GetComponent<DiscNodeController>();
    if (!anim || !node) return;
    anim->SetInteger(AnimatorHashes::GAME, look.game);
    if (look.text) anim->SetBool(AnimatorHashes::TEXT, *look.text);
    if (look.label && node->refTextMesh) node->refTextMesh->setText(*look.label);
    if (look.placeholder) anim->SetInteger(AnimatorHashes::PLACEHOLDER, *look.placeholder);
    if (look.symbol) anim->SetInteger(AnimatorHashes::SYMBOL, *look.symbol);
    if (look.symbolVisible && node->refSymbol) node->refSymbol->SetActive(*look.symbolVisible);
    if (look.overlayVisible) {
        if (*look.overlayVisible) node->OverlayEnabled();
        else node->OverlayDisabled();
    }
    if (auto* col = piece->GetComponent<engine::Collider2D>()) col->enabled = look.colliderEnabled;
    // A relabelled piece has moved to a new slot: it drifts around that one from now on.
    if (look.wanderer) node->SetupAsWanderer();
}

}  // namespace veska
