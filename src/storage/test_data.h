#pragma once
// Development aid: bulk, random but plausible results for one user, stored through the same
// calls a real session uses (CreateNewSession, SaveCompletedSession, SaveAdHocGame).
#include <QString>
#include <cstdint>
#include <memory>

#include "storage/master_storage.h"

namespace veska {

class DataStorageScript {
public:
    struct Options {
        int sessions = 500;
        int freePlayPerSession = 5;
        int minTrials = 10;
        int maxTrials = 14;
    };
    struct Totals {
        int totalSessions = 0;
        int crtGamesBoth = 0;
    };

    // Uses engine::Random (seed it for repeatable data). Logs "totalSessions: " and
    // "CRTGAMESCOUNT_both: " with the counts when done.
    static Totals Generate(MasterStorage& storage, const Options& options);

    // Single random records, each with a trial count in [minTrials, maxTrials].
    static std::shared_ptr<CRTStorage> RandomCRT(int minTrials, int maxTrials);
    static std::shared_ptr<NBackStorage> RandomNBack(int minTrials, int maxTrials);
    static std::shared_ptr<DSSTStorage> RandomDSST(int minTrials, int maxTrials);
    static std::shared_ptr<TMTStorage> RandomTMT(int minTrials, int maxTrials);
    static std::shared_ptr<QuestionaireStorage> RandomQuestionaire();
};

}  // namespace veska
