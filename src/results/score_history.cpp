#include "results/score_history.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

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

void ScoreHistory::Clear() {
    folder_.clear();
    ready_ = false;
    generations_.fill(0);
    built_.fill(false);
    sessions_.clear();
    for (auto& g : games_) g.clear();
    for (auto& m : bySession_) m.clear();
}

int ScoreHistory::filesRead() const { return MasterStorage::Instance().RecordsSummarised(); }

bool ScoreHistory::Refresh(const MasterStorage& m, std::int64_t budgetNs) {
    if (m.baseFolder != folder_) Clear();
    folder_ = m.baseFolder;
    if (!m.HasUser()) {
        ready_ = true;
        return true;
    }
    const std::int64_t deadline = budgetNs >= 0 ? MasterStorage::NowNs() + budgetNs : -1;
    // The stored index is decoded a slice at a time first: a folder of a long history is more
    // than a frame's share.
    if (deadline >= 0 && !m.PrepareScoreIndex(deadline)) return ready_ = false;
    // At least one step per call, so a call always gets on.
    bool stepped = false;
    const auto spent = [&] { return stepped && deadline >= 0 && MasterStorage::NowNs() >= deadline; };
    // Each step (a folder brought in step, a task's list made) is done whole, and a step is
    // begun only while budget is left, so a long history is taken in over a few frames.
    bool complete = true, changed = false;
    for (int k = 0; k <= kKinds; ++k) {
        const QString folder = k < kKinds ? FolderOf(m, Games(k)) : m.baseSessions;
        if (spent()) return ready_ = false;
        const std::uint64_t before = m.IndexOf(folder).generation;
        const bool inStep = m.IndexResults(folder, deadline);
        if (m.IndexOf(folder).generation != before) stepped = true;
        if (!inStep) {
            complete = false;
            continue;
        }
        // A folder taken in is kept at once (written off the frame), so what the menu read
        // ahead is not read again at the next start when History was never opened.
        if (m.IndexOf(folder).generation != before) m.SaveScoreIndexLater();
        const std::uint64_t generation = m.IndexOf(folder).generation;
        if (built_[size_t(k)] && generation == generations_[size_t(k)]) continue;
        changed = true;
        if (k < kKinds) {
            if (spent()) return ready_ = false;
            stepped = true;
            RebuildKind(m, k);
            generations_[size_t(k)] = generation;
            built_[size_t(k)] = true;
        }
    }
    if (!complete || spent()) return ready_ = false;
    if (changed || !built_[kKinds]) {
        RebuildSessions(m);
        generations_[kKinds] = m.IndexOf(m.baseSessions).generation;
        built_[kKinds] = true;
    }
    m.SaveScoreIndexLater();
    return ready_ = true;
}

void ScoreHistory::RebuildKind(const MasterStorage& m, int k) {
    const QLatin1String sessionTag("_session_"), adhocTag("_adhoc"), suffix(".veska");
    const std::vector<GameSummary>& files = m.IndexOf(FolderOf(m, Games(k))).files;
    std::vector<Stored>& list = games_[size_t(k)];
    std::unordered_map<qint64, int>& bySession = bySession_[size_t(k)];
    list.clear();
    bySession.clear();
    list.reserve(files.size());
    bySession.reserve(files.size());
    for (const GameSummary& g : files) {
        Stored s;
        // A damaged file keeps its place in the list (the windows follow the stored order) but
        // draws no point.
        if (!g.unreadable) s.point = {DateTime(g.timeCompleted), g.score};
        s.session = g.name.contains(sessionTag);
        s.adhoc = g.name.contains(adhocTag);
        if (g.name.startsWith(sessionTag) && g.name.endsWith(suffix)) {
            const QStringView digits = QStringView(g.name).mid(sessionTag.size(), g.name.size() - sessionTag.size() - suffix.size());
            // Only the number as sessions are named ("7", never "007").
            bool ok = false;
            const qint64 n = digits.toLongLong(&ok);
            if (ok && digits.size() <= 9 && (digits.size() == 1 || digits.front() != u'0') && digits.front() != u'+' &&
                digits.front() != u'-')
                bySession.emplace(n, s.point.score);
        }
        list.push_back(s);
    }
}

void ScoreHistory::RebuildSessions(const MasterStorage& m) {
    // The header gives the date and the number the session's results are stored under.
    const std::vector<GameSummary>& files = m.IndexOf(m.baseSessions).files;
    sessions_.clear();
    sessions_.reserve(files.size());
    for (const GameSummary& g : files) {
        SessionScores s;
        if (!g.unreadable) s.timeCompleted = DateTime(g.timeCompleted);
        if (!g.unreadable && g.hasSessionId && IsNumber(g.sessionId) && (g.sessionId.size() == 1 || g.sessionId.front() != u'0')) {
            const qint64 n = g.sessionId.toLongLong();
            int* slotPtrs[kKinds] = {&s.crt, &s.nback, &s.dsst, &s.tmt, &s.questionnaire};
            for (int k = 0; k < kKinds; ++k)
                if (auto it = bySession_[size_t(k)].find(n); it != bySession_[size_t(k)].end()) *slotPtrs[k] = it->second;
        }
        sessions_.push_back(s);
    }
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
