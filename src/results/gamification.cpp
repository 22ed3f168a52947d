#include "results/gamification.h"

#include <climits>
#include <cmath>
#include <exception>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/localisation/arabic_fixer.h"
#include "engine/core/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "storage/master_storage.h"
#include "storage/metric_math.h"

namespace veska {

using engine::Time;
using S = Strings::S;

namespace {

// An interface text, laid out right to left when it is Arabic (a text that fell back to English
// in the Arabic interface stays left to right).
void setLocalised(engine::Text* text, const QString& value) {
    if (!text) return;
    text->setRightToLeft(ArabicFixer::ContainsArabic(value));
    text->setText(ArabicFixer::ForDisplay(value));
}

// Code Breaker (and Symbol Check) store 2147483647 when no answer had a positive time: that is
// "no time", shown and compared as 0.
int timeOrZero(int ms) { return ms == INT_MAX ? 0 : ms; }

template <class T>
std::shared_ptr<T> newestAdhoc(const MasterStorage& storage) {
    const int n = storage.GetGameDataCount<T>(RetrievalId::Adhoc);
    if (n < 1) return nullptr;
    auto games = storage.GetGameData<T>(n - 1, 1, RetrievalId::Adhoc);
    return games.empty() ? nullptr : games.front();
}

// The free-play game just played: the app manager's own record (the one stored, or the one that
// could not be stored), else the newest stored free-play game.
template <class T>
std::shared_ptr<T> justPlayed(const AppManager& app, const MasterStorage& storage) {
    if (auto r = std::dynamic_pointer_cast<T>(app.lastFreePlayRecord)) {
        r->SetGamificationScores();
        return r;
    }
    return newestAdhoc<T>(storage);
}

// Best value over every stored game of the task. Used for a session game, which is not stored
// yet: leaving out the newest stored game (as the free-play comparison must, since there the
// newest is the game just played) would forget a real earlier result.
template <class T, class F>
int lowestOfAll(const MasterStorage& storage, F value) {
    int best = INT_MAX;
    for (const auto& g : storage.GetAllGameData<T>(RetrievalId::Both))
        if (const int v = value(*g); v < best) best = v;
    return best;
}

template <class T, class F>
int highestOfAll(const MasterStorage& storage, F value) {
    int best = 0;
    for (const auto& g : storage.GetAllGameData<T>(RetrievalId::Both))
        if (const int v = value(*g); v > best) best = v;
    return best;
}

int trunc(float v) { return metrics::TruncToInt(double(v)); }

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

bool Gamification::UsePhoneVisuals() { return phoneVisualsOverride.value_or(AppManager::UsePhoneVisuals); }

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
    RegisterMethod("PlayBest", [this] { PlayBest(); });
    RegisterMethod("PlayBetter", [this] { PlayBetter(); });
    RegisterMethod("PlayAverage", [this] { PlayAverage(); });
    audio_ = gameObject()->GetComponent<engine::AudioSource>();
    if (!audio_) audio_ = gameObject()->AddComponent<engine::AudioSource>();
}

void Gamification::Start() {
    if (discarded_) return;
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
    SetupScreen();
}

// ---- choosing the record ---------------------------------------------------------------------

void Gamification::DetermineMetricsToShow() {
    AppManager* app = AppManager::Instance();
    if (!app) return;
    try {
        MasterStorage& storage = MasterStorage::Instance();
        if (app->freePlay) {
            // A game that could not be stored is compared like a session game: with every stored
            // game, its own value taken into the averages.
            inSession_ = !app->lastFreePlaySaved;
            unstoredFreePlay_ = !app->lastFreePlaySaved;
            switch (app->lastFreeplayGame) {
                case Games::CRT:
                    if (auto r = justPlayed<CRTStorage>(*app, storage)) {
                        record_ = r;
                        DetermineCRTMetrics(*r);
                    }
                    break;
                case Games::NBack:
                    if (auto r = justPlayed<NBackStorage>(*app, storage)) {
                        record_ = r;
                        DetermineTBTMetrics(*r);
                    }
                    break;
                case Games::DSST:
                    if (auto r = justPlayed<DSSTStorage>(*app, storage)) {
                        record_ = r;
                        DetermineDSSMetrics(*r);
                    }
                    break;
                case Games::TMT:
                    if (auto r = justPlayed<TMTStorage>(*app, storage)) {
                        record_ = r;
                        DetermineTMTMetrics(*r);
                    }
                    break;
                default: break;
            }
            return;
        }
        SessionStorage* session = storage.ActiveSession();
        if (!session) return;
        inSession_ = true;
        switch (session->stage) {
            case Games::CRT:
                if (auto r = session->CRT()) {
                    r->SetGamificationScores();
                    record_ = r;
                    DetermineCRTMetrics(*r);
                }
                break;
            case Games::NBack:
                if (auto r = session->NBack()) {
                    r->SetGamificationScores();
                    record_ = r;
                    DetermineTBTMetrics(*r);
                }
                break;
            case Games::DSST:
                if (auto r = session->DSST()) {
                    r->SetGamificationScores();
                    record_ = r;
                    DetermineDSSMetrics(*r);
                }
                break;
            case Games::TMT:
                if (auto r = session->TMT()) {
                    r->SetGamificationScores();
                    record_ = r;
                    DetermineTMTMetrics(*r);
                }
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        // The history could not be read: show nothing rather than half a comparison; the
        // continue button still carries the session on.
        engine::Debug::LogError(QString("Results screen: could not read the stored results: ") + e.what());
        metricsToShow.clear();
        task_ = Task::None;
        totalScoreMax = 0;
    }
}

void Gamification::DetermineCRTMetrics(CRTStorage& r) {
    const MasterStorage& s = MasterStorage::Instance();
    const auto extra = [this](int v) { return inSession_ ? std::optional<int>(v) : std::nullopt; };
    totalScoreMax = r.CalculatedScore();

    CRTcurrentBestSingleCorrectResponseTime = r.StoredQuickestResponseInMillisecs;
    CRTcurrentCorrectAnswers = r.StoredCorrectResponses;
    CRTcurrentStreak = r.StoredBestStreak;
    if (inSession_) {
        CRTpreviousBestSingleCorrectResponseTime = lowestOfAll<CRTStorage>(
            s, [](const CRTStorage& g) { return g.StoredAverageLatencyForCorrecResponsesInMillisecs; });
        CRTpreviousBestCorrectAnswers =
            highestOfAll<CRTStorage>(s, [](const CRTStorage& g) { return g.StoredCorrectResponses; });
        CRTpreviousBestStreak = highestOfAll<CRTStorage>(s, [](const CRTStorage& g) { return g.StoredBestStreak; });
    } else {
        CRTpreviousBestSingleCorrectResponseTime = CRTStorage::QuickestCorrectResponseTime(s);
        CRTpreviousBestCorrectAnswers = CRTStorage::HighestNumberOfCorrectAnswers(s);
        CRTpreviousBestStreak = CRTStorage::BestStreak(s);
    }
    CRTaverageCorrectResponseTime = trunc(
        CRTStorage::AverageQuickestCorrectResponseTimeInMillisecs(s, extra(r.StoredQuickestResponseInMillisecs)));
    CRTaverageCorrectAnswers = trunc(CRTStorage::AverageCorrectAnswers(s, extra(r.StoredCorrectResponses)));
    CRTaverageStreak = trunc(CRTStorage::AverageBestStreak(s, extra(r.StoredBestStreak)));

    task_ = Task::CRT;
    metricsToShow.clear();
    if (s.GetGameDataCount<CRTStorage>(RetrievalId::Adhoc) + (unstoredFreePlay_ ? 1 : 0) < kGamesForComparison) {
        metricsToShow << "CurrentResponseTime" << "CurrentCorrectAnswers" << "CurrentStreak";
        return;
    }
    metricsToShow << ClassifyResponseTime(CRTcurrentBestSingleCorrectResponseTime,
                                          CRTpreviousBestSingleCorrectResponseTime, CRTaverageCorrectResponseTime)
                  << ClassifyCorrectAnswers(CRTcurrentCorrectAnswers, CRTpreviousBestCorrectAnswers,
                                            CRTaverageCorrectAnswers)
                  << ClassifySpotterStreak(CRTcurrentStreak, CRTpreviousBestStreak, CRTaverageStreak);
}

void Gamification::DetermineTBTMetrics(NBackStorage& r) {
    const MasterStorage& s = MasterStorage::Instance();
    const auto extra = [this](int v) { return inSession_ ? std::optional<int>(v) : std::nullopt; };
    totalScoreMax = r.CalculatedScore();

    // A game without a correct answer has no quickest time: 0, never a "best" of 2147483647 ms.
    TBTcurrentBestSingleCorrectResponseTime = timeOrZero(r.StoredQuickestCorrectAnswerInMillisecs);
    TBTcurrentCorrectAnswers = r.StoredCorrectResponses;
    TBTcurrentStreak = r.StoredBestStreak;
    if (inSession_) {
        TBTpreviousBestSingleCorrectResponseTime = lowestOfAll<NBackStorage>(
            s, [](const NBackStorage& g) { return g.StoredQuickestCorrectAnswerInMillisecs; });
        TBTpreviousBestCorrectAnswers =
            highestOfAll<NBackStorage>(s, [](const NBackStorage& g) { return g.CalculatedCorrectResponses(); });
        TBTpreviousBestStreak = highestOfAll<NBackStorage>(s, [](const NBackStorage& g) { return g.StoredBestStreak; });
    } else {
        TBTpreviousBestSingleCorrectResponseTime = NBackStorage::QuickestCorrectResponseTime(s);
        TBTpreviousBestCorrectAnswers = NBackStorage::MostCorrectAnswers(s);
        TBTpreviousBestStreak = NBackStorage::BestStreak(s);
    }
    TBTaverageCorrectResponseTime =
        trunc(NBackStorage::AverageCorrectResponseTime(s, extra(r.StoredAverageLatencyForCorrectResponsesInMilisecs)));
    TBTaverageCorrectAnswers = trunc(NBackStorage::AverageCorrectAnswers(s, extra(r.StoredCorrectResponses)));
    TBTaverageStreak = trunc(NBackStorage::AverageBestStreak(s, extra(r.StoredBestStreak)));

    task_ = Task::TBT;
    metricsToShow.clear();
    if (s.GetGameDataCount<NBackStorage>(RetrievalId::Adhoc) + (unstoredFreePlay_ ? 1 : 0) < kGamesForComparison) {
        metricsToShow << "CurrentResponseTime" << "CurrentCorrectAnswers" << "CurrentStreak";
        return;
    }
    metricsToShow << ClassifyResponseTime(TBTcurrentBestSingleCorrectResponseTime,
                                          TBTpreviousBestSingleCorrectResponseTime, TBTaverageCorrectResponseTime)
                  << ClassifyCorrectAnswers(TBTcurrentCorrectAnswers, TBTpreviousBestCorrectAnswers,
                                            TBTaverageCorrectAnswers)
                  << ClassifyStreak(TBTcurrentStreak, TBTpreviousBestStreak, TBTaverageStreak);
}

void Gamification::DetermineDSSMetrics(DSSTStorage& r) {
    const MasterStorage& s = MasterStorage::Instance();
    const auto extra = [this](int v) { return inSession_ ? std::optional<int>(v) : std::nullopt; };
    totalScoreMax = r.CalculatedScore();

    DSScurrentBestSingleCorrectResponseTime = timeOrZero(r.StoredQuickestCorrectResponseTimeInMillisecs);
    DSScurrentCorrectAnswers = r.StoredorrectResponses;
    DSScurrentStreak = r.StoredBestStreak;
    if (inSession_) {
        DSSpreviousBestSingleCorrectResponseTime = lowestOfAll<DSSTStorage>(
            s, [](const DSSTStorage& g) { return g.StoredQuickestCorrectResponseTimeInMillisecs; });
        DSSpreviousBestCorrectAnswers =
            highestOfAll<DSSTStorage>(s, [](const DSSTStorage& g) { return g.StoredorrectResponses; });
        DSSpreviousBestStreak = highestOfAll<DSSTStorage>(s, [](const DSSTStorage& g) { return g.StoredBestStreak; });
    } else {
        DSSpreviousBestSingleCorrectResponseTime = DSSTStorage::QuickestCorrectResponseTime(s);
        DSSpreviousBestCorrectAnswers = DSSTStorage::MostCorrectAnswers(s);
        DSSpreviousBestStreak = trunc(DSSTStorage::BestStreak(s));
    }
    DSSaverageCorrectResponseTime = trunc(DSSTStorage::AverageCorrectResponseTime(
        s, extra(trunc(r.StoredAverageCorrectResponseTimeInMillisecs))));
    DSSaverageCorrectAnswers = trunc(DSSTStorage::AverageCorrectAnswers(s, extra(r.StoredorrectResponses)));
    DSSaverageStreak = trunc(DSSTStorage::AverageBestStreak(s, extra(r.StoredBestStreak)));

    task_ = Task::DSS;
    metricsToShow.clear();
    if (s.GetGameDataCount<DSSTStorage>(RetrievalId::Adhoc) + (unstoredFreePlay_ ? 1 : 0) < kGamesForComparison) {
        metricsToShow << "CurrentResponseTime" << "CurrentCorrectAnswers" << "CurrentStreak";
        return;
    }
    metricsToShow << ClassifyResponseTime(DSScurrentBestSingleCorrectResponseTime,
                                          DSSpreviousBestSingleCorrectResponseTime, DSSaverageCorrectResponseTime)
                  << ClassifyCorrectAnswers(DSScurrentCorrectAnswers, DSSpreviousBestCorrectAnswers,
                                            DSSaverageCorrectAnswers)
                  << ClassifyStreak(DSScurrentStreak, DSSpreviousBestStreak, DSSaverageStreak);
}

void Gamification::DetermineTMTMetrics(TMTStorage& r) {
    const MasterStorage& s = MasterStorage::Instance();
    const auto extra = [this](int v) { return inSession_ ? std::optional<int>(v) : std::nullopt; };
    totalScoreMax = r.CalculatedScore();

    TMTcurrentTimeToComplete = r.StoredTrailsCompletionTimeInMillisecs;
    TMTcurrentErrors = r.StoredErrorCount;
    TMTcurrentStreak = r.StoredBestTreak;
    if (inSession_) {
        TMTpreviousBestTimeToComplete = lowestOfAll<TMTStorage>(
            s, [](const TMTStorage& g) { return g.CalculatedTimeCompleteGameInMillisecs(); });
        TMTpreviousBestErrors = lowestOfAll<TMTStorage>(s, [](const TMTStorage& g) { return g.StoredErrorCount; });
        TMTpreviousBestStreak = highestOfAll<TMTStorage>(s, [](const TMTStorage& g) { return g.StoredBestTreak; });
    } else {
        TMTpreviousBestTimeToComplete = TMTStorage::ShortestTimeToCompleteForAllGamesInMillisecs(s);
        TMTpreviousBestErrors = TMTStorage::LeastAmountOfErrorsForAllGames(s);
        TMTpreviousBestStreak = TMTStorage::BestStreakForAllGames(s);
    }
    TMTaverageTimeToComplete =
        TMTStorage::AverageCompletionTimeForAllGamesInMillisecs(s, extra(r.StoredTrailsCompletionTimeInMillisecs));
    TMTaverageErrors = trunc(TMTStorage::AverageErrorCountPerGameForAllGames(s, extra(r.StoredErrorCount)));
    TMTaverageStreak = trunc(TMTStorage::AverageBestStreakForAllGames(s, extra(r.StoredBestTreak)));

    task_ = Task::TMT;
    metricsToShow.clear();
    if (s.GetGameDataCount<TMTStorage>(RetrievalId::Adhoc) + (unstoredFreePlay_ ? 1 : 0) < kGamesForComparison) {
        metricsToShow << "CurrentTimeToComplete" << "CurrentErrors" << "CurrentStreak";
        return;
    }
    metricsToShow << ClassifyCompletionTime(TMTcurrentTimeToComplete, TMTpreviousBestTimeToComplete,
                                            TMTaverageTimeToComplete)
                  << ClassifyErrors(TMTcurrentErrors, TMTpreviousBestErrors, TMTaverageErrors)
                  << ClassifyStreak(TMTcurrentStreak, TMTpreviousBestStreak, TMTaverageStreak);
}

// ---- classification --------------------------------------------------------------------------

QString Gamification::ClassifyResponseTime(int c, int b, int a) {
    if (c <= 0) return "CurrentResponseTime";
    if (c <= b) return "NewBestSingleResponseTime";
    if (c <= a) return "BeatAverageResponseTime";
    return "CurrentResponseTime";
}

QString Gamification::ClassifyCorrectAnswers(int c, int b, int a) {
    if (c <= 0) return "CurrentCorrectAnswers";
    if (c >= b) return "NewBestCorrectAnswers";
    if (c >= a) return "BeatAverageCorrectAnswers";
    return "CurrentCorrectAnswers";
}

QString Gamification::ClassifyStreak(int c, int b, int a) {
    if (c <= 0) return "CurrentStreak";
    if (c >= b) return "NewBestStreak";
    if (c >= a) return "BeatAverageStreak";
    return "CurrentStreak";
}

QString Gamification::ClassifySpotterStreak(int c, int b, int a) {
    if (c > 0 && c >= b) return "NewBestStreak";
    if (c >= a) return "BeatAverageStreak";
    return "CurrentStreak";
}

QString Gamification::ClassifyCompletionTime(int c, int b, int a) {
    if (c <= 0) return "CurrentTimeToComplete";
    if (c <= b) return "NewBestTimeToComplete";
    if (c <= a) return "BeatAverageTimeToComplete";
    return "CurrentTimeToComplete";
}

QString Gamification::ClassifyErrors(int c, int b, int a) {
    if (c <= b) return "NewBestErrors";
    if (c <= a) return "BeatAverageErrors";
    return "CurrentErrors";
}

// ---- building the gauges ---------------------------------------------------------------------

void Gamification::ShowCRTMetrics() {
    TaskView v{"CRT", S::Spotter, crtIcon, CRTMaxStreak};
    v.responseTime = CRTcurrentBestSingleCorrectResponseTime;
    v.correctAnswers = CRTcurrentCorrectAnswers;
    v.streak = CRTcurrentStreak;
    v.responseTimeLabel = S::BestReactionTimeMilliseconds;
    v.correctAnswersLabel = S::CorrectResponses;
    ShowMetrics(v);
}

void Gamification::ShowTBTMetrics() {
    TaskView v{"TBT", S::SymbolCheck, tbtIcon, TBTMaxStreak};
    v.responseTime = TBTcurrentBestSingleCorrectResponseTime;
    v.correctAnswers = TBTcurrentCorrectAnswers;
    v.streak = TBTcurrentStreak;
    v.responseTimeLabel = S::FastestReactionTimeMilliseconds;
    v.correctAnswersLabel = S::CorrectAnswers;
    ShowMetrics(v);
}

void Gamification::ShowDSSMetrics() {
    TaskView v{"DSS", S::CodeBreaker, dssIcon, DSSMaxStreak};
    v.responseTime = DSScurrentBestSingleCorrectResponseTime;
    v.correctAnswers = DSScurrentCorrectAnswers;
    v.streak = DSScurrentStreak;
    v.responseTimeLabel = S::FastestReactionTimeMilliseconds;
    v.correctAnswersLabel = S::CompletedNodes;
    ShowMetrics(v);
}

void Gamification::ShowTMTMetrics() {
    TaskView v{"TMT", S::Trails, tmtIcon, TMTMaxStreak};
    v.timeToComplete = TMTcurrentTimeToComplete;
    v.errors = TMTcurrentErrors;
    v.streak = TMTcurrentStreak;
    ShowMetrics(v);
}

void Gamification::ShowMetrics(const TaskView& v) {
    setLocalised(gameTitle, AppManager::GetString(v.title));
    if (gameIcon) {
        gameIcon->setSprite(v.icon);
        gameIcon->color = Qt::white;
    }
    const QColor accent = GaugeAssets::Accent(v.game);
    for (engine::Image* img : accentImages) {
        if (!img) continue;
        QColor c = accent;
        c.setAlpha(img->color.alpha());
        img->color = c;
    }

    for (int k = 0; k < int(metric.size()) && k < int(metricsToShow.size()) && k < 3; ++k) {
        const QString& name = metricsToShow[k];
        const bool isBest = name.contains("NewBest");
        const bool isBetter = name.contains("BeatAverage");
        if (k < int(bestOrAverage.size()) && bestOrAverage[k]) {
            setLocalised(bestOrAverage[k], isBest     ? AppManager::GetString(S::PersonalBest)
                                           : isBetter ? AppManager::GetString(S::WellDone)
                                                      : QString());
            bestOrAverage[k]->color = isBest ? GaugeAssets::gold : accent.lighter(125);
        }
        const AnimType higher = isBest ? AnimType::HigherBest : isBetter ? AnimType::HigherBetter : AnimType::HigherNeutral;
        const AnimType lower = isBest ? AnimType::LowerBest : isBetter ? AnimType::LowerBetter : AnimType::LowerNeutral;

        S label = S::LongestStreak;
        AnimType kind = lower;
        if (name.endsWith("ResponseTime")) {
            statisticMax[k] = float(v.responseTime);
            label = v.responseTimeLabel;
        } else if (name.endsWith("CorrectAnswers")) {
            statisticMax[k] = float(v.correctAnswers);
            clockMax[k] = float(v.correctAnswers) / v.maxStreak;
            label = v.correctAnswersLabel;
            kind = higher;
        } else if (name.endsWith("Streak")) {
            statisticMax[k] = float(v.streak);
            clockMax[k] = float(v.streak) / v.maxStreak;
            label = S::LongestStreak;
            kind = higher;
        } else if (name.endsWith("TimeToComplete")) {
            statisticMax[k] = float(v.timeToComplete) / 1000.0f;
            showFloats[k] = true;
            label = S::CompletionTimeSeconds;
        } else if (name.endsWith("Errors")) {
            statisticMax[k] = float(v.errors);
            label = S::Errors;
        } else {
            continue;
        }
        setLocalised(metric[k], AppManager::GetString(label));
        switch (kind) {
            case AnimType::LowerBest: AddLowerBest(v.game, k); break;
            case AnimType::LowerBetter: AddLowerBetter(v.game, k); break;
            case AnimType::LowerNeutral: AddLowerNeutral(v.game, k); break;
            default: AddGauge(kind, v.game, k); break;
        }
    }
}

void Gamification::AddLowerBest(const QString& game, int index) { AddGauge(AnimType::LowerBest, game, index); }
void Gamification::AddLowerBetter(const QString& game, int index) { AddGauge(AnimType::LowerBetter, game, index); }
void Gamification::AddLowerNeutral(const QString& game, int index) { AddGauge(AnimType::LowerNeutral, game, index); }

void Gamification::AddGauge(AnimType kind, const QString& game, int index) {
    engine::GameObject* root = GaugeAssets::Instantiate(GaugeAssets::Path(game, kind), gameObject());
    guageObjects.push_back(root);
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
    root->setAnchoredPosition(index == 0 ? GetGagueLeftPos() : index == 1 ? GetGuageCentrePos() : GetGuageRightPos());
}

QVector2D Gamification::GetGagueLeftPos() const { return {-500, UsePhoneVisuals() ? 40.0f : 0.0f}; }
QVector2D Gamification::GetGuageCentrePos() const { return {0, UsePhoneVisuals() ? 40.0f : 0.0f}; }
QVector2D Gamification::GetGuageRightPos() const { return {500, UsePhoneVisuals() ? 40.0f : 0.0f}; }

// ---- the sequence ----------------------------------------------------------------------------

void Gamification::SetupScreen() {
    statisticCurrent1 = statisticCurrent2 = statisticCurrent3 = 0;
    clockCurrent1 = clockCurrent2 = clockCurrent3 = 0;
    if (totalScoreMax == -1) {
        const QColor red = QColor::fromRgbF(1, 77 / 255.0f, 77 / 255.0f, 1);
        if (totalScoreText) totalScoreText->color = red;
        if (statistic.size() > 1 && statistic[1]) statistic[1]->color = red;
    }
    if (metricsToShow.size() < 3) return;

    AppManager* app = AppManager::Instance();
    const bool freePlay = app && app->freePlay;
    if (replayButton) replayButton->SetActive(freePlay);
    if (okButton) {
        // Side by side with replay in free play, centred alone in a session.
        QVector2D p = okButton->anchoredPosition();
        p.setX(freePlay ? kButtonOffset : 0.0f);
        okButton->setAnchoredPosition(p);
    }
    switch (task_) {
        case Task::CRT: ShowCRTMetrics(); break;
        case Task::TBT: ShowTBTMetrics(); break;
        case Task::DSS: ShowDSSMetrics(); break;
        case Task::TMT: ShowTMTMetrics(); break;
        case Task::None: return;
    }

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
        engine::GameObject* root = k < int(guageObjects.size()) ? guageObjects[size_t(k)] : nullptr;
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

float& Gamification::StatisticCurrent(int k) {
    return k == 0 ? statisticCurrent1 : k == 1 ? statisticCurrent2 : statisticCurrent3;
}

float& Gamification::ClockCurrent(int k) { return k == 0 ? clockCurrent1 : k == 1 ? clockCurrent2 : clockCurrent3; }

void Gamification::Update() {
    if (discarded_) return;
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

    for (int i = 0; i < int(guageObjects.size()); ++i) Animate(i, float(t), dt);

    if (totalScoreText) totalScoreText->setText(AppManager::GetString(S::Index) + " " + QString::number(totalScoreCurrent));
}

void Gamification::Animate(int i, float t, float dt) {
    if (i >= int(animTypes.size()) || i >= int(animSprites.size())) return;
    const std::vector<engine::Image*>& sprites = animSprites[size_t(i)];
    const std::vector<float>& rest = defaultAnimValues[size_t(i)];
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
            setY(0, restAt(0) + float(std::sin(higherBetterAnimSpeed * td)) * higherBetterAnimScale + 1);
            setY(1, restAt(1) + float(std::sin(higherBetterAnimSpeed * td + 180)) * higherBetterAnimScale);
            break;
        case AnimType::HigherNeutral: break;
        case AnimType::LowerBest: {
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
            setX(0, restAt(0) + float(std::sin(s * td)) * a);
            setX(1, restAt(1) + float(std::sin(s * td + 180)) * a);
            setY(2, restAt(2) + float(std::sin(s * td)) * a);
            setY(3, restAt(3) + float(std::sin(s * td + 180)) * a);
            break;
        }
        case AnimType::LowerNeutral: {
            const double s = lowerBetterAnimSpeed;
            const float a = lowerBetterAnimScale;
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

void Gamification::PlaySound(const engine::AudioClipPtr& clip) {
    if (clip && audio_) audio_->PlayOneShot(clip);
}

// ---- formatting ------------------------------------------------------------------------------

QString Gamification::DoFormat(float x, const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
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
        engine::SceneManager::LoadScene(EditionFlow::Home());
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
    if (finished_ || !app || !app->freePlay) return;
    finished_ = true;
    app->FreeplayGameSelected(ToString(app->lastFreeplayGame));
}

}  // namespace veska
