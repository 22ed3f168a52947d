#include "results/report_selection.h"

#include "engine/world.h"

namespace veska {

ReportSelection& ReportSelection::Of(engine::World& world) {
    if (auto* holder = world.FindObjectOfType<ReportSelectionHolder>(true)) return holder->selection;
    return world.Create(QStringLiteral("ReportSelection"))->AddComponent<ReportSelectionHolder>()->selection;
}

}  // namespace veska
