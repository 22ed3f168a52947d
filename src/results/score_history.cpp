/*
 * Keeps a user's results in memory as dates and scores, so that graphs can page through them
 * without opening record files. Refresh lists the folders and passes the result files through
 * Read, which opens a file only when its path or write time is new; it then links sessions to
 * their results by file name. The queries copy slices out of these lists and throw when a slice
 * runs past the end. They know nothing stored after the last Refresh, so Refresh has to come
 * first.
 */
#include "results/score_history.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"

namespace veska {

namespace {

constexpr int kKinds = 5;

// A kind outside the five still gives a valid place in games_: a value of 7 lands on the last
// list, 4.
int Index(Games kind) { return std::clamp(int(kind), 0, kKinds - 1); }

QString FolderOf(const MasterStorage& m, Games kind) {
    switch (kind) {
        case Games::CRT: return m.baseCRT;
        case Games::NBack: return m.baseNBack;
        case Games::DSST: return m.baseDSST;
        case Games::TMT: return m.baseTMT;
        case Games::Questionnaire: return m.baseQuestionaire;
    }
    return {};
}

template <class T> ScorePoint ScoreOf(const QString& path) {
    std::shared_ptr<T> r = AbstractStorage::Load<T>(path);
    // A load that returns null is not treated as an error: it gives a point with score −1 and is
    // not listed as unreadable.
    if (!r) return {};
    if constexpr (std::is_same_v<T, QuestionaireStorage>) return {r->TimeCompleted, r->Score()};
    else return {r->TimeCompleted, r->CalculatedScore()};
}

// Accepts one to nine ASCII digits. Refresh builds a file name from the id, so an empty string, a
// dot or a slash must not pass.
bool IsNumber(const QString& id) {
    return !id.isEmpty() && id.size() <= 9 && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The sum is made in 64 bits so that a large start and count cannot wrap round the test. Start 8
// with count 3 of 10 stored gives 11 and throws; start 10 with count 0 passes and yields an empty
// slice.
void CheckRange(int start, int count, int size) {
    if (start < 0 || count < 0 || qint64(start) + count > size)
        throw std::out_of_range("score history: positions " + std::to_string(start) + " to " +
                                std::to_string(qint64(start) + count - 1) + " asked, " + std::to_string(size) + " stored");
}

bool Matches(const ScoreHistory::RetrievalFilter& f, bool adhoc, bool session) {
    switch (f) {
        case RetrievalId::Session: return session;
        case RetrievalId::Adhoc: return adhoc;
        case RetrievalId::Both: return true;
    }
    return false;
}

}  // namespace

ScoreHistory& ScoreHistory::Shared() {
    static ScoreHistory h;
    return h;
}

// filesRead_ is left alone, since it counts over the whole life of the model.
void ScoreHistory::Clear() {
    folder_.clear();
    sessions_.clear();
    for (auto& g : games_) g.clear();
    cache_.clear();
    sessionCache_.clear();
    unreadable_.clear();
}

ScorePoint ScoreHistory::Read(Games kind, const QString& path, qint64 writtenNs) {
    // Path and write time must both match, so a file written again is read again. A hit on a
    // damaged file lists it anew, because Refresh empties unreadable_ first.
    if (auto it = cache_.constFind(path); it != cache_.constEnd() && it->writtenNs == writtenNs) {
        if (it->unreadable) unreadable_ << path;
        return it->point;
    }
    ScorePoint p;
    bool unreadable = false;
    ++filesRead_;
    try {
        switch (kind) {
            case Games::CRT: p = ScoreOf<CRTStorage>(path); break;
            case Games::NBack: p = ScoreOf<NBackStorage>(path); break;
            case Games::DSST: p = ScoreOf<DSSTStorage>(path); break;
            case Games::TMT: p = ScoreOf<TMTStorage>(path); break;
            case Games::Questionnaire: p = ScoreOf<QuestionaireStorage>(path); break;
        }
    } catch (const std::exception& e) {
        // A damaged file keeps its place in the list (the windows follow the stored order) but
        // draws no point.
        engine::Debug::LogWarning("Result " + path + " could not be read for the graphs: " + QString::fromUtf8(e.what()));
        p = {};
        unreadable = true;
        unreadable_ << path;
    }
    // Failures are cached too: a damaged file is not opened again until its write time changes.
    cache_.insert(path, {writtenNs, p, unreadable});
    return p;
}

void ScoreHistory::Refresh(const MasterStorage& m) {
    // Has to run before folder_ is set, because Clear empties folder_ as well.
    if (m.baseFolder != folder_) Clear();
    folder_ = m.baseFolder;
    unreadable_.clear();
    if (!m.HasUser()) return;

    // Every stored result of each kind, in storage order.
    QHash<QString, qint64> written;
    for (int k = 0; k < kKinds; ++k) {
        const Games kind = Games(k);
        std::vector<Stored> list;
        for (const MasterStorage::StoredFile& f : MasterStorage::ListResultFiles(FolderOf(m, kind))) {
            Stored s;
            s.path = f.path;
            s.session = f.name.contains(QStringLiteral("_session_"));
            s.adhoc = f.name.contains(QStringLiteral("_adhoc"));
            s.point = Read(kind, f.path, f.writtenNs);
            // The session pass below finds results here by path and hands Read the same write
            // time, so that the cache matches.
            written.insert(f.path, f.writtenNs);
            list.push_back(std::move(s));
        }
        games_[size_t(k)] = std::move(list);
    }

    // Sessions: the header gives the date and the number its results are stored under.
    std::vector<SessionScores> sessions;
    for (const MasterStorage::StoredFile& f : MasterStorage::ListResultFiles(m.baseSessions)) {
        SessionScores s;
        // Stays empty when the session has no file id or could not be read; the session then keeps
        // its place with all five scores at −1.
        std::optional<QString> id;
        if (auto it = sessionCache_.constFind(f.path); it != sessionCache_.constEnd() && it->writtenNs == f.writtenNs) {
            s.timeCompleted = it->timeCompleted;
            id = it->id;
            if (it->unreadable) unreadable_ << f.path;
        } else {
            bool unreadable = false;
            ++filesRead_;
            try {
                if (auto session = AbstractStorage::Load<SessionStorage>(f.path)) {
                    s.timeCompleted = session->TimeCompleted;
                    id = session->SessionFileId;
                }
            } catch (const std::exception& e) {
                engine::Debug::LogWarning("Session " + f.path + " could not be read for the graphs: " + QString::fromUtf8(e.what()));
                unreadable = true;
                unreadable_ << f.path;
            }
            sessionCache_.insert(f.path, {f.writtenNs, unreadable, s.timeCompleted, id});
        }
        if (id && IsNumber(*id)) {
            const QString name = "/_session_" + *id + ".veska";
            // The order must follow the values of Games from 0 up, because FolderOf is given the
            // same k.
            int* slotPtrs[kKinds] = {&s.crt, &s.nback, &s.dsst, &s.tmt, &s.questionnaire};
            for (int k = 0; k < kKinds; ++k) {
                const QString path = FolderOf(m, Games(k)) + name;
                // Only a path listed above counts, so a result that is gone leaves −1. Read has
                // already cached the others in the first pass.
                if (auto w = written.constFind(path); w != written.constEnd()) *slotPtrs[k] = Read(Games(k), path, *w).score;
            }
        }
        sessions.push_back(s);
    }
    sessions_ = std::move(sessions);
}

std::vector<SessionScores> ScoreHistory::Sessions(int start, int count) const {
    CheckRange(start, count, SessionCount());
    return {sessions_.begin() + start, sessions_.begin() + start + count};
}

int ScoreHistory::GameCount(Games kind, RetrievalId retrieval) const {
    const auto& list = games_[size_t(Index(kind))];
    return int(std::count_if(list.begin(), list.end(), [&](const Stored& s) { return Matches(retrieval, s.adhoc, s.session); }));
}

// Positions count matching results only: of a session, an ad hoc and another session result, the
// Session filter sees two, at 0 and 1. GameCount applies the same test, so its result is the limit
// for start + count.
std::vector<ScorePoint> ScoreHistory::GameScores(Games kind, int start, int count, RetrievalId retrieval) const {
    std::vector<ScorePoint> matching;
    for (const Stored& s : games_[size_t(Index(kind))])
        if (Matches(retrieval, s.adhoc, s.session)) matching.push_back(s.point);
    CheckRange(start, count, int(matching.size()));
    return {matching.begin() + start, matching.begin() + start + count};
}

}  // namespace veska
