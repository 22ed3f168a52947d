#pragma once
// The results screen after every timed task ("GamificationScene"). It shows the task's title and
// icon, the total score counting up, and three gauges side by side: each one metric of the game
// just played, classified against the user's history as a personal best, better than average, or
// the plain current value. The classification picks the gauge, its idle animation, the caption
// above it and the sound it appears with. Continue goes on with the session (or back to the
// menu); in free play the task can be replayed.
#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_manager.h"
#include "app/localisation/strings.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "results/gauge_assets.h"
#include "storage/game_types.h"

namespace engine {
class CanvasGroup;
class Image;
class Sprite;
class Text;
}  // namespace engine

namespace veska {

class AbstractStorage;
class MasterStorage;

// One gauge's numbers: the game just played, the best earlier game and the average. Times in ms.
// The best and the average are absent when there is nothing to compare with (no earlier game,
// or the stored history could not be read): never a made-up 0.
struct Comparison {
    int current = 0;
    std::optional<int> previousBest, average;
    bool operator==(const Comparison&) const = default;
};

// How a gauge's value stands against the user's earlier games: a personal best, better than the
// average, or the value on its own (also when there is too little to compare with).
enum class Standing { Current, BeatAverage, NewBest };
// Which value a gauge shows. With the standing it picks the gauge, its caption and its sound.
enum class GaugeMetric { ResponseTime, CorrectAnswers, Streak, TimeToComplete, Errors };

struct GaugeClass {
    GaugeMetric metric = GaugeMetric::ResponseTime;
    Standing standing = Standing::Current;
    // The name the screen reports ("NewBestSingleResponseTime", "BeatAverageErrors", "CurrentStreak").
    QString Name() const;
    bool operator==(const GaugeClass&) const = default;
};

// What the results screen shows for a task record: its score, the three gauges' numbers and
// their classes.
struct HistoryComparison {
    Games game = Games::CRT;
    int totalScore = 0;
    std::array<Comparison, 3> values{};
    std::array<GaugeClass, 3> gauges{};
    // The gauges' names, in order.
    QStringList MetricsToShow() const;
};

class Gamification : public engine::Behaviour {
public:
    std::vector<AnimType> animTypes;
    engine::AudioClipPtr average, better, best, tick;
    std::vector<engine::CanvasGroup*> clockGroups;
    std::vector<float> timesToShowClocks;
    engine::Text* gameTitle = nullptr;
    engine::Text* totalScoreText = nullptr;
    // The pill the total score sits on; hidden when there is no game to show (set by the scene).
    engine::GameObject* totalScorePill = nullptr;
    engine::Text* okBtnText = nullptr;
    engine::GameObject* replayButton = nullptr;
    engine::Image* gameIcon = nullptr;
    std::shared_ptr<engine::Sprite> crtIcon, tbtIcon, dssIcon, tmtIcon;
    std::vector<engine::Text*> bestOrAverage;
    std::vector<engine::Text*> statistic;
    std::vector<engine::Text*> metric;
    engine::Text* replayBtnText = nullptr;
    std::vector<engine::Image*> clocks;
    std::vector<bool> clockIsRadial;
    std::vector<engine::GameObject*> gaugeObjects;
    std::vector<std::vector<engine::Image*>> animSprites;

    float lowerBestAnimSpeed = 8;
    float lowerBetterAnimSpeed = 3;
    float lowerBetterAnimScale = 5;
    float lowerNeutralAnimSpeed = 15;
    float lowerNeutralAnimScale = 5;
    float higherBestAnimSpeed = 10;
    float higherBetterAnimSpeed = 20;
    float higherBetterAnimScale = 2.5f;

    std::vector<std::vector<float>> defaultAnimValues;
    float statisticCurrent1 = 0, statisticCurrent2 = 0, statisticCurrent3 = 0;
    float clockCurrent1 = 0, clockCurrent2 = 0, clockCurrent3 = 0;
    std::vector<float> statisticMax;
    std::vector<float> clockMax;
    float tweenDuration = 2;
    float tweenDelay = 1;
    std::int32_t totalScoreCurrent = 0;
    std::int32_t totalScoreMax = 0;
    std::vector<bool> showFloats;
    // The classes of the gauges shown (none before a record is read).
    std::vector<GaugeClass> gauges;
    QStringList metricsToShow() const;
    float sinTemp = 0;

    // Full scale of a task's dials (correct answers and streak alike).
    static constexpr float MaxStreak(Games game) {
        switch (game) {
            case Games::CRT: return 40;
            case Games::NBack: return 40;
            case Games::DSST: return 90;
            case Games::TMT: return 17;
            default: return 1;
        }
    }

    // The numbers of the game shown, one per gauge.
    std::array<Comparison, 3> comparisons{};

