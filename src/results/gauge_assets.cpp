#include "results/gauge_assets.h"

#include <QRegularExpression>

#include "engine/core/log.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "storage/task_identity.h"
#include "task_framework/pieces.h"

namespace veska {

namespace {

struct KindName {
    AnimType kind;
    const char* suffix;
};
// Read in both directions: kind to suffix when composing a path, suffix to kind when parsing one.
// The leading underscore belongs to the suffix.
constexpr KindName kKinds[] = {
    {AnimType::HigherBest, "_Higher_Best"},   {AnimType::HigherBetter, "_Higher_Better"},
    {AnimType::HigherNeutral, "_Higher_Neutral"}, {AnimType::LowerBest, "_Lower_Best"},
    {AnimType::LowerBetter, "_Lower_Better"}, {AnimType::LowerNeutral, "_Lower_Neutral"},
};

// Takes the colour by value, so a shared constant such as gold keeps its own alpha.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Adds one square image, with `pos` measured from the parent's centre and y growing upwards. It is
// no raycast target, so decorations don't catch input.
engine::Image* picture(engine::GameObject* parent, const QString& name, const QString& art, QVector2D pos, float size,
                       const QColor& colour, float rotation = 0) {
    engine::GameObject* g = parent->CreateChild(name);
    g->setRect({0.5f, 0.5f}, pos, {size, size});
    g->setLocalRotation(rotation);
    auto* img = g->AddComponent<engine::Image>();
    img->setSprite(engine::Sprite::Load("results/" + art));
    img->preserveAspect = true;
    img->raycastTarget = false;
    img->color = colour;
    return img;
}

// The round face every gauge sits on, with its soft shadow.
void face(engine::GameObject* root, const QColor& accent) {
    engine::GameObject* g = root->CreateChild("Face");
    g->setRect({0.5f, 0.5f}, {0, 0}, {330, 330});
    auto* img = g->AddComponent<engine::Image>();
    img->circle = true;
    img->color = QColor(0x13, 0x26, 0x45);
    img->outlineColor = withAlpha(accent, 70);
    img->outlineWidth = 3;
    img->shadowColor = QColor(0, 0, 0, 110);
    img->raycastTarget = false;
}

// Four chevrons around the dial pointing at it. `sideFirst`: Arrow0/1 on the left and right
// (they move sideways), Arrow2/3 on top and bottom; otherwise the other way round.
void arrowsAround(engine::GameObject* root, bool sideFirst, const QColor& colour) {
    // At 194 from the centre with size 50, a chevron spans 169 to 219: just clear of the face,
    // whose radius is 165, but past the root's half size of 180.
    constexpr float d = 194, size = 50;
    struct Place {
        QVector2D pos;
        float rotation;  // the chevron points up; counter-clockwise degrees turn it
    };
    // The left chevron, for example, is turned a quarter clockwise from pointing up, so it points
    // right, at the dial.
    const Place left{{-d, 0}, -90}, right{{d, 0}, 90}, top{{0, d}, 180}, bottom{{0, -d}, 0};
    // The index becomes the child's name, so this order decides which arrows move sideways. With
    // `sideFirst` false, Arrow0 is the top one and Arrow2 the left one.
    const Place order[4] = {sideFirst ? left : top, sideFirst ? right : bottom, sideFirst ? top : left,
                            sideFirst ? bottom : right};
    for (int i = 0; i < 4; ++i)
        picture(root, "Arrow" + QString::number(i), "chevron.svg", order[i].pos, size, colour, order[i].rotation);
}

// The star spans 128 to 192 above the centre, so it straddles the edge of the face at 165.
void badge(engine::GameObject* root) {
    engine::Image* star = picture(root, "Badge", "star.svg", {0, 160}, 64, GaugeAssets::gold);
    star->shadowColor = QColor(0, 0, 0, 90);
}

engine::GameObject* build(const QString& game, AnimType kind, engine::GameObject* parent, const QString& name) {
    const QColor accent = GaugeAssets::Accent(game);
    engine::GameObject* root = parent->CreateChild(name);
    root->setRect({0.5f, 0.5f}, {0, 0}, {GaugeAssets::kSize, GaugeAssets::kSize});
    auto* group = root->AddComponent<engine::CanvasGroup>();
    group->interactable = false;
    group->blocksRaycasts = false;

    if (kind == AnimType::HigherBest) {
        picture(root, "Spinner0", "burst.svg", {0, 0}, 560, withAlpha(GaugeAssets::gold, 120));
        picture(root, "Spinner1", "burst.svg", {0, 0}, 470, withAlpha(accent, 150), 10);
    }
    face(root, accent);

    if (IsHigherKind(kind)) {
        // The dial: a faint track and the accent ring that fills clockwise from the top.
        picture(root, "Track", "ring.svg", {0, 0}, 300, withAlpha(accent, 55));
        engine::Image* clock = picture(root, "Clock", "ring.svg", {0, 0}, 300, accent);
        clock->type = engine::Image::Type::Filled;
        clock->fillOrigin = engine::Image::FillOrigin::Top;
        clock->fillClockwise = true;
        // Starts empty, so only the faint track shows until the fill amount is raised.
        clock->fillAmount = 0;
        if (kind == AnimType::HigherBetter) {
            picture(root, "Arrow0", "chevron.svg", {-200, 0}, 60, accent);
            picture(root, "Arrow1", "chevron.svg", {200, 0}, 60, accent);
        }
        if (kind == AnimType::HigherBest) badge(root);
        return root;
    }

    // Lower is better: a full accent ring around a timer dial; the screen sets the dial's opacity.
    const bool neutral = kind == AnimType::LowerNeutral;
    picture(root, "Track", "ring.svg", {0, 0}, 300, withAlpha(accent, neutral ? 90 : 255));
    picture(root, "Clock", "dial.svg", {0, 0}, 262, QColor(255, 255, 255, 128));
    if (kind == AnimType::LowerBest) {
        // The sparkles get a parent of their own, centred on the dial, so they can be turned
        // together while the face and the badge stay still.
        engine::GameObject* spinning = root->CreateChild("Spinning");
        spinning->setRect({0.5f, 0.5f}, {0, 0}, {GaugeAssets::kSize, GaugeAssets::kSize});
        const QVector2D at[4] = {{-138, 132}, {146, 118}, {132, -140}, {-142, -122}};
        const float sizes[4] = {58, 40, 50, 36};
        // Alpha 0 keeps the sparkles invisible until the animation raises it.
        for (int i = 0; i < 4; ++i)
            picture(spinning, "Highlight" + QString::number(i), "sparkle.svg", at[i], sizes[i], QColor(255, 255, 255, 0));
        badge(root);
    } else {
        arrowsAround(root, kind == AnimType::LowerBetter, neutral ? QColor(255, 255, 255, 95) : accent);
    }
    return root;
}

// Writes the outputs only on success; callers pass them uninitialised and must not read them after
// false. "Gamification/CRT_Lower_Best" gives "CRT" and LowerBest.
bool parse(const QString& path, QString* game, AnimType* kind) {
    static const QRegularExpression re("^Gamification/([A-Za-z]+)(_(Higher|Lower)_(Best|Better|Neutral))$");
    const auto m = re.match(path);
    if (!m.hasMatch()) return false;
    const TaskIdentity* task = IdentityByPrefix(m.capturedView(1));
    // The questionnaire is a known identity but has no gauges.
    if (!task || task->game == Games::Questionnaire) return false;
    for (const KindName& k : kKinds)
        if (m.captured(2) == k.suffix) {
            *game = m.captured(1);
            *kind = k.kind;
            return true;
        }
    return false;
}

}  // namespace

// The prefix is not checked here: an unknown one still yields a path, which parsing then rejects.
QString GaugeAssets::Path(const QString& game, AnimType kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return "Gamification/" + game + k.suffix;
    return {};
}

QStringList GaugeAssets::Paths() {
    QStringList out;
    for (Games task : kTimedTasks)
        for (const KindName& k : kKinds) out << Path(Identity(task).recordPrefix, k.kind);
    return out;
}

bool GaugeAssets::Exists(const QString& path) {
    QString game;
    AnimType kind;
    return parse(path, &game, &kind);
}

engine::GameObject* GaugeAssets::Instantiate(const QString& path, engine::GameObject* parent) {
    QString game;
    AnimType kind;
    if (!parent || !parse(path, &game, &kind)) {
        engine::Debug::LogError("No gauge at resource path " + path);
        return nullptr;
    }
    // The root is named after the part behind the slash, such as "CRT_Lower_Best".
    return build(game, kind, parent, path.mid(path.indexOf('/') + 1));
}

QColor GaugeAssets::Accent(const QString& game) {
    const TaskIdentity* task = IdentityByPrefix(game);
    // An unknown prefix falls back to the questionnaire's accent.
    return Palette::Accent(task ? task->game : Games::Questionnaire);
}

}  // namespace veska
