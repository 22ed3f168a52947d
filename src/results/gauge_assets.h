#pragma once
// The results screen's gauges: six kinds for each of the four tasks, loaded by their resource
// path ("Gamification/" + task prefix + "_Higher_Best" ...). Every gauge is a root with a canvas
// group, an image "Clock" (a radially fillable dial in the higher-is-better kinds) and the named
// children its idle animation moves:
//   Higher_Best    "Spinner0", "Spinner1"            (turning sunbursts)
//   Higher_Better  "Arrow0", "Arrow1"                (bobbing up arrows)
//   Higher_Neutral -
//   Lower_Best     "Spinning" / "Highlight0".."Highlight3"  (pulsing sparkles)
//   Lower_Better   "Arrow0".."Arrow3"  (0, 1 move sideways, 2, 3 up and down)
//   Lower_Neutral  "Arrow0".."Arrow3"  (0, 1 move up and down, 2, 3 sideways)
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace engine {
class GameObject;
}

namespace veska {

// The kind of a gauge.
enum class AnimType : std::int32_t {
    HigherBest = 0,
    HigherBetter = 1,
    HigherNeutral = 2,
    LowerBest = 3,
    LowerBetter = 4,
    LowerNeutral = 5,
};

inline bool IsHigherKind(AnimType t) {
    return t == AnimType::HigherBest || t == AnimType::HigherBetter || t == AnimType::HigherNeutral;
}

struct GaugeAssets {
    // Reference pixels of a gauge's root.
    static constexpr float kSize = 360;

    // "Gamification/CRT_Lower_Best" for ("CRT", LowerBest).
    static QString Path(const QString& game, AnimType kind);
    // All twenty-four paths.
    static QStringList Paths();
    static bool Exists(const QString& path);
    // Builds the gauge of `path` as a child of `parent` (inactive parents stay as they are); null,
    // with a log line, for a path that names no gauge.
    static engine::GameObject* Instantiate(const QString& path, engine::GameObject* parent);

    // The task accent of a prefix ("CRT" amber, "TBT" teal, "DSS" violet, "TMT" green).
    static QColor Accent(const QString& game);
    static inline const QColor gold{0xff, 0xd1, 0x66};
};

}  // namespace veska
