#pragma once
// The partner study's view of a session: the five flat records the web backend receives, each
// with the task's summary metrics, the same metrics per quarter of its trials, the version
// numbers, the task's CSV text and the two environment ratings stored with the result.
#include <functional>
#include <stdexcept>

#include "storage/game_types.h"
#include "web/submission_records.h"

namespace veska {

class SessionStorage;

struct KivraCRTTrialsData {
    std::int32_t meanLatencyOfCorrectResponses = 0;
    std::int32_t numberOfTimeouts = 0;
    std::int32_t numberOfAnticipationErrors = 0;
    std::int32_t numberOfIncorrectResponses = 0;
    std::int32_t dominantInputType = 0;
};

struct KivraNBackTrialsData {
    std::int32_t numberOfCorrectResponses = 0;
    std::int32_t numberOfTimeouts = 0;
    std::int32_t numberOfIncorrectResponses = 0;
    std::int32_t dominantInputType = 0;
};

struct KivraDSSTTrialsData {
    std::int32_t longestTrialCompletionTime = 0;
    std::int32_t meanTrialCompletionTime = 0;
    std::int32_t numberOfIncorrectResponses = 0;
    std::int32_t dominantInputType = 0;
};

// A session without the result a record needs.
struct MissingResult : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class KivraData {
public:
    static constexpr std::int32_t kivraAppVersion = 1;
    static constexpr std::int32_t kivraSchemaVersion = 2;
    static constexpr std::int32_t kivraBuildNumber = 1;

    // Each throws MissingResult when the session does not hold the task's result.
    static DataSubmissionPDQ QData(const SessionStorage& session);
    static DataSubmissionCRT CRTData(const SessionStorage& session);
    static DataSubmissionTBT TBTData(const SessionStorage& session);
    static DataSubmissionDSS DSSData(const SessionStorage& session);
    static DataSubmissionTMT TMTData(const SessionStorage& session);

    // One quarter ('A' … 'D') of the task's stored trials.
    static KivraCRTTrialsData CRTTrialsData(const SessionStorage& session, char group);
    static KivraNBackTrialsData NBackTrialsData(const SessionStorage& session, char group);
    static KivraDSSTTrialsData DSSTTrialsData(const SessionStorage& session, char group);

    // The trials [begin, end) of quarter `group` of n trials.
    static std::pair<int, int> QuarterRange(int n, char group);
    // 0 when the keyboard trials outnumber all the others together, else 1 (the partner's
    // keyboard flag; an empty quarter gives 1).
    template <class Trials>
    static std::int32_t KeyboardFlag(const Trials& trials, int begin, int end);
    // A whole task's dominant input type as the partner counts it: Touch −1, Keyboard 0, Mouse 1.
    static std::int32_t DominantInputCode(int dominantInputType) { return dominantInputType - 1; }

    // Part n (1 questionnaire … 5 Trails) of the session; std::out_of_range for another n.
    static DataSubmission Part(const SessionStorage& session, int part);

    // The CSV text of one task of the session (the reports' task block of that result).
    static QString CsvText(const SessionStorage& session, Games game);
};

template <class Trials>
std::int32_t KivraData::KeyboardFlag(const Trials& trials, int begin, int end) {
    int keyboard = 0, other = 0;
    for (int i = begin; i < end; ++i) (trials[std::size_t(i)].inputType == InputTypes::Keyboard ? keyboard : other)++;
    return keyboard > other ? 0 : 1;
}

}  // namespace veska
