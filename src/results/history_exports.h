#pragma once
// What the export buttons of the history and data screens do. The screens live below the report
// generator, so the layer that wires the menu scene hands each screen's controller these actions
// when it builds the scene; an action not set does nothing.
#include <functional>

namespace veska {

struct HistoryExports {
    std::function<void()> createAndSendCSV;
    // The full CSV export: everything stored, whatever the tab shows.
    std::function<void()> createAndSendFullCSV;
    std::function<void()> createAndSendReport;
    // The report's "not enough data" labels follow the language (the history screen asks).
    std::function<void()> updateStrings;
};

}  // namespace veska
