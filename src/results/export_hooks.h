#pragma once
// The export buttons of the history and data screens. The screens live below the report
// generator, so the reports set these when their scenes are registered; a button whose action is
// not set does nothing.
#include <functional>

namespace veska {

struct ExportHooks {
    static inline std::function<void()> createAndSendCSV;
    // The full CSV export: everything stored, whatever the tab shows.
    static inline std::function<void()> createAndSendFullCSV;
    static inline std::function<void()> createAndSendReport;
    // The report's "not enough data" labels follow the language (the history screen asks).
    static inline std::function<void()> updateStrings;
};

}  // namespace veska
