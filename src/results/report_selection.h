#pragma once
// What the next CSV export or e-mailed report covers: the window of the history or data tab on
// screen. The tabs write it on every draw (here, below the reports); the exports read it. Each
// menu scene holds its own, made on first use, so it lasts as long as the screens that set it.
#include <QString>

#include "engine/object.h"
#include "storage/game_types.h"

namespace engine {
class World;
}

namespace veska {

struct ReportSelection {
    // "SevenSession", "SingleSession" or "IndividualGameReport" as the tabs set it, "Kivra" for the
    // partner study; the start value "DetailedReport" selects the whole history.
    QString context = QStringLiteral("DetailedReport");
    // How many sessions or results before the newest one the window ends.
    int negativeIndex = 0;
    Games specificGame = Games::CRT;

    // The selection of `world`'s screens.
    static ReportSelection& Of(engine::World& world);
};

// The component in a scene that holds its report selection.
class ReportSelectionHolder : public engine::Behaviour {
public:
    ReportSelection selection;
};

}  // namespace veska
