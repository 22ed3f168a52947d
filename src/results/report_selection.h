#pragma once
// What the next CSV export or e-mailed report covers: the window of the history or data tab on
// screen. The tabs write it on every draw (here, below the reports); the exports read it.
// ReportGenerator (reports) exposes these same three values.
#include <QString>

#include "storage/game_types.h"

namespace veska {

struct ReportSelection {
    // "SevenSession", "SingleSession" or "IndividualGameReport" as the tabs set it, "Kivra" for the
    // partner study; the start value "DetailedReport" selects the whole history.
    static inline QString context = QStringLiteral("DetailedReport");
    // How many sessions or results before the newest one the window ends.
    static inline int negativeIndex = 0;
    static inline Games specificGame = Games::CRT;
};

}  // namespace veska