    // Layout copies that are not wanted on this device remove themselves when created.
    void Awake() override;
    void Update() override;
    // Whether the record and the history have been read (the screen is set up). Until then the
    // task's folder is brought in step with the score index a frame's share at a time, for at
    // most kMostHistoryWaitNs (then it is read in one go, as without a long history).
    bool historyRead() const { return setUp_; }
    static constexpr std::int64_t kMostHistoryWaitNs = 2'000'000'000;
    std::int64_t mostHistoryWaitNs = kMostHistoryWaitNs;
    static constexpr std::int64_t kHistoryShareNs = 4'000'000;

    // ---- choosing and reading the record ----
    void DetermineMetricsToShow();
    // A task record against the stored games. `unstored`: the record is not among them (a session
    // game, or a free-play game that could not be stored); the averages then take its values, the
    // previous bests look at every stored game, and a free-play game (`freePlay`) still counts
    // toward the games needed for a comparison. Nothing for a record that is not a timed task's.
    static std::optional<HistoryComparison> Compare(const AbstractStorage& record, const MasterStorage& storage,
                                                    bool unstored, bool freePlay);
    // A task record on its own, without the history: its score and its values as the current
    // values, every gauge neutral. Nothing for a record that is not a timed task's.
    static std::optional<HistoryComparison> OwnValues(const AbstractStorage& record);

    // ---- building the gauges and starting the show ----
    void SetupScreen();
    void AddLowerBest(const QString& game, int index);
    void AddLowerBetter(const QString& game, int index);
    void AddLowerNeutral(const QString& game, int index);
    QVector2D GetGaugeLeftPos() const;
    QVector2D GetGaugeCentrePos() const;
    QVector2D GetGaugeRightPos() const;

    // ---- sounds (also called by name after a delay) ----
    void PlayBest();
    void PlayBetter();
    void PlayAverage();
    void PlaySound(const engine::AudioClipPtr& clip);

    // ---- buttons ----
    void NextButtonPressed();
    void ReplayButtonPressed();
    void GamificationFinished();

    // Two decimals; a value whose two decimals are "00" shows as a whole number.
    static QString DoFormat(float x, const QLocale& locale = QLocale());

    // ---- classification (c current, b previous best, a average; ties count for the better class)
    static Standing ClassifyResponseTime(int c, int b, int a);
    static Standing ClassifyCorrectAnswers(int c, int b, int a);
    static Standing ClassifyStreak(int c, int b, int a);
    // Spotter's streak: a streak of 0 still beats an average of 0.
    static Standing ClassifySpotterStreak(int c, int b, int a);
    static Standing ClassifyCompletionTime(int c, int b, int a);
    static Standing ClassifyErrors(int c, int b, int a);
    // Fewer free-play games than this and every gauge shows the current value.
    static constexpr int kGamesForComparison = 3;

    // `phoneVisuals`: the device's layout is the phone one (the build's choice unless the scene
    // was registered for the other one); the screen of the other layout removes itself.
    explicit Gamification(bool phoneVisuals = AppManager::UsePhoneVisuals) : phoneVisuals_(phoneVisuals) {}
    bool UsePhoneVisuals() const { return phoneVisuals_; }

    // Each slot's caption, number and name fade in with its gauge (set by the scene).
    std::vector<engine::CanvasGroup*> slotGroups;
    // Where the continue button sits with and without the replay button beside it.
    engine::GameObject* okButton = nullptr;
    static constexpr float kButtonOffset = 230;

private:
    bool phoneVisuals_;
    bool setUp_ = false;
    bool finished_ = false;
    bool discarded_ = false;
    std::optional<Games> game_;     // the task shown, once its record is read
    std::shared_ptr<void> record_;  // the record shown, kept alive while the screen lives

    std::int64_t historyWaitSince_ = -1;
    bool historyChanged_ = false;
    // True once the task's folder is in step with the score index (or waited for long enough).
    bool HistoryInStep();
    // Reads the record and the history and starts the show (in the first update).
    void SetUp();
    void ShowRecord(const std::shared_ptr<AbstractStorage>& record, bool unstored, bool freePlay);
    void ShowOwnValues(const std::shared_ptr<AbstractStorage>& record);
    void Show(const HistoryComparison& c);
    void ShowMetrics(Games game);
    void AddGauge(AnimType kind, const QString& game, int index);
    float& StatisticCurrent(int k);
    float& ClockCurrent(int k);
    void Animate(int i, float t, float dt);
    engine::AudioSource* audio_ = nullptr;

public:
    // Decorations drawn in the task's accent once the task is known (set by the scene).
    std::vector<engine::Image*> accentImages;
    // The celebration around the title (confetti); not shown for an invalid game, nor without one.
    std::vector<engine::GameObject*> celebration;
};

}  // namespace veska
