#include "results/gamification.h"

#include <climits>
#include <cmath>
#include <exception>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/arabic_fixer.h"
#include "app/localisation/language_fonts.h"
#include "app/localisation/strings.h"
#include "engine/core/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "results/history_screens.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"
#include "storage/task_identity.h"

namespace veska {

using engine::Time;
using S = Strings::S;

namespace {

// An interface text, laid out right to left when it is Arabic (a text that fell back to English
// in the Arabic interface stays left to right).
void setLocalised(engine::Text* text, const QString& value) {
    // A text the scene did not assign is skipped. The direction is judged from the value as passed
    // in, before ForDisplay has worked on it.
    if (!text) return;
    text->setRightToLeft(ArabicFixer::ContainsArabic(value));
    text->setText(ArabicFixer::ForDisplay(value));
}

// Code Breaker (and Symbol Check) store 2147483647 when no answer had a positive time: that is
// "no time", shown and compared as 0.
int timeOrZero(int ms) { return ms == INT_MAX ? 0 : ms; }

template <class T>
std::shared_ptr<T> newestAdhoc(const MasterStorage& storage) {
    // The count gives the position of the last game: with 7 stored free-play games, one game is
    // read from position 6. The result is null when there is no such game or the read comes back
    // empty, and ShowRecord accepts that null.
    const int n = storage.GetGameDataCount<T>(RetrievalId::Adhoc);
    if (n < 1) return nullptr;
    auto games = storage.GetGameData<T>(n - 1, 1, RetrievalId::Adhoc);
    return games.empty() ? nullptr : games.front();
}

// Best value over every stored game of the task. Used for a session game, which is not stored
// yet: leaving out the newest stored game (as the free-play comparison must, since there the
// newest is the game just played) would forget a real earlier result.
template <class T>
int lowestOfAll(const MasterStorage& storage, int slot) {
    // With nothing stored this stays at INT_MAX, a limit that any real time is under. compare()
    // therefore copies it into previousBest only when there is an earlier game, so the huge number
    // is not passed on as a result.
    int best = INT_MAX;
    for (const GameSummary& g : storage.GetAllGameSummaries<T>())
        if (const int v = g.v[size_t(slot)]; v < best) best = v;
    return best;
}

// The counterpart for gauges where more is better. It starts at 0, so an empty history gives 0 and
// a negative stored value cannot become the best.
template <class T>
int highestOfAll(const MasterStorage& storage, int slot) {
    int best = 0;
    for (const GameSummary& g : storage.GetAllGameSummaries<T>())
        if (const int v = g.v[size_t(slot)]; v > best) best = v;
    return best;
}

// Drops the fraction for the rules whose stored value or best is not a whole number, so that the
// classifiers compare integers with integers.
int trunc(float v) { return metrics::TruncToInt(double(v)); }

// ---- what each task compares ----

// One gauge of a task: the value of the game just played, how a stored game gives the same value
// (for a best over every stored game), the best before the newest stored game, the average and
// the value the game just played adds to it, and how the three classify.
template <class R> struct GaugeRule {
    int (*current)(const R&);
    bool lowerIsBetter;
    int summarySlot;  // the same value in a stored game's summary (for a best over every stored game)
    int (*previousBest)(const MasterStorage&);
    double (*average)(const MasterStorage&, std::optional<int>);
    int (*averageExtra)(const R&);
    Standing (*classify)(int current, int best, int average);
    GaugeMetric metric;
};

// The position in the array is the position on the screen: 0 is the left gauge, 1 the centre and 2
// the right. It is also the index into HistoryComparison's values and metricsToShow.
template <class R> using TaskRules = std::array<GaugeRule<R>, 3>;

const TaskRules<CRTStorage> kSpotterRules{{
    {[](const CRTStorage& r) { return r.StoredQuickestResponseInMillisecs; }, true,
     GameSummary::CRTAverageCorrectLatency,
     [](const MasterStorage& s) { return CRTStorage::QuickestCorrectResponseTime(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return CRTStorage::AverageQuickestCorrectResponseTimeInMillisecs(s, e);
     },
     [](const CRTStorage& r) { return r.StoredQuickestResponseInMillisecs; }, &Gamification::ClassifyResponseTime,
     GaugeMetric::ResponseTime},
    {[](const CRTStorage& r) { return r.StoredCorrectResponses; }, false,
     GameSummary::CRTCorrectResponses,
     [](const MasterStorage& s) { return CRTStorage::HighestNumberOfCorrectAnswers(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return CRTStorage::AverageCorrectAnswers(s, e); },
     [](const CRTStorage& r) { return r.StoredCorrectResponses; }, &Gamification::ClassifyCorrectAnswers,
     GaugeMetric::CorrectAnswers},
    {[](const CRTStorage& r) { return r.StoredBestStreak; }, false,
     GameSummary::CRTBestStreak,
     [](const MasterStorage& s) { return CRTStorage::BestStreak(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return CRTStorage::AverageBestStreak(s, e); },
     [](const CRTStorage& r) { return r.StoredBestStreak; }, &Gamification::ClassifySpotterStreak, GaugeMetric::Streak},
}};

// A game without a correct answer has no quickest time: 0, never a "best" of 2147483647 ms.
const TaskRules<NBackStorage> kSymbolCheckRules{{
    {[](const NBackStorage& r) { return timeOrZero(r.StoredQuickestCorrectAnswerInMillisecs); }, true,
     GameSummary::NBackQuickestCorrect,
     [](const MasterStorage& s) { return NBackStorage::QuickestCorrectResponseTime(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return NBackStorage::AverageCorrectResponseTime(s, e);
     },
     [](const NBackStorage& r) { return r.StoredAverageLatencyForCorrectResponsesInMilisecs; },
     &Gamification::ClassifyResponseTime, GaugeMetric::ResponseTime},
    {[](const NBackStorage& r) { return r.StoredCorrectResponses; }, false,
     GameSummary::NBackCorrectResponses,
     [](const MasterStorage& s) { return NBackStorage::MostCorrectAnswers(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return NBackStorage::AverageCorrectAnswers(s, e); },
     [](const NBackStorage& r) { return r.StoredCorrectResponses; }, &Gamification::ClassifyCorrectAnswers,
     GaugeMetric::CorrectAnswers},
    {[](const NBackStorage& r) { return r.StoredBestStreak; }, false,
     GameSummary::NBackBestStreak,
     [](const MasterStorage& s) { return NBackStorage::BestStreak(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return NBackStorage::AverageBestStreak(s, e); },
     [](const NBackStorage& r) { return r.StoredBestStreak; }, &Gamification::ClassifyStreak, GaugeMetric::Streak},
}};

const TaskRules<DSSTStorage> kCodeBreakerRules{{
    {[](const DSSTStorage& r) { return timeOrZero(r.StoredQuickestCorrectResponseTimeInMillisecs); }, true,
     GameSummary::DSSTQuickestCorrect,
     [](const MasterStorage& s) { return DSSTStorage::QuickestCorrectResponseTime(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return DSSTStorage::AverageCorrectResponseTime(s, e);
     },
     [](const DSSTStorage& r) { return trunc(r.StoredAverageCorrectResponseTimeInMillisecs); },
     &Gamification::ClassifyResponseTime, GaugeMetric::ResponseTime},
    {[](const DSSTStorage& r) { return r.StoredorrectResponses; }, false,
     GameSummary::DSSTCorrectResponses,
     [](const MasterStorage& s) { return DSSTStorage::MostCorrectAnswers(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return DSSTStorage::AverageCorrectAnswers(s, e); },
     [](const DSSTStorage& r) { return r.StoredorrectResponses; }, &Gamification::ClassifyCorrectAnswers,
     GaugeMetric::CorrectAnswers},
    {[](const DSSTStorage& r) { return r.StoredBestStreak; }, false,
     GameSummary::DSSTBestStreak,
     [](const MasterStorage& s) { return trunc(DSSTStorage::BestStreak(s)); },
     [](const MasterStorage& s, std::optional<int> e) -> double { return DSSTStorage::AverageBestStreak(s, e); },
     [](const DSSTStorage& r) { return r.StoredBestStreak; }, &Gamification::ClassifyStreak, GaugeMetric::Streak},
}};

const TaskRules<TMTStorage> kTrailsRules{{
    {[](const TMTStorage& r) { return r.StoredTrailsCompletionTimeInMillisecs; }, true,
     GameSummary::TMTCompletionTime,
     [](const MasterStorage& s) { return TMTStorage::ShortestTimeToCompleteForAllGamesInMillisecs(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(s, e);
     },
     [](const TMTStorage& r) { return r.StoredTrailsCompletionTimeInMillisecs; }, &Gamification::ClassifyCompletionTime,
     GaugeMetric::TimeToComplete},
    {[](const TMTStorage& r) { return r.StoredErrorCount; }, true,
     GameSummary::TMTErrors,
     [](const MasterStorage& s) { return TMTStorage::LeastAmountOfErrorsForAllGames(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return TMTStorage::AverageErrorCountPerGameForAllGames(s, e);
     },
     [](const TMTStorage& r) { return r.StoredErrorCount; }, &Gamification::ClassifyErrors, GaugeMetric::Errors},
    {[](const TMTStorage& r) { return r.StoredBestTreak; }, false,
     GameSummary::TMTBestStreak,
     [](const MasterStorage& s) { return TMTStorage::BestStreakForAllGames(s); },
     [](const MasterStorage& s, std::optional<int> e) -> double {
         return TMTStorage::AverageBestStreakForAllGames(s, e);
     },
     [](const TMTStorage& r) { return r.StoredBestTreak; }, &Gamification::ClassifyStreak, GaugeMetric::Streak},
}};

// The record on its own: its score and values, every gauge neutral.
template <class R>
HistoryComparison ownValues(Games game, const R& r, const TaskRules<R>& rules) {
    HistoryComparison out;
    out.game = game;
    out.totalScore = r.CalculatedScore();
    for (std::size_t k = 0; k < rules.size(); ++k) {
        out.values[k].current = rules[k].current(r);
        out.gauges[k] = {rules[k].metric, Standing::Current};
    }
    return out;
}

template <class R>
HistoryComparison compare(Games game, const R& r, const TaskRules<R>& rules, const MasterStorage& s, bool unstored,
                          bool freePlay) {
    HistoryComparison out = ownValues(game, r, rules);
    // A stored game is the newest in the history; the games before it are the earlier ones.
    const int stored = int(s.GetAllGameSummaries<R>().size());
    const bool anyEarlier = (unstored ? stored : stored - 1) > 0;
    const int games = s.GetGameDataCount<R>(RetrievalId::Adhoc) + (unstored && freePlay ? 1 : 0);
    // An invalid game (Spotter's score of -1) is no result to measure against the history.
    const bool classify = games >= Gamification::kGamesForComparison && out.totalScore >= 0;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const GaugeRule<R>& rule = rules[k];
        Comparison& c = out.values[k];
        const int best = unstored ? (rule.lowerIsBetter ? lowestOfAll<R>(s, rule.summarySlot)
                                                        : highestOfAll<R>(s, rule.summarySlot))
                                  : rule.previousBest(s);
        const int average = metrics::TruncToInt(
            rule.average(s, unstored ? std::optional<int>(rule.averageExtra(r)) : std::nullopt));
        if (anyEarlier) {
            c.previousBest = best;
            c.average = average;
        }
        if (classify) out.gauges[k].standing = rule.classify(c.current, best, average);
    }
    return out;
}

// The strings are the names under which Awake registers the three sounds, because SetupScreen
// passes them to Invoke. Renaming one means changing both places. Both neutral kinds fall through
// to the average sound.
QString soundMethodFor(AnimType kind) {
    switch (kind) {
        case AnimType::HigherBest:
        case AnimType::LowerBest: return "PlayBest";
        case AnimType::HigherBetter:
        case AnimType::LowerBetter: return "PlayBetter";
        default: return "PlayAverage";
    }
}

}  // namespace

// ---- life cycle ------------------------------------------------------------------------------

void Gamification::Awake() {
    const QString name = gameObject()->name();
    const bool phone = UsePhoneVisuals();
    if ((phone && name == "CanvasSTD") || (!phone && name == "CanvasPhone")) {
        // Not this device's layout: gone before its first frame, so it never plays or counts.
        discarded_ = true;
        gameObject()->SetActive(false);
        engine::Destroy(gameObject());
        return;
    }
    // SetupScreen schedules these by name, so they must be registered before Start runs.
    RegisterMethod("PlayBest", [this] { PlayBest(); });
    RegisterMethod("PlayBetter", [this] { PlayBetter(); });
    RegisterMethod("PlayAverage", [this] { PlayAverage(); });
    audio_ = gameObject()->GetComponent<engine::AudioSource>();
    if (!audio_) audio_ = gameObject()->AddComponent<engine::AudioSource>();
}

void Gamification::SetUp() {
    setLocalised(okBtnText, AppManager::GetString(S::OK));
    setLocalised(replayBtnText, AppManager::GetString(S::Replay));
    for (int i = 0; i < 3; ++i) {
        animSprites.emplace_back();
        defaultAnimValues.emplace_back();
        statisticMax.push_back(0);
        clockMax.push_back(0);
        showFloats.push_back(false);
    }
    DetermineMetricsToShow();
    TellOfUnreadableResults();
    SetupScreen();
}

// ---- choosing the record ---------------------------------------------------------------------

bool Gamification::HistoryInStep() {
    AppManager* app = AppManager::Instance();
    MasterStorage& storage = MasterStorage::Instance();
    if (!app || !storage.HasUser()) return true;
    std::optional<Games> game;
    if (app->freePlay) game = app->lastFreeplayGame;
    else if (const SessionStorage* session = storage.ActiveSession()) game = session->stage;
    if (!game) return true;
    // Waited for by the clock on the wall: a worker listing the folder gets on in real time,
    // whatever pace the frames are run at.
    const std::int64_t now = MasterStorage::NowNs();
    if (historyWaitSince_ < 0) historyWaitSince_ = now;
    if (now - historyWaitSince_ >= mostHistoryWaitNs) return true;
    // A restored or copied home, or results added by another device: the folder is listed on a
    // worker and what changed is read a share at a time, so the comparison finds it in step and
    // reads nothing of the folder itself.
    const QString folder = storage.TaskFolder(*game);
    const std::int64_t deadline = now + kHistoryShareNs;
    try {
        if (!storage.PrepareScoreIndex(deadline)) return false;
        const std::uint64_t before = storage.IndexOf(folder).generation;
        const bool inStep = storage.IndexResults(folder, deadline);
        historyChanged_ = historyChanged_ || storage.IndexOf(folder).generation != before;
        if (!inStep) return false;
        // Kept (written off the frame), so the next results screen finds it in step.
        if (historyChanged_) storage.SaveScoreIndexLater();
    } catch (const std::exception& e) {
        // Read in one go by the comparison, which says what went wrong.
        engine::Debug::LogWarning(QString("Results screen: the history could not be read ahead: ") + e.what());
    }
    return true;
}

void Gamification::DetermineMetricsToShow() {
    // Leaves game_ unset when there is no app manager, no session or no timed task, and
    // SetupScreen takes that as having no result to show.
    AppManager* app = AppManager::Instance();
    if (!app) return;
    // The game just played, held on to as soon as it is known: when the history cannot be read,
    // its own values are still shown.
    std::shared_ptr<AbstractStorage> played;
    // The try covers opening the storage as well as reading it. An exception that left Start would
    // keep SetupScreen from running, and the buttons would not be laid out.
    try {
        if (app->freePlay) {
            // The app manager's own record (the one stored, or the one that could not be stored),
            // else the newest stored free-play game. A game that could not be stored is compared
            // like a session game: with every stored game, its own value taken into the averages.
            const auto freePlayGame = [&]<class T>(T*) {
                // The cast gives null when the kept record belongs to another task than the one
                // last selected, so a leftover record is not shown under the wrong title.
                if (auto r = std::dynamic_pointer_cast<T>(app->lastFreePlayRecord)) {
                    // Copies the results into the stored fields, which are the ones the gauge
                    // rules read. It has to come before ShowRecord.
                    r->SetGamificationScores();
                    played = r;
                }
                MasterStorage& storage = MasterStorage::Instance();
                // The six comparisons read the history once.
                const MasterStorage::HistoryScope once(storage);
                if (!played) played = newestAdhoc<T>(storage);
                ShowRecord(played, !app->lastFreePlaySaved, true);
            };
            // The null pointers only carry a type into the lambda, which gives its parameter no
            // name and so cannot follow it. A new task needs a case here and in the session switch
            // below.
            switch (app->lastFreeplayGame) {
                case Games::CRT: freePlayGame(static_cast<CRTStorage*>(nullptr)); break;
                case Games::NBack: freePlayGame(static_cast<NBackStorage*>(nullptr)); break;
                case Games::DSST: freePlayGame(static_cast<DSSTStorage*>(nullptr)); break;
                case Games::TMT: freePlayGame(static_cast<TMTStorage*>(nullptr)); break;
                default: break;
            }
            return;
        }
        MasterStorage& storage = MasterStorage::Instance();
        SessionStorage* session = storage.ActiveSession();
        // Without a session the members stay as they are, and SetupScreen hides the score and the
        // celebration.
        if (!session) return;
        // A session game is not stored yet; its results are copied into its stored fields first.
        const auto sessionGame = [&](auto record) {
            // The accessor may have no record for the current stage; then there is nothing to
            // compare and the screen stays without a game.
            if (!record) return;
            played = record;
            record->SetGamificationScores();
            const MasterStorage::HistoryScope once(storage);
            // Compared as unstored but not as free play: the history is read in full and the
            // game's own value joins the averages, yet it does not help reach the number of games
            // needed for praise.
            ShowRecord(record, true, false);
        };
        switch (session->stage) {
            case Games::CRT: sessionGame(session->CRT()); break;
            case Games::NBack: sessionGame(session->NBack()); break;
            case Games::DSST: sessionGame(session->DSST()); break;
            case Games::TMT: sessionGame(session->TMT()); break;
            default: break;
        }
    } catch (const std::exception& e) {
        // The history could not be read: the game's own values, with nothing claiming a best or
        // an average; the continue button still carries the session on.
        engine::Debug::LogError(QString("Results screen: could not read the stored results: ") + e.what());
        // When the failure came before a record was found, played is still null; ShowOwnValues
        // then clears the screen's state and stops.
        ShowOwnValues(played);
    }
}

// record_ shares ownership of the record, so it stays alive with the screen. A record that is not
// one of the four timed tasks gives no comparison and leaves the gauges untouched.
void Gamification::ShowRecord(const std::shared_ptr<AbstractStorage>& record, bool unstored, bool freePlay) {
    if (!record) return;
    record_ = record;
    if (const std::optional<HistoryComparison> c = Compare(*record, MasterStorage::Instance(), unstored, freePlay)) Show(*c);
}

void Gamification::ShowOwnValues(const std::shared_ptr<AbstractStorage>& record) {
    gauges.clear();
    game_.reset();
    totalScoreMax = 0;
    comparisons = {};
    if (!record) return;
    record_ = record;
    if (const std::optional<HistoryComparison> c = OwnValues(*record)) Show(*c);
}

void Gamification::Show(const HistoryComparison& c) {
    game_ = c.game;
    totalScoreMax = c.totalScore;
    comparisons = c.values;
    gauges.assign(c.gauges.begin(), c.gauges.end());
}

namespace {
// Calls `fn(game, typed record, its gauge rules)` for a timed task's record; nothing for another.
template <class F>
std::optional<HistoryComparison> withTaskRules(const AbstractStorage& record, F&& fn) {
    // The record is passed by reference, so typeid yields its real class. The match is exact,
    // which makes the casts valid, but a class derived from one of these four would match nothing
    // and return nullopt.
    const std::type_info& type = typeid(record);
    if (type == typeid(CRTStorage)) return fn(Games::CRT, static_cast<const CRTStorage&>(record), kSpotterRules);
    if (type == typeid(NBackStorage)) return fn(Games::NBack, static_cast<const NBackStorage&>(record), kSymbolCheckRules);
    if (type == typeid(DSSTStorage)) return fn(Games::DSST, static_cast<const DSSTStorage&>(record), kCodeBreakerRules);
    if (type == typeid(TMTStorage)) return fn(Games::TMT, static_cast<const TMTStorage&>(record), kTrailsRules);
    return std::nullopt;
}
}  // namespace

// The generic lambda is compiled once for each record type with its own rules, so a table cannot
// be paired with the wrong record.
std::optional<HistoryComparison> Gamification::OwnValues(const AbstractStorage& record) {
    return withTaskRules(record, [](Games game, const auto& r, const auto& rules) { return ownValues(game, r, rules); });
}

// Uses nothing but its arguments, so it can compare a record without a results screen. The caller
// has to say truthfully whether the record is in the history, since both the best and the average
// depend on it.
std::optional<HistoryComparison> Gamification::Compare(const AbstractStorage& record, const MasterStorage& storage,
                                                       bool unstored, bool freePlay) {
    return withTaskRules(record, [&](Games game, const auto& r, const auto& rules) {
        return compare(game, r, rules, storage, unstored, freePlay);
    });
}

// ---- classification --------------------------------------------------------------------------

Standing Gamification::ClassifyResponseTime(int c, int b, int a) {
    if (c <= 0) return Standing::Current;
    if (c <= b) return Standing::NewBest;
    if (c <= a) return Standing::BeatAverage;
    return Standing::Current;
}

Standing Gamification::ClassifyCorrectAnswers(int c, int b, int a) {
    if (c <= 0) return Standing::Current;
    if (c >= b) return Standing::NewBest;
    if (c >= a) return Standing::BeatAverage;
    return Standing::Current;
}

Standing Gamification::ClassifyStreak(int c, int b, int a) { return ClassifyCorrectAnswers(c, b, a); }

Standing Gamification::ClassifySpotterStreak(int c, int b, int a) {
    if (c > 0 && c >= b) return Standing::NewBest;
    if (c >= a) return Standing::BeatAverage;
    return Standing::Current;
}

Standing Gamification::ClassifyCompletionTime(int c, int b, int a) { return ClassifyResponseTime(c, b, a); }

Standing Gamification::ClassifyErrors(int c, int b, int a) {
    if (c <= b) return Standing::NewBest;
    if (c <= a) return Standing::BeatAverage;
    return Standing::Current;
}

QString GaugeClass::Name() const {
    static const char* const kMetric[] = {"ResponseTime", "CorrectAnswers", "Streak", "TimeToComplete", "Errors"};
    const QString what = kMetric[int(metric)];
    switch (standing) {
        case Standing::NewBest: return (metric == GaugeMetric::ResponseTime ? "NewBestSingle" : "NewBest") + what;
        case Standing::BeatAverage: return "BeatAverage" + what;
        case Standing::Current: break;
    }
    return "Current" + what;
}

QStringList HistoryComparison::MetricsToShow() const {
    QStringList out;
    for (const GaugeClass& g : gauges) out << g.Name();
    return out;
}

QStringList Gamification::metricsToShow() const {
    QStringList out;
    for (const GaugeClass& g : gauges) out << g.Name();
    return out;
}

// ---- building the gauges ---------------------------------------------------------------------

void Gamification::ShowMetrics(Games game) {
    const TaskIdentity& task = Identity(game);
    const QString prefix = task.recordPrefix;
    std::shared_ptr<engine::Sprite> icon;
    const float maxStreak = MaxStreak(game);
    S responseTimeLabel = S::FastestReactionTimeMilliseconds;
    S correctAnswersLabel = S::CorrectAnswers;
    switch (game) {
        case Games::CRT:
            icon = crtIcon;
            responseTimeLabel = S::BestReactionTimeMilliseconds, correctAnswersLabel = S::CorrectResponses;
            break;
        case Games::NBack: icon = tbtIcon; break;
        case Games::DSST: icon = dssIcon, correctAnswersLabel = S::CompletedNodes; break;
        case Games::TMT: icon = tmtIcon; break;
        default: return;
    }
    setLocalised(gameTitle, AppManager::GetString(Strings::FromName(task.nameKey).value_or(S::Spotter)));
    if (gameIcon) {
        gameIcon->setSprite(icon);
        gameIcon->color = Qt::white;
    }
    const QColor accent = GaugeAssets::Accent(prefix);
    for (engine::Image* img : accentImages) {
        if (!img) continue;
        QColor c = accent;
        c.setAlpha(img->color.alpha());
        img->color = c;
    }

    for (int k = 0; k < int(metric.size()) && k < int(gauges.size()) && k < 3; ++k) {
        const GaugeClass& gauge = gauges[size_t(k)];
        const bool isBest = gauge.standing == Standing::NewBest;
        const bool isBetter = gauge.standing == Standing::BeatAverage;
        if (k < int(bestOrAverage.size()) && bestOrAverage[k]) {
            setLocalised(bestOrAverage[k], isBest     ? AppManager::GetString(S::PersonalBest)
                                           : isBetter ? AppManager::GetString(S::WellDone)
                                                      : QString());
            bestOrAverage[k]->color = isBest ? GaugeAssets::gold : accent.lighter(125);
        }
        const AnimType higher = isBest ? AnimType::HigherBest : isBetter ? AnimType::HigherBetter : AnimType::HigherNeutral;
        const AnimType lower = isBest ? AnimType::LowerBest : isBetter ? AnimType::LowerBetter : AnimType::LowerNeutral;

        const int value = comparisons[size_t(k)].current;
        S label = S::LongestStreak;
        AnimType kind = lower;
        switch (gauge.metric) {
            case GaugeMetric::ResponseTime:
                statisticMax[k] = float(value);
                label = responseTimeLabel;
                break;
            case GaugeMetric::CorrectAnswers:
            case GaugeMetric::Streak:
                statisticMax[k] = float(value);
                clockMax[k] = float(value) / maxStreak;
                label = gauge.metric == GaugeMetric::Streak ? S::LongestStreak : correctAnswersLabel;
                kind = higher;
                break;
            case GaugeMetric::TimeToComplete:
                statisticMax[k] = float(value) / 1000.0f;
                showFloats[k] = true;
                label = S::CompletionTimeSeconds;
                break;
            case GaugeMetric::Errors:
                statisticMax[k] = float(value);
                label = S::Errors;
                break;
        }
        setLocalised(metric[k], AppManager::GetString(label));
        switch (kind) {
            case AnimType::LowerBest: AddLowerBest(prefix, k); break;
            case AnimType::LowerBetter: AddLowerBetter(prefix, k); break;
            case AnimType::LowerNeutral: AddLowerNeutral(prefix, k); break;
            default: AddGauge(kind, prefix, k); break;
        }
    }
}

void Gamification::AddLowerBest(const QString& game, int index) { AddGauge(AnimType::LowerBest, game, index); }
void Gamification::AddLowerBetter(const QString& game, int index) { AddGauge(AnimType::LowerBetter, game, index); }
void Gamification::AddLowerNeutral(const QString& game, int index) { AddGauge(AnimType::LowerNeutral, game, index); }

void Gamification::AddGauge(AnimType kind, const QString& game, int index) {
    engine::GameObject* root = GaugeAssets::Instantiate(GaugeAssets::Path(game, kind), gameObject());
    gaugeObjects.push_back(root);
    animTypes.push_back(kind);
    const auto image = [root](const QString& path) -> engine::Image* {
        engine::GameObject* g = root ? root->Find(path) : nullptr;
        return g ? g->GetComponent<engine::Image>() : nullptr;
    };
    clocks.push_back(image("Clock"));
    clockIsRadial.push_back(IsHigherKind(kind));

    std::vector<engine::Image*>& sprites = animSprites[size_t(index)];
    std::vector<float>& rest = defaultAnimValues[size_t(index)];
    const auto add = [&](const QString& path) {
        engine::Image* img = image(path);
        sprites.push_back(img);
        return img;
    };
    const auto x = [](engine::Image* img) { return img ? img->gameObject()->anchoredPosition().x() : 0.0f; };
    const auto y = [](engine::Image* img) { return img ? img->gameObject()->anchoredPosition().y() : 0.0f; };
    switch (kind) {
        case AnimType::HigherBest:
            add("Spinner0");
            add("Spinner1");
            break;
        case AnimType::HigherBetter:
            rest.push_back(y(add("Arrow0")));
            rest.push_back(y(add("Arrow1")));
            break;
        case AnimType::HigherNeutral: break;
        case AnimType::LowerBest:
            for (int i = 0; i < 4; ++i) add("Spinning/Highlight" + QString::number(i));
            break;
        case AnimType::LowerBetter:
            rest.push_back(x(add("Arrow0")));
            rest.push_back(x(add("Arrow1")));
            rest.push_back(y(add("Arrow2")));
            rest.push_back(y(add("Arrow3")));
            break;
        case AnimType::LowerNeutral:
            rest.push_back(y(add("Arrow0")));
            rest.push_back(y(add("Arrow1")));
            rest.push_back(x(add("Arrow2")));
            rest.push_back(x(add("Arrow3")));
            break;
    }

    if (!root) return;
    // Behind the slot's caption, number and name, which the scene draws in front.
    root->SetAsFirstSibling();
    root->setLocalScale(1);
    root->setAnchoredPosition(index == 0 ? GetGaugeLeftPos() : index == 1 ? GetGaugeCentrePos() : GetGaugeRightPos());
}

QVector2D Gamification::GetGaugeLeftPos() const { return {-500, UsePhoneVisuals() ? 40.0f : 0.0f}; }
QVector2D Gamification::GetGaugeCentrePos() const { return {0, UsePhoneVisuals() ? 40.0f : 0.0f}; }
QVector2D Gamification::GetGaugeRightPos() const { return {500, UsePhoneVisuals() ? 40.0f : 0.0f}; }

// ---- the sequence ----------------------------------------------------------------------------

void Gamification::SetupScreen() {
    statisticCurrent1 = statisticCurrent2 = statisticCurrent3 = 0;
    clockCurrent1 = clockCurrent2 = clockCurrent3 = 0;
    if (totalScoreMax == -1) {
        const QColor red = QColor::fromRgbF(1, 77 / 255.0f, 77 / 255.0f, 1);
        if (totalScoreText) totalScoreText->color = red;
        if (statistic.size() > 1 && statistic[1]) statistic[1]->color = red;
    }
    // An invalid game is nothing to celebrate, and neither is no game at all; without a game
    // there is no score to show either.
    if (totalScoreMax == -1 || !game_)
        for (engine::GameObject* g : celebration)
            if (g) g->SetActive(false);
    if (!game_) {
        if (totalScorePill) totalScorePill->SetActive(false);
        if (totalScoreText) totalScoreText->setText(QString());
    }
    if (gauges.size() < 3) return;

    AppManager* app = AppManager::Instance();
    const bool freePlay = app && app->freePlay;
    if (replayButton) replayButton->SetActive(freePlay);
    if (okButton) {
        // Side by side with replay in free play, centred alone in a session.
        QVector2D p = okButton->anchoredPosition();
        p.setX(freePlay ? kButtonOffset : 0.0f);
        okButton->setAnchoredPosition(p);
    }
    if (!game_) return;
    ShowMetrics(*game_);

    const auto countUp = [this](float to, float delay, float* value) {
        engine::Tween::Float(0, to, tweenDuration, [value](float x) { *value = x; })
            .delay(delay)
            .ease(QEasingCurve::InOutSine)
            .unscaled()
            .owner(this);
    };
    countUp(clockMax[0], tweenDelay, &clockCurrent1);
    countUp(clockMax[1], 2 * tweenDelay, &clockCurrent2);
    countUp(clockMax[2], 3 * tweenDelay, &clockCurrent3);
    countUp(statisticMax[0], tweenDelay, &statisticCurrent1);
    countUp(statisticMax[1], 2 * tweenDelay, &statisticCurrent2);
    countUp(statisticMax[2], 3 * tweenDelay, &statisticCurrent3);

    const float now = float(Time::time);
    for (int k = 0; k < 3; ++k) {
        const AnimType kind = k < int(animTypes.size()) ? animTypes[size_t(k)] : AnimType::HigherNeutral;
        Invoke(soundMethodFor(kind), float(k) * tweenDelay);
        engine::GameObject* root = k < int(gaugeObjects.size()) ? gaugeObjects[size_t(k)] : nullptr;
        engine::CanvasGroup* group = root ? root->GetComponent<engine::CanvasGroup>() : nullptr;
        clockGroups.push_back(group);
        if (group) group->setAlpha(0);
        timesToShowClocks.push_back(now + float(k) * tweenDelay);
    }

    engine::Tween::Int(0, totalScoreMax, 3 * tweenDuration, [this](int v) { totalScoreCurrent = v; })
        .ease(QEasingCurve::InOutSine)
        .unscaled()
        .owner(this);
}

// Gives access by index to the three separate members that the tweens write to. Any index other
// than 0 or 1 means the third, so callers keep k below 3.
float& Gamification::StatisticCurrent(int k) {
    return k == 0 ? statisticCurrent1 : k == 1 ? statisticCurrent2 : statisticCurrent3;
}

float& Gamification::ClockCurrent(int k) { return k == 0 ? clockCurrent1 : k == 1 ? clockCurrent2 : clockCurrent3; }

void Gamification::Update() {
    if (discarded_) return;
    if (!setUp_) {
        // In the first update, not at the start: a screen loaded by the frame that stores the
        // game reads the history in the frame after it.
        if (!HistoryInStep()) return;
        setUp_ = true;
        SetUp();
    }
    const float dt = Time::deltaTime;
    const double t = Time::time;

    for (size_t i = 0; i < clockGroups.size(); ++i) {
        engine::CanvasGroup* group = clockGroups[i];
        if (!group) continue;
        if (i < timesToShowClocks.size() && timesToShowClocks[i] <= t && group->alpha() < 1)
            group->setAlpha(group->alpha() + dt * 10);
        if (i < slotGroups.size() && slotGroups[i]) slotGroups[i]->setAlpha(group->alpha());
    }

    for (int k = 0; k < 3 && k < int(statistic.size()); ++k) {
        if (!statistic[size_t(k)]) continue;
        const float value = StatisticCurrent(k);
        const QString text = k < int(showFloats.size()) && showFloats[size_t(k)]
                                 ? DoFormat(value)
                                 : QString::number(metrics::TruncToInt(double(value)));
        if (text != statistic[size_t(k)]->text()) {
            statistic[size_t(k)]->setText(text);
            PlaySound(tick);
        }
    }

    for (int k = 0; k < 3 && k < int(clocks.size()); ++k) {
        engine::Image* clock = clocks[size_t(k)];
        if (!clock) continue;
        if (clockIsRadial[size_t(k)]) {
            clock->fillAmount = ClockCurrent(k);
        } else {
            const bool better = animTypes[size_t(k)] == AnimType::LowerBetter;
            clock->color = QColor::fromRgbF(1, 1, 1, better ? std::clamp(ClockCurrent(k), 0.0f, 1.0f) : 0.5f);
        }
    }

    for (int i = 0; i < int(gaugeObjects.size()); ++i) Animate(i, float(t), dt);

    if (totalScoreText && game_) {
        QString score = QString::number(totalScoreCurrent);
        // In a right-to-left line a leading minus is a neutral that takes the line's direction and
        // lands after the digits ("1-"): the number is embedded left to right.
        if (totalScoreCurrent < 0 && CurrentLanguageRunsRightToLeft())
            score = QChar(0x202A) + score + QChar(0x202C);
        totalScoreText->setText(AppManager::GetString(S::Index) + " " + score);
    }
}

// Most kinds place their parts from the clock time and the recorded resting place, so errors
// cannot add up over frames. The turning spinners are different: they go on from the rotation they
// have.
void Gamification::Animate(int i, float t, float dt) {
    if (i >= int(animTypes.size()) || i >= int(animSprites.size())) return;
    const std::vector<engine::Image*>& sprites = animSprites[size_t(i)];
    const std::vector<float>& rest = defaultAnimValues[size_t(i)];
    // Reads the present position and replaces one coordinate, so an arrow that moves along x keeps
    // the y the layout gave it. setY does the same the other way round.
    const auto setX = [&](size_t n, float v) {
        if (n < sprites.size() && sprites[n]) {
            QVector2D p = sprites[n]->gameObject()->anchoredPosition();
            p.setX(v);
            sprites[n]->gameObject()->setAnchoredPosition(p);
        }
    };
    const auto setY = [&](size_t n, float v) {
        if (n < sprites.size() && sprites[n]) {
            QVector2D p = sprites[n]->gameObject()->anchoredPosition();
            p.setY(v);
            sprites[n]->gameObject()->setAnchoredPosition(p);
        }
    };
    const auto restAt = [&](size_t n) { return n < rest.size() ? rest[n] : 0.0f; };
    // The sine arguments are radians; "+ 180" shifts the argument by 180 radians.
    const double td = double(t);
    switch (animTypes[size_t(i)]) {
        case AnimType::HigherBest:
            for (engine::Image* s : sprites)
                if (s) s->gameObject()->setLocalRotation(s->gameObject()->localRotation() - higherBestAnimSpeed * dt);
            break;
        case AnimType::HigherBetter:
            // The first arrow swings around a point one unit above its resting place. The second
            // gets a shifted argument: 180 radians are about 28.65 turns, which puts it some 0.65
            // of a turn ahead.
            setY(0, restAt(0) + float(std::sin(higherBetterAnimSpeed * td)) * higherBetterAnimScale + 1);
            setY(1, restAt(1) + float(std::sin(higherBetterAnimSpeed * td + 180)) * higherBetterAnimScale);
            break;
        case AnimType::HigherNeutral: break;
        case AnimType::LowerBest: {
            // Maps the sine from -1..1 to 0..1 so it can serve as an opacity. The clock shrinks as
            // the highlights brighten, from full size at 0 to 0.875 at 1.
            const float p = float((std::sin(lowerBestAnimSpeed * td) + 1) / 2);
            sinTemp = p;
            for (engine::Image* s : sprites)
                if (s) s->color = QColor::fromRgbF(1, 1, 1, std::clamp(p, 0.0f, 1.0f));
            if (i < int(clocks.size()) && clocks[size_t(i)]) clocks[size_t(i)]->gameObject()->setLocalScale(1 - p / 8);
            break;
        }
        // The lower better arrows take the neutral settings and the neutral ones the better
        // settings: the quick dance (15) belongs to the better result, the slow drift (3) to the plain one.
        case AnimType::LowerBetter: {
            const double s = lowerNeutralAnimSpeed;
            const float a = lowerNeutralAnimScale;
            // The first two arrows move sideways and the last two up and down, each around the
            // coordinate AddGauge recorded for it.
            setX(0, restAt(0) + float(std::sin(s * td)) * a);
            setX(1, restAt(1) + float(std::sin(s * td + 180)) * a);
            setY(2, restAt(2) + float(std::sin(s * td)) * a);
            setY(3, restAt(3) + float(std::sin(s * td + 180)) * a);
            break;
        }
        case AnimType::LowerNeutral: {
            const double s = lowerBetterAnimSpeed;
            const float a = lowerBetterAnimScale;
            // Up and down for the first two and sideways for the last two, in the order AddGauge
            // recorded them. Swapping axes here alone would move arrows around a resting value of
            // the other axis.
            setY(0, restAt(0) + float(std::sin(s * td)) * a);
            setY(1, restAt(1) + float(std::sin(s * td + 180)) * a);
            setX(2, restAt(2) + float(std::sin(s * td)) * a);
            setX(3, restAt(3) + float(std::sin(s * td + 180)) * a);
            break;
        }
    }
}

// ---- sounds ----------------------------------------------------------------------------------

void Gamification::PlayBest() { PlaySound(best); }
void Gamification::PlayBetter() { PlaySound(better); }
void Gamification::PlayAverage() { PlaySound(average); }

// The single way to play a sound, so a clip that was not assigned, or a screen without an audio
// source, means silence.
void Gamification::PlaySound(const engine::AudioClipPtr& clip) {
    if (clip && audio_) audio_->PlayOneShot(clip);
}

// ---- formatting ------------------------------------------------------------------------------

QString Gamification::DoFormat(float x, const QLocale& locale) {
    // A copy, because the option is changed and the caller's locale is const. Without group
    // separators 1234.5 reads 1234.50, with only the decimal mark between the digits.
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // There are always two decimals at this point, so an ending of 00 can only be the fraction:
    // 100.25 keeps its decimals, and 12.5 becomes 12.50.
    const QString text = l.toString(double(x), 'f', 2);
    // Whole in two decimals: the whole number those decimals round to (23.996 shows 24, not 23).
    if (text.endsWith("00")) return QString::number(std::llround(double(x)));
    return text;
}

// ---- leaving ---------------------------------------------------------------------------------

void Gamification::NextButtonPressed() { GamificationFinished(); }

void Gamification::GamificationFinished() {
    if (finished_) return;  // a second press in the same frame must not skip a task
    AppManager* app = AppManager::Instance();
    if (!app) {
        finished_ = true;
        engine::SceneManager::LoadScene(AppManager::HomeScene());
        return;
    }
    if (!app->freePlay) {
        SessionStorage* session = AppManager::ActiveSession();
        if (session && session->stage == Games::Questionnaire) return;
    }
    finished_ = true;
    app->AdvanceSession();
    // The session could not be stored: the screen stays, and continuing tries again.
    if (!engine::SceneManager::loadPending()) finished_ = false;
}

void Gamification::ReplayButtonPressed() {
    AppManager* app = AppManager::Instance();
    // Shares finished_ with the continue button, so pressing both in one frame starts only one of
    // them. Replay exists in free play alone.
    if (finished_ || !app || !app->freePlay) return;
    finished_ = true;
    // The game is chosen again by its name, as if it had been picked afresh, so the replay is a
    // new free-play game.
    app->FreeplayGameSelected(ToString(app->lastFreeplayGame));
}

}  // namespace veska
