#pragma once
// The snapshot graph: the five scores of one session as five bars (questionnaire, Spotter, Symbol
// Check, Code Breaker, Trails) with their names riding on top and the session's date under them.
// Each bar's height is set through the offset of its mask in the bar material; the level of a
// bar runs from 0.3 (a score of 800 or less) to −0.3 (3200 or more).
#include <QString>
#include <QVector2D>
#include <array>
#include <functional>
#include <map>

#include "engine/object.h"
#include "storage/date_time.h"

namespace engine {
class Text;
class Camera;
class World;
}  // namespace engine

namespace veska {

class SessionStorage;
struct SessionScores;

// The bar material: one mask texture per bar, whose offset the code sets.
class GraphMaterial {
public:
    QVector2D GetTextureOffset(const QString& name) const;
    void SetTextureOffset(const QString& name, QVector2D offset);
    std::function<void()> changed;

private:
    std::map<QString, QVector2D> offsets_;
};

// Draws the bars from the material: a mask's horizontal offset picks the bar's column, its
// vertical offset the bar's top (a mask moved a whole texture or more away shows nothing).
class BarMaskShader : public engine::Behaviour {
public:
    GraphMaterial* material = nullptr;
    std::array<engine::GameObject*, 5> bars{};
    void Apply();
    // The material of a graph built in code lives with its shader.
    GraphMaterial ownMaterial;
};

// A no-data overlay that fades in on "In" and out on "Out".
class NoDataOverlay : public engine::Behaviour {
public:
    engine::Text* text = nullptr;
    void SetTrigger(const QString& trigger);
    bool shown() const { return target_ > 0; }
    void Awake() override;
    void Update() override;

private:
    float target_ = 0;
};

// A slider that steps between a minimum and a maximum.
struct SteppingSlider {
    float minValue = 0, maxValue = 1, value = 0;
    std::function<void(float)> onValueChanged;
    void set(float v);
};

class SnapshotGraphController : public engine::Behaviour {
public:
    static constexpr float textMax = 512;
    static inline const char* const kMasks[5] = {"_Mask", "_MaskTwo", "_MaskThree", "_MaskFour", "_MaskFive"};
    static constexpr float kColumns[5] = {0.4f, 0.2f, 0.0f, -0.2f, -0.4f};

    GraphMaterial* graphMaterial = nullptr;
    engine::Text *text1 = nullptr, *text2 = nullptr, *text3 = nullptr, *text4 = nullptr, *text5 = nullptr;
    engine::Text* dateText = nullptr;
    SteppingSlider slider;
    float pos1 = 0, pos2 = 0, pos3 = 0, pos4 = 0, pos5 = 0;
    float animSpeed = 0.1f;
    NoDataOverlay* noDataDisplay = nullptr;
    // The marked gap of each column, shown instead of a bar for an invalid game (level −1).
    std::array<engine::GameObject*, 5> gaps{};
    std::array<engine::Text*, 5> gapTexts{};
    // An invalid game's label rides just above its gap.
    static constexpr float kGapLevel = 0.2f;
    bool isBlank = false;
    bool doneSetup = false;

    // Questionnaire score and the four task scores of the session, animated, with its date.
    void ScoreGraphFromSession(const SessionStorage& session);
    void ScoreGraphFromSession(const SessionScores& session);
    void GenerateGraph(float input1, float input2, float input3, float input4, float input5, bool animate,
                       const DateTime& dateTime);
    void ResetPositions();
    void SnapToPosition();
    void SetupText();
    engine::Routine AnimateToPosition();
    void NextButtonPressed();
    void PrevButtonPressed();

    void Start() override;
    // Bar k's level and its label (0-based).
    float level(int k) const;
    engine::Text* label(int k) const;
    static float LevelFromScore(float score);
    static float LabelLevel(float level);
    void ShowGaps();

private:
    void stopAnimation();
    void touch();
    int routine_ = 0;
};

struct SnapshotGraphArea {
    engine::GameObject* root = nullptr;
    SnapshotGraphController* controller = nullptr;
    engine::Camera* camera = nullptr;
};
// A snapshot graph area built in the world at (0, y) on `layer`.
SnapshotGraphArea BuildSnapshotGraphArea(engine::World& world, const QString& name, float y, int layer);

}  // namespace veska
