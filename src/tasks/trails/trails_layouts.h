#pragma once
// The Trails board layouts: two tables of 40 levels, each level the 18 node positions in node
// order (A, 1, B, 2, ... I, 9; node k sits at position k). `levelStorage` serves screens whose
// aspect ratio (width / height) is at most 1.59, `levelStorage16x9` every wider screen.
//
// Positions are world units of the Trails camera: orthographic, centred on the origin, +y up,
// showing `kViewHalfHeight` units above and below the centre and aspect times that to either side.
// The data is generated once by tool_trails_layouts and shipped as "trails/layouts.json".
#include <QByteArray>
#include <QString>
#include <QVector2D>
#include <array>
#include <optional>

namespace veska {

namespace trails {

inline constexpr int kLevelCount = 40;
inline constexpr int kNodeCount = 18;

// Camera view and board geometry the layouts are built for (the Trails scene uses the same).
inline constexpr float kViewHalfHeight = 5.0f;
inline constexpr float kDiscRadius = 0.5f;
// Free space between the edges of two discs: room for a fingertip between neighbours.
inline constexpr float kFingerGap = 1.0f;
// Space between a disc edge and the edge of the view.
inline constexpr float kScreenMargin = 0.5f;
// The start marker is a ring around the start node; other discs keep a finger's room from it.
inline constexpr float kStartMarkerRadius = 0.8f;
// Space a disc edge keeps from the straight line between two consecutive targets it is not part of.
inline constexpr float kSegmentClearance = kDiscRadius;
// Screens up to this aspect take the first table.
inline constexpr double kMaxStandardAspect = 1.59;
// The narrowest screen each table is laid out for: 4:3, and just above the 1.59 cut.
inline constexpr double kStandardDesignAspect = 4.0 / 3.0;
inline constexpr double kWideDesignAspect = kMaxStandardAspect;

}  // namespace trails

struct TMTLevel {
    std::array<QVector2D, trails::kNodeCount> positions{};
};

struct TMTLevels {
    std::array<TMTLevel, trails::kLevelCount> levels{};
};

class TrailsLayouts {
public:
    enum class Table { Standard = 0, Wide = 1 };

    // The table for a screen of this aspect ratio: up to 1.59 the first, above it (16:10 = 1.6,
    // 16:9) the second; 1.59 worked out in single precision still counts as 1.59. An aspect that
    // is not a positive number gets the first table, which fits every screen from 4:3 up.
    static Table TableForAspect(double aspect);
    // The narrowest aspect the table was laid out for.
    static double DesignAspect(Table table);
    // Half-height the Trails camera needs so that the whole design width of the chosen table is in
    // view: kViewHalfHeight, enlarged on screens narrower than the table's design aspect.
    static float ViewHalfHeightFor(double aspect);

    // The shipped layouts ("trails/layouts.json" among the resources); nothing, with the reason in
    // `error`, when the file is missing or malformed.
    static std::optional<TrailsLayouts> Load(QString* error = nullptr);
    static std::optional<TrailsLayouts> Parse(const QByteArray& json, QString* error = nullptr);

    const TMTLevels& table(Table t) const { return t == Table::Wide ? levelStorage16x9 : levelStorage; }
    const TMTLevels& ForAspect(double aspect) const { return table(TableForAspect(aspect)); }
    // Level `level` (0..39, the game version minus one) of the table for `aspect`; nothing when
    // the level is out of range.
    std::optional<TMTLevel> Positions(double aspect, int level) const;

    TMTLevels levelStorage;
    TMTLevels levelStorage16x9;
};

}  // namespace veska
