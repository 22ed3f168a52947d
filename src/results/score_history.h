#pragma once
// What the graphs need of a user's stored history, kept in memory after the first read: per
// completed session its date and five scores, per task every stored result's date and score, in
// storage order. Refresh lists the folders again and reads only files it has not read before, so
// paging through hundreds of sessions never touches a record file twice.
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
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

    // Brings the model in step with the storage's folders (another user starts it afresh).
    void Refresh(const MasterStorage& storage);

    int SessionCount() const { return int(sessions_.size()); }
    // Sessions at positions start .. start+count−1, oldest first. Throws std::out_of_range
    // outside the stored range, as the storage listing does.
    std::vector<SessionScores> Sessions(int start, int count) const;

    int GameCount(Games kind, RetrievalId retrieval) const;
    // Results of one kind matching `retrieval`, oldest first, positions start .. start+count−1.
    std::vector<ScorePoint> GameScores(Games kind, int start, int count, RetrievalId retrieval) const;

    // Record files read since the model was created (for benchmarks and tests of the caching).
    int filesRead() const { return filesRead_; }
    // Listed result files that could not be read at the last refresh (they draw no point).
    const QStringList& Unreadable() const { return unreadable_; }
    void Clear();

private:
    struct Stored {
        QString path;
        bool adhoc = false;
        bool session = false;
        ScorePoint point;
    };
    struct Cached {
        qint64 writtenNs = 0;
        ScorePoint point;
        bool unreadable = false;
    };
    struct CachedSession {
        qint64 writtenNs = 0;
        bool unreadable = false;
        DateTime timeCompleted;
        std::optional<QString> id;
    };
    ScorePoint Read(Games kind, const QString& path, qint64 writtenNs);

    QString folder_;
    std::vector<SessionScores> sessions_;
    std::array<std::vector<Stored>, 5> games_;
    QHash<QString, Cached> cache_;
    QHash<QString, CachedSession> sessionCache_;
    int filesRead_ = 0;
    QStringList unreadable_;
};

}  // namespace veska
