#include "tasks/trails/node_sequence.h"

#include <QVector2D>
#include <optional>

#include "app/localisation/strings.h"
#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/world.h"
#include "task_framework/disc_node.h"
#include "tasks/trails/tmt_node.h"

namespace veska {

// ---- labels --------------------------------------------------------------------------------

QString TMTLabels::ForLanguage(const QString& language) {
    const int n = int(English.size());
    // The Korean string is longer than needed and runs into two-digit numbers. Cutting it to 18
    // characters ends it at the ninth pair, so one character is still one label.
    if (language == QLatin1String("Korean"))
        return QStringLiteral("가1나2다3라4마5바6사7아8자9차10카11타12파13하").left(n);
    if (language == QLatin1String("Chinese")) return QStringLiteral("壹1贰2叁3肆4伍5陆6柒7捌8玖9");
    if (language == QLatin1String("Japanese")) return QStringLiteral("あ1い2う3え4お5か6き7く8け9");
    if (language == QLatin1String("Arabic")) {
        static const char16_t arabic[] = {0x0623, 0x0661, 0x0628, 0x0662, 0x062A, 0x0663, 0x062B, 0x0664, 0x062C,
                                          0x0665, 0x062D, 0x0666, 0x062E, 0x0667, 0x062F, 0x0668, 0x0630, 0x0669};
        return QString::fromUtf16(arabic, 18);
    }
    return English;
}

// Each label is one character, so the letters sit at the even indices: "A1B2" gives "AB". A
// two-character label would shift everything after it.
QString TMTLabels::Letters(const QString& language) {
    const QString all = ForLanguage(language);
    QString out;
    for (int i = 0; i < all.size(); i += 2) out += all[i];
    return out;
}

QString TMTLabels::Numbers(const QString& language) {
    const QString all = ForLanguage(language);
    QString out;
    for (int i = 1; i < all.size(); i += 2) out += all[i];
    return out;
}

// ---- creation ------------------------------------------------------------------------------

namespace {

// Loaded on the first call and kept from then on. A failed load is kept too, so the error is
// logged once and later calls return the empty optional.
const std::optional<TrailsLayouts>& shippedLayouts() {
    static const std::optional<TrailsLayouts> layouts = [] {
        QString error;
        auto l = TrailsLayouts::Load(&error);
        if (!l) engine::Debug::LogError("Trails layouts could not be loaded: " + error);
        return l;
    }();
    return layouts;
}

// Only for an installation whose layouts file is broken: three rows of six, visited in a
// scattered order, so a session can still be finished.
TMTLevel fallbackLevel() {
    // Entry k is the grid slot of the k-th node on the path. The start node has slot 7, which is
    // row 1, column 1, and lands at (-3, 0).
    static const int order[trails::kNodeCount] = {7, 2, 13, 9, 4, 16, 0, 11, 6, 14, 3, 17, 10, 5, 1, 15, 8, 12};
    TMTLevel level;
    for (int k = 0; k < trails::kNodeCount; ++k) {
        const int slot = order[k];
        level.positions[size_t(k)] = QVector2D(-5.0f + 2.0f * float(slot % 6), 2.5f - 2.5f * float(slot / 6));
    }
    return level;
}

}  // namespace

void NodeSequence::Awake() {
    gameVersion = engine::Random::Range(0, trails::kLevelCount);
    labels = TMTLabels::ForLanguage(Strings::CurrentLanguage());
    numberOfNodes = int(TMTLabels::English.size());
    const double aspect = engine::Screen::aspect();
    table = TrailsLayouts::TableForAspect(aspect);
    const auto& layouts = shippedLayouts();
    CreateSequence(layouts ? layouts->table(table).levels[size_t(gameVersion)] : fallbackLevel());
}

void NodeSequence::CreateSequence(const TMTLevel& nodePositions) {
    for (engine::GameObject* g : nodeList) engine::Destroy(g);
    nodes.clear();
    nodeList.clear();
    const float z = refRect ? refRect->localPosition().z() : 0.0f;
    // The second bound keeps k within the kNodeCount positions of a level, whatever numberOfNodes
    // says.
    for (int k = 0; k < numberOfNodes && k < trails::kNodeCount; ++k) {
        const QString label = labels.mid(k, 1);
        engine::GameObject* node = CreateTMTNode(gameObject(), label);
        const QVector2D p = nodePositions.positions[size_t(k)];
        node->setLocalPosition(p.x(), p.y(), z);
        if (DiscNodeController* c = Controller(node)) c->SetupAsText(label);
        // The map relies on distinct labels: a repeated one would replace the earlier entry here,
        // while nodeList would hold both nodes.
        nodes[label] = node;
        nodeList.push_back(node);
    }
    reachedLastTarget = false;
    // Comes after the loop because setTarget clamps to the size of nodeList and sets no target
    // while the list is empty.
    setTarget(0);
    if (refRect) refRect->SetActive(false);
}

DiscNodeController* NodeSequence::Controller(const engine::GameObject* node) {
    return node ? node->GetComponent<DiscNodeController>() : nullptr;
}

// ---- hit tests -----------------------------------------------------------------------------

bool NodeSequence::IsOnNode(const engine::GameObject* node, QPointF pos) const {
    if (!node) return false;
    const QVector3D c = node->position();
    const double dx = pos.x() - c.x(), dy = pos.y() - c.y();
    // Squared distances are compared, so a position exactly on the rim is a hit; z plays no part.
    return dx * dx + dy * dy <= double(trails::kDiscRadius) * double(trails::kDiscRadius);
}

bool NodeSequence::IsOnTargetNode(QPointF pos) const { return IsOnNode(target, pos); }

// Turns false as soon as the target moves past the start node, whereas PosHitsFirsttNode tests
// that node whatever the target is.
bool NodeSequence::IsOnFirsttNode(QPointF pos) const { return nextNodeNum == 0 && IsOnTargetNode(pos); }

bool NodeSequence::PosHitsFirsttNode(QPointF pos) const { return IsOnNode(StartNode(), pos); }

bool NodeSequence::IsOnErrorNode(QPointF pos) {
    for (int k = 0; k < int(nodeList.size()); ++k) {
        // With target 5, nodes 4 and 5 are skipped: the path is just leaving 4 and is meant to
        // enter 5. With target 0, only node 0 is skipped.
        if (k == nextNodeNum || k == nextNodeNum - 1) continue;
        if (IsOnNode(nodeList[size_t(k)], pos)) {
            if (DiscNodeController* c = Controller(nodeList[size_t(k)])) c->HighlightError();
            return true;
        }
    }
    return false;
}

// ---- target --------------------------------------------------------------------------------

void NodeSequence::setTarget(int index) {
    if (nodeList.empty()) {
        nextNodeNum = -1;
        target = nullptr;
        return;
    }
    nextNodeNum = std::clamp(index, 0, int(nodeList.size()) - 1);
    target = nodeList[size_t(nextNodeNum)];
}

void NodeSequence::MoveToNextTarget() {
    // With 18 nodes, a call at index 16 moves to 17; a call at 17 only sets the flag.
    if (nextNodeNum + 1 < int(nodeList.size())) setTarget(nextNodeNum + 1);
    else reachedLastTarget = true;  // the last node: the target stays
}

void NodeSequence::MoveToPreviousTarget() {
    if (nextNodeNum > 0) setTarget(nextNodeNum - 1);
}

engine::GameObject* NodeSequence::GetPreviousTarget() const {
    return nextNodeNum > 0 ? nodeList[size_t(nextNodeNum - 1)] : nullptr;
}

// Gives the centre of the current target, not of the node after it, and the origin when there is
// no target.
QPointF NodeSequence::GetNextTargetPosition() const {
    if (!target) return {};
    const QVector3D p = target->position();
    return {p.x(), p.y()};
}

void NodeSequence::HighlightTarget() {
    if (DiscNodeController* c = Controller(target)) c->Highlight();
}

void NodeSequence::HighlightLastTarget() {
    if (DiscNodeController* c = Controller(target)) c->HighlightLast();
}

}  // namespace veska
