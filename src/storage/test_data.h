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
        // Complete games instead (the trial counts above are then unused): Spotter and Symbol
        // Check 40 trials, Code Breaker as many digits as fit its 120 s, Trails 17 segments, and
        // a person of their own in each session (speed and care), so scores spread like real ones.
        bool complete = false;
    };
    // How one person plays in one session: latencies scale with `speed` (1 typical, above 1
    // slower), error chances with `care` (1 typical, above 1 more errors).
    struct Person {
        double speed = 1;
        double care = 1;
        double codeBreakerDigitMs = 1300;  // a typical digit's time
        double errorCostMs = 0;            // time a Code Breaker error costs besides
    };
    static Person RandomPerson();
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

    // Complete games as a person plays them.
    static std::shared_ptr<CRTStorage> CompleteCRT(const Person& p);
    static std::shared_ptr<NBackStorage> CompleteNBack(const Person& p);
    static std::shared_ptr<DSSTStorage> CompleteDSST(const Person& p);
    static std::shared_ptr<TMTStorage> CompleteTMT(const Person& p);
    static constexpr int kSpotterTrials = 40, kSymbolCheckTrials = 40, kTrailsSegments = 17;
    static constexpr double kCodeBreakerMilliseconds = 120000;
};

}  // namespace veska
