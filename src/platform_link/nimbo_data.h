#pragma once
// Builds the platform records of one stored session from its five task results.
#include <QDateTime>

#include "platform_link/nimbo_schemas.h"
#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/session_storage.h"

namespace veska {

// The session lacks a task result, or a result lacks what its record needs (17 Trails segments,
// five questionnaire answers). Nothing is sent for such a result.
struct NimboDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct NimboData {
    static constexpr int NimboAppVersion = 1;

    // Each throws NimboDataError when the session's result is missing or too short.
    static NimboSchemas::PDQ_Data QuestionnaireData(const SessionStorage& session);
    static NimboSchemas::Spotter_Data CRTData(const SessionStorage& session);
    static NimboSchemas::SymbolCheck_Data NBackData(const SessionStorage& session);
    static NimboSchemas::CodeBreaker_Data DSSTData(const SessionStorage& session);
    static NimboSchemas::Trails_Data TMTData(const SessionStorage& session);

    // One quarter of a task's trials, `group` 'A' … 'D'.
    static NimboSchemas::SpotterQuarterSummary CRTQuarterSummery(const SessionStorage& session, char group);
    static NimboSchemas::SymbolCheckQuarterSummary NBackQuarterSummary(const SessionStorage& session, char group);
    static NimboSchemas::CodeBreakerQuarterSummary DSSTTrialsData(const SessionStorage& session, char group);

    static NimboSchemas::InputType ConvertInputType(int inputType);
    static NimboSchemas::PDQAnswer ConvertAnswer(int answerId);

    // The index range [start, end) of a group among `count` trials.
    static std::pair<int, int> QuarterRange(int count, char group);
    // Seconds since 1970-01-01 UTC of a stored local stamp, and of "now".
    static double UtcSeconds(const DateTime& localStamp);
    static double NowUtcSeconds();
};

}  // namespace veska
