#pragma once
// What the graphs need of a user's stored history: per completed session its date and five
// scores, per task every stored result's date and score, in storage order. It is made from the
// user's score index, so paging through thousands of sessions decodes no record file, and a
// record is only read when its file is new or changed.
#include <QString>
#include <array>
#include <unordered_map>
#include <cstdint>
#include <vector>

#include "storage/date_time.h"
#include "storage/game_types.h"
#include "storage/master_storage.h"

namespace veska {

// One result as a graph shows it. A score of −1 (an invalid Spotter game, or a result that could
// not be read) draws no point.
struct ScorePoint {
    DateTime timeCompleted;
    int score = -1;
};

struct SessionScores {
    DateTime timeCompleted;
    // Questionnaire, Spotter, Symbol Check, Code Breaker, Trails (−1 where the result is missing).
    int questionnaire = -1, crt = -1, nback = -1, dsst = -1, tmt = -1;
};

class ScoreHistory {
public:
    using RetrievalFilter = RetrievalId;
    // The model the history screens and the report pictures share.
    static ScoreHistory& Shared();

    // Brings the model in step with the storage's score index (another user starts it afresh).
    // With a budget (nanoseconds), the records still to be read are read only until it is
    // spent: false then means the model is not ready yet (call again, e.g. next frame). Ready
    // or not, the model holds the last complete history it had.
    bool Refresh(const MasterStorage& storage, std::int64_t budgetNs = -1);
    bool Ready() const { return ready_; }

    int SessionCount() const { return int(sessions_.size()); }
    // Sessions at positions start .. start+count−1, oldest first. Throws std::out_of_range
    // outside the stored range, as the storage listing does.
    std::vector<SessionScores> Sessions(int start, int count) const;

    int GameCount(Games kind, RetrievalId retrieval) const;
    // Results of one kind matching `retrieval`, oldest first, positions start .. start+count−1.
    std::vector<ScorePoint> GameScores(Games kind, int start, int count, RetrievalId retrieval) const;

    // Record files the app's storage has read for its index (for benchmarks and tests of the caching).
    int filesRead() const;
    void Clear();

private:
    struct Stored {
        ScorePoint point;
        bool adhoc = false;
        bool session = false;
    };
    void RebuildKind(const MasterStorage& storage, int kind);
    void RebuildSessions(const MasterStorage& storage);

    QString folder_;
    bool ready_ = false;
    // Per task and for the sessions: the index's generation the model was made from.
    std::array<std::uint64_t, 6> generations_{};
    std::array<bool, 6> built_{};
    std::vector<SessionScores> sessions_;
    std::array<std::vector<Stored>, 5> games_;
    // Per task, the score stored under each session number.
    std::array<std::unordered_map<qint64, int>, 5> bySession_;
};

}  // namespace veska
