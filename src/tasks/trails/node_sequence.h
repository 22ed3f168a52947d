#pragma once
// The Trails nodes: 18 labelled discs placed from a layout level, and the current target of the
// path (start node first, then one node after the other).
#include <QPointF>
#include <QString>
#include <map>
#include <vector>

#include "engine/object.h"
#include "tasks/trails/trails_layouts.h"

namespace veska {

class DiscNodeController;

// The node labels of an interface language, in path order (letter, number, letter, ...).
struct TMTLabels {
    // The English label string; its length is the number of nodes.
    static inline const QString English = QStringLiteral("A1B2C3D4E5F6G7H8I9");
    // The 18 labels for `language` (a table language name), one character each.
    static QString ForLanguage(const QString& language);
    // The language's nine letters (labels 1, 3, 5, ...) and nine numbers (labels 2, 4, 6, ...).
    static QString Letters(const QString& language);
    static QString Numbers(const QString& language);
};

class NodeSequence : public engine::Behaviour {
public:
    // The reference rectangle marks the board (its z is the nodes' z); hidden once the nodes exist.
    explicit NodeSequence(engine::GameObject* refRect = nullptr) : refRect(refRect) {}

    engine::GameObject* refRect = nullptr;
    int numberOfNodes = int(TMTLabels::English.size());
    int gameVersion = -1;       // layout level 0..39
    int nextNodeNum = -1;       // index of the current target
    engine::GameObject* target = nullptr;
    bool reachedLastTarget = false;
    QString labels;
    std::map<QString, engine::GameObject*> nodes;   // by label
    std::vector<engine::GameObject*> nodeList;      // in path order
    TrailsLayouts::Table table = TrailsLayouts::Table::Standard;

    // Creation: picks the level, the labels of the interface language and the table for the
    // screen's aspect ratio, and creates the nodes.
    void Awake() override;

    QString GetFirstLetter() const { return labels.left(1); }
    int GetGameVersion() const { return gameVersion + 1; }
    void CreateSequence(const TMTLevel& nodePositions);

    // Hit tests (world positions): a position is on a node when the node's disc contains it.
    bool IsOnNode(const engine::GameObject* node, QPointF pos) const;
    bool IsOnTargetNode(QPointF pos) const;
    // On the current target while the target is the start node.
    bool IsOnFirsttNode(QPointF pos) const;
    bool PosHitsFirsttNode(QPointF pos) const;
    // On any node but the current target and the one before it; that node flashes the error.
    bool IsOnErrorNode(QPointF pos);

    void MoveToNextTarget();
    void MoveToPreviousTarget();
    engine::GameObject* GetPreviousTarget() const;
    QPointF GetNextTargetPosition() const;
    void HighlightTarget();
    void HighlightLastTarget();

    engine::GameObject* StartNode() const { return nodeList.empty() ? nullptr : nodeList.front(); }
    static DiscNodeController* Controller(const engine::GameObject* node);

private:
    void setTarget(int index);
};

}  // namespace veska
