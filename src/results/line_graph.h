#pragma once
// The line graph: up to seven consecutive results as connected points with their dates under
// them, either the last seven sessions with all five series or the last seven results of one
// task. Every score is drawn on the same 0 to 4000 scale, higher is better; a negative value (an
// invalid Spotter game) leaves a gap.
#include <QString>
#include <QVector3D>
#include <map>
#include <vector>

#include "engine/object.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/master_storage.h"

namespace engine {
class Camera;
class Text;
class Toggle;
class World;
}  // namespace engine

namespace veska {

class ScoreHistory;

// One drawn series: seven point markers at fixed slots and six segments between them.
class GraphLine : public engine::Behaviour {
public:
    static constexpr float GraphHeight = 75;
    static constexpr float GraphOffset = -37.5f;

    std::vector<engine::GameObject*> segments;  // six; segment j joins point j and point j + 1
    std::vector<engine::GameObject*> circles;   // seven
    std::vector<engine::GameObject*> gaps;      // seven markers of an invalid game (no point)
    std::vector<float> inputs;                  // values ÷ the full scale; negative: no point
    float animSpeed = 100;                      // units per second

    void SetInputs(std::vector<float> values, bool animate);
    void SetVisible(bool visible);
    void SnapCirclesToPosition();
    void AnimateCirclesToPosition();
    void SetSegments();
    void ShowGaps();
    static void ShowLine(engine::GameObject* line, QVector3D start, QVector3D end);

    void Update() override;
    bool visible() const;

private:
    QVector3D target(int i) const;
    bool shows(int i) const { return i < int(inputs.size()) && inputs[size_t(i)] >= 0; }
};

// The series line resources ("Graph/GraphLineCRT", …) and the date line ("Graph/DateLine").
struct GraphAssets {
    // A new series line or date line under `parent` (null, with a log line, for an unknown path).
    static engine::GameObject* Instantiate(const QString& path, engine::GameObject* parent);
    static constexpr float kSlotSpacing = 25;
    static constexpr float kFirstSlot = -75;
};

class LineGraphController : public engine::Behaviour {
public:
    engine::GameObject* graphContainer = nullptr;
    QVector3D GraphPos{0, -1000, 0};
    engine::Toggle* questionnaireToggle = nullptr;
    engine::Toggle* crtToggle = nullptr;
    engine::Toggle* tbtToggle = nullptr;
    engine::Toggle* tmtToggle = nullptr;
    engine::Toggle* dssToggle = nullptr;
    std::map<QString, GraphLine*> lines;
    std::vector<engine::Text*> timeTexts;
    int prevCountQuestionnaire = 0, prevCountCrt = 0, prevCountTbt = 0, prevCountTmt = 0, prevCountDss = 0;
    engine::GameObject* noDataDisplay = nullptr;
    bool useDateLines = true;
    // The date lines this graph has drawn (each graph keeps its own, so drawing one graph never
    // takes another's apart).
    std::vector<engine::GameObject*> dateLines;
    int highest = 4000;
    // Where the scores come from (the shared history model unless a test gives another).
    ScoreHistory* history = nullptr;

    void GraphFromSessions(bool animate, int negativeIndex, bool questionaire, bool crt, bool tbt, bool tmt, bool dss);
    // One series from the stored results of `kind`.
    void AdvancedDataGraph(Games kind, int negativeIndex, RetrievalId retrievalID);
    void GenerateGraph(const std::vector<DateTime>& times, const std::vector<int>& questionnaire, const std::vector<int>& crt,
                       const std::vector<int>& tbt, const std::vector<int>& tmt, const std::vector<int>& dss, bool animate);
    void CleanUpGraphContainer();
    void ClearGraph();

    // The "Canvas" child of the container, which holds the series lines and date lines.
    engine::GameObject* canvas() const;

private:
    ScoreHistory& source() const;
    void showNoData(bool shown);
    void touch();
};

// A line graph area built in the world at (0, y) on `layer`: container, axis with score ticks,
// seven date labels, the no-data line and the camera that draws it.
struct LineGraphArea {
    engine::GameObject* root = nullptr;
    LineGraphController* controller = nullptr;
    engine::Camera* camera = nullptr;
};
LineGraphArea BuildLineGraphArea(engine::World& world, const QString& name, float y, int layer);

}  // namespace veska
