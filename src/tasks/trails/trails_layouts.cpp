/*
 * Reads the two board tables from JSON, checks their shape strictly, and picks a table and camera
 * height for a screen's aspect ratio. Load fetches the bytes and passes them to Parse, which runs
 * readTable once per table and gives up on the first problem. A caller thus gets either both
 * complete tables or nothing. Table lookup and camera height both go through TableForAspect, so
 * the view always belongs to the table in use.
 */
#include "tasks/trails/trails_layouts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

#include "engine/core/resources.h"

namespace veska {

namespace {

const QString kResource = QStringLiteral("trails/layouts.json");

// Returns false so that a check can report and leave in one statement. The error pointer may be
// null, in which case the reason is dropped.
bool fail(QString* error, const QString& why) {
    if (error) *error = kResource + ": " + why;
    return false;
}

// Fills `out` as it goes, so a failure halfway leaves earlier levels written; Parse then discards
// the whole object. Levels and positions are counted from 1 in the messages.
bool readTable(const QJsonObject& root, const QString& key, TMTLevels& out, QString* error) {
    const QJsonValue v = root.value(key);
    if (!v.isArray()) return fail(error, QStringLiteral("\"%1\" is missing or not a list").arg(key));
    const QJsonArray levels = v.toArray();
    if (levels.size() != trails::kLevelCount)
        return fail(error, QStringLiteral("\"%1\" has %2 levels, expected %3")
                               .arg(key).arg(levels.size()).arg(trails::kLevelCount));
    for (int l = 0; l < trails::kLevelCount; ++l) {
        const QJsonArray nodes = levels[l].toArray();
        if (!levels[l].isArray() || nodes.size() != trails::kNodeCount)
            return fail(error, QStringLiteral("\"%1\" level %2 does not hold %3 positions")
                                   .arg(key).arg(l + 1).arg(trails::kNodeCount));
        for (int k = 0; k < trails::kNodeCount; ++k) {
            const QJsonArray xy = nodes[k].toArray();
            if (!nodes[k].isArray() || xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble())
                return fail(error, QStringLiteral("\"%1\" level %2 position %3 is not an [x, y] pair")
                                       .arg(key).arg(l + 1).arg(k + 1));
            const double x = xy[0].toDouble(), y = xy[1].toDouble();
            if (!std::isfinite(x) || !std::isfinite(y))
                return fail(error, QStringLiteral("\"%1\" level %2 position %3 is not finite")
                                       .arg(key).arg(l + 1).arg(k + 1));
            out.levels[l].positions[k] = QVector2D(float(x), float(y));
        }
    }
    return true;
}

}  // namespace

TrailsLayouts::Table TrailsLayouts::TableForAspect(double aspect) {
    // Written as a negated comparison so that NaN is caught too, since NaN > 0 is false. Infinity
    // needs the second test.
    if (!(aspect > 0.0) || !std::isfinite(aspect)) return Table::Standard;
    // Screen aspects are often worked out in single precision, where 1.59 comes out a hair above
    // 1.59; such a screen still gets the first table (which fits every screen from 4:3 up).
    constexpr double kFloatSlack = 1e-6;
    return aspect <= trails::kMaxStandardAspect + kFloatSlack ? Table::Standard : Table::Wide;
}

double TrailsLayouts::DesignAspect(Table table) {
    return table == Table::Wide ? trails::kWideDesignAspect : trails::kStandardDesignAspect;
}

float TrailsLayouts::ViewHalfHeightFor(double aspect) {
    const Table t = TableForAspect(aspect);
    if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = DesignAspect(t);
    // Visible width is height times aspect, so keeping the design width means scaling the height
    // by design aspect over real aspect. At 1.2 this gives 5 * 1.3333 / 1.2, about 5.56. At 16:9
    // it gives about 4.47, and the maximum below keeps 5.
    const double needed = trails::kViewHalfHeight * DesignAspect(t) / aspect;
    return float(std::max<double>(trails::kViewHalfHeight, needed));
}

std::optional<TrailsLayouts> TrailsLayouts::Load(QString* error) {
    const auto bytes = engine::Resources::LoadBytes(kResource);
    if (!bytes) {
        fail(error, QStringLiteral("cannot be read"));
        return std::nullopt;
    }
    return Parse(*bytes, error);
}

std::optional<TrailsLayouts> TrailsLayouts::Parse(const QByteArray& json, QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        fail(error, QStringLiteral("not valid JSON (%1 at offset %2)").arg(pe.errorString()).arg(pe.offset));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    TrailsLayouts out;
    const QJsonObject root = doc.object();
    if (!readTable(root, QStringLiteral("levelStorage"), out.levelStorage, error) ||
        !readTable(root, QStringLiteral("levelStorage16x9"), out.levelStorage16x9, error))
        return std::nullopt;
    // Reached only when both tables were read in full.
    return out;
}

std::optional<TMTLevel> TrailsLayouts::Positions(double aspect, int level) const {
    // The bounds check comes before the array access because std::array's operator[] does no
    // checking of its own.
    if (level < 0 || level >= trails::kLevelCount) return std::nullopt;
    return ForAspect(aspect).levels[level];
}

}  // namespace veska
