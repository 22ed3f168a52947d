#include "storage/game_summary.h"

#include "storage/crt_storage.h"
#include "storage/dsst_storage.h"
#include "storage/metric_math.h"
#include "storage/nback_storage.h"
#include "storage/questionaire_storage.h"
#include "storage/session_storage.h"
#include "storage/tmt_storage.h"

namespace veska {

// Stored fields as the file holds them; computed ones as the comparisons compute them.
void Summarise(const CRTStorage& r, GameSummary& s) {
    s.score = r.CalculatedScore();
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {r.StoredAverageLatencyForCorrecResponsesInMillisecs, r.StoredCorrectResponses, r.StoredBestStreak,
           r.StoredQuickestResponseInMillisecs};
}

void Summarise(const NBackStorage& r, GameSummary& s) {
    s.score = r.CalculatedScore();
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {r.CalculatedCorrectResponses(), r.StoredBestStreak, r.StoredQuickestCorrectAnswerInMillisecs,
           r.CalculatedAverageLatencyForCorrectResponsesInMilisecs()};
}

void Summarise(const DSSTStorage& r, GameSummary& s) {
    s.score = r.CalculatedScore();
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {r.StoredorrectResponses, r.StoredQuickestCorrectResponseTimeInMillisecs, r.StoredBestStreak,
           metrics::TruncToInt(r.StoredAverageCorrectResponseTimeInMillisecs)};
}

void Summarise(const TMTStorage& r, GameSummary& s) {
    s.score = r.CalculatedScore();
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {r.StoredBestTreak, r.CalculatedTimeCompleteGameInMillisecs(), r.StoredErrorCount, 0};
}

void Summarise(const QuestionaireStorage& r, GameSummary& s) {
    s.score = r.Score();
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {};
}

void Summarise(const SessionStorage& r, GameSummary& s) {
    s.score = 0;
    s.timeStarted = r.TimeStarted.Ticks();
    s.timeCompleted = r.TimeCompleted.Ticks();
    s.v = {};
    s.hasSessionId = r.SessionFileId.has_value();
    s.sessionId = r.SessionFileId.value_or(QString());
}

}  // namespace veska
