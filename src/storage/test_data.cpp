#include "storage/test_data.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace veska {
namespace {

using engine::Random;

bool Chance(float p) { return Random::value() < p; }

InputTypes RandomInput() {
    // A single draw is compared with rising limits: 85% touch, 10% mouse, 5% keyboard. A draw of
    // 0.9 gives Mouse.
    const float r = Random::value();
    return r < 0.85f ? InputTypes::Touch : r < 0.95f ? InputTypes::Mouse : InputTypes::Keyboard;
}

// Range leaves out its upper end, hence the + 1: limits of 10 and 14 give 10 to 14 trials.
int Trials(int minTrials, int maxTrials) { return Random::Range(minTrials, maxTrials + 1); }

// A plausible latency: roughly normal around `mean`, never below `floor`.
int Latency(double mean, double spread, int floor) {
    // The fraction is cut off before the floor applies: with a floor of 180, a draw of 150.7
    // becomes 150 and then 180. There is no upper limit here, so callers that need one add
    // std::min.
    return std::max(floor, int(Random::gaussian(mean, spread)));
}

}  // namespace

DataStorageScript::Person DataStorageScript::RandomPerson() {
    Person p;
    p.speed = std::clamp(Random::gaussian(1.0, 0.2), 0.7, 1.6);
    p.care = std::clamp(Random::gaussian(1.0, 0.3), 0.4, 1.8);
    p.codeBreakerDigitMs = 1650;
    p.errorCostMs = 600;
    return p;
}

namespace {

std::shared_ptr<CRTStorage> MakeCRT(int n, const DataStorageScript::Person& p) {
    auto r = std::make_shared<CRTStorage>();
    r->TimeStarted = DateTime::Now();
    double elapsed = 3000;
    for (int i = 0; i < n; ++i) {
        CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.ImperativeSignal = Chance(0.5f) ? CRTTestArrowDirection::Left : CRTTestArrowDirection::Right;
        t.ImperativeSignalPosition = Chance(0.5f) ? CRTTestArrowDirection::Left : CRTTestArrowDirection::Right;
        t.InterStimulusIntervalFromPreviousToThisInMilisecs = Random::Range(1000, 3001);
        t.inputType = RandomInput();
        const float outcome = Random::value();
        const float wrong = float(0.06 * p.care), early = float(0.04 * p.care), late = float(0.04 * p.care * p.speed);
        if (outcome >= wrong + early + late) {
            t.ErrorType = ErrorId::None;
            t.Response = t.ImperativeSignal;
            t.LatencyInMilisecs = std::min(1999, Latency(430 * p.speed, 90 * p.speed, 180));
        } else if (outcome < wrong) {
            t.ErrorType = ErrorId::WrongButtonPress;
            t.Response = t.ImperativeSignal == CRTTestArrowDirection::Left ? CRTTestArrowDirection::Right
                                                                           : CRTTestArrowDirection::Left;
            t.LatencyInMilisecs = Latency(380 * p.speed, 90, 150);
        } else if (outcome < wrong + early) {
            t.ErrorType = ErrorId::Anticipation;
            t.Response = t.ImperativeSignal;
            t.LatencyInMilisecs = Random::Range(0, 100);
        } else {
            t.ErrorType = ErrorId::Timeout;
            t.Response = CRTTestArrowDirection::None;
            t.LatencyInMilisecs = CRTTrialStorage::TimeOutMilliseconds;
        }
        elapsed += t.InterStimulusIntervalFromPreviousToThisInMilisecs + t.LatencyInMilisecs;
        r->Trials.push_back(t);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    r->environmentalPerformanceRatingCritical = Chance(0.1f) ? 1 : 0;
    return r;
}

std::shared_ptr<NBackStorage> MakeNBack(int n, const DataStorageScript::Person& p) {
    static const char* const kGlyphs[] = {"1", "2", "3", "5", "6"};
    auto r = std::make_shared<NBackStorage>();
    r->TimeStarted = DateTime::Now();
    double elapsed = 12000;  // the practice cards
    for (int i = 0; i < n; ++i) {
        NBackTrialStorage t;
        t.Stimulus = QString::fromLatin1(kGlyphs[Random::Range(0, 5)]);
        t.inputType = RandomInput();
        const float outcome = Random::value();
        const float wrong = float(std::min(0.45, 0.13 * p.care)), late = float(std::min(0.3, 0.07 * p.speed * p.speed));
        if (outcome >= wrong + late) {
            t.Response = t.Stimulus;
            t.LatencyInMilisecs = std::min(1999, Latency(900 * p.speed, 220, 300));
        } else if (outcome < wrong) {
            t.Response = QString::fromLatin1(kGlyphs[Random::Range(0, 5)]);
            t.LatencyInMilisecs = std::min(1999, Latency(1000, 300, 300));
        } else {
            t.LatencyInMilisecs = 2000;  // no answer in time
        }
        elapsed += 2000;
        r->Trials.push_back(t);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    return r;
}

// `n` digits, or (n < 0) as many as fit the game's time.
std::shared_ptr<DSSTStorage> MakeDSST(int n, const DataStorageScript::Person& p) {
    auto r = std::make_shared<DSSTStorage>();
    r->TimeStarted = DateTime::Now();
    r->GameVersion = Random::Range(0, 1'000'000);
    double elapsed = 0;
    for (int i = 0; n < 0 || i < n; ++i) {
        DSSTTrialStorage t;
        t.inputType = RandomInput();
        t.Errors = Random::value() < 1 - std::min(0.5, 0.1 * p.care) ? 0 : Random::Range(1, 3);
        // The last digit is the one still open when the time is up.
        const bool lastByCount = n >= 0 && i == n - 1;
        const int took = lastByCount ? 0 : Latency(p.codeBreakerDigitMs * p.speed, 350 * p.speed, 400) + int(p.errorCostMs) * t.Errors;
        const bool last = n < 0 ? elapsed + took >= DataStorageScript::kCodeBreakerMilliseconds : lastByCount;
        t.CompletionTimeInMilisecs = last ? 0 : took;
        elapsed += last && n < 0 ? DataStorageScript::kCodeBreakerMilliseconds - elapsed : t.CompletionTimeInMilisecs;
        r->Trials.push_back(t);
        if (last) break;
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed + 800);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    return r;
}

std::shared_ptr<TMTStorage> MakeTMT(int n, const DataStorageScript::Person& p) {
    auto r = std::make_shared<TMTStorage>();
    r->TimeStarted = DateTime::Now();
    r->GameVersion = Random::Range(1, 41);
    double elapsed = 0;
    for (int i = 0; i < n; ++i) {
        TMTTrialStorage t;
        t.GameVersion = r->GameVersion;
        t.inputType = RandomInput();
        t.WrongNodes = Random::value() < 1 - std::min(0.5, 0.1 * p.care) ? 0 : 1;
        t.LostContacts = Random::value() < 1 - std::min(0.5, 0.08 * p.care) ? 0 : 1;
        t.TransitionTimeInMilisecs = Latency(1500 * p.speed, 500 * p.speed, 350) + 900 * (t.WrongNodes + t.LostContacts);
        elapsed += t.TransitionTimeInMilisecs;
        r->Trials.push_back(t);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    return r;
}

}  // namespace

std::shared_ptr<CRTStorage> DataStorageScript::RandomCRT(int minTrials, int maxTrials) { return MakeCRT(Trials(minTrials, maxTrials), {}); }
std::shared_ptr<NBackStorage> DataStorageScript::RandomNBack(int minTrials, int maxTrials) { return MakeNBack(Trials(minTrials, maxTrials), {}); }
std::shared_ptr<DSSTStorage> DataStorageScript::RandomDSST(int minTrials, int maxTrials) { return MakeDSST(Trials(minTrials, maxTrials), {}); }
std::shared_ptr<TMTStorage> DataStorageScript::RandomTMT(int minTrials, int maxTrials) { return MakeTMT(Trials(minTrials, maxTrials), {}); }
std::shared_ptr<CRTStorage> DataStorageScript::CompleteCRT(const Person& p) { return MakeCRT(kSpotterTrials, p); }
std::shared_ptr<NBackStorage> DataStorageScript::CompleteNBack(const Person& p) { return MakeNBack(kSymbolCheckTrials, p); }
std::shared_ptr<DSSTStorage> DataStorageScript::CompleteDSST(const Person& p) { return MakeDSST(-1, p); }
std::shared_ptr<TMTStorage> DataStorageScript::CompleteTMT(const Person& p) { return MakeTMT(kTrailsSegments, p); }

std::shared_ptr<QuestionaireStorage> DataStorageScript::RandomQuestionaire() {
    auto r = std::make_shared<QuestionaireStorage>();
    r->TimeStarted = DateTime::Now();
    for (int i = 0; i < 5; ++i) {
        QuestionStorage q;
        q.TrialNumber = i + 1;
        // Range gives 1 to 5, which the cast takes directly as AnswerId values.
        q.Id = static_cast<AnswerId>(Random::Range(1, 6));
        r->Trials.push_back(q);
    }
    // Answers carry no times of their own here, so the total is drawn directly, from 15 seconds to
    // just under 60.
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(Random::Range(15000, 60000));
    return r;
}

DataStorageScript::Totals DataStorageScript::Generate(MasterStorage& storage, const Options& o) {
    std::int64_t lastStart = 0;
    for (int s = 0; s < o.sessions; ++s) {
        const Person p = o.complete ? RandomPerson() : Person{};
        const auto crt = [&] { return o.complete ? CompleteCRT(p) : RandomCRT(o.minTrials, o.maxTrials); };
        const auto nback = [&] { return o.complete ? CompleteNBack(p) : RandomNBack(o.minTrials, o.maxTrials); };
        const auto dsst = [&] { return o.complete ? CompleteDSST(p) : RandomDSST(o.minTrials, o.maxTrials); };
        const auto tmt = [&] { return o.complete ? CompleteTMT(p) : RandomTMT(o.minTrials, o.maxTrials); };
        SessionStorage& session = storage.CreateNewSession();
        // Sessions made faster than the clock ticks would share a start, and a session's
        // delivery state is found by its start.
        if (session.TimeStarted.Ticks() <= lastStart) session.TimeStarted = DateTime(lastStart + DateTime::TicksPerMillisecond);
        lastStart = session.TimeStarted.Ticks();
        session.SetQuestionaire(RandomQuestionaire());
        session.SetCRT(crt());
        session.SetNBack(nback());
        session.SetDSST(dsst());
        session.SetTMT(tmt());
        session.stage = Games::TMT;
        storage.SaveCompletedSession();
        for (int g = 0; g < o.freePlayPerSession; ++g) {
            switch (Random::Range(0, 5)) {
                case 0: storage.SaveAdHocGame(*crt()); break;
                case 1: storage.SaveAdHocGame(*nback()); break;
                case 2: storage.SaveAdHocGame(*dsst()); break;
                case 3: storage.SaveAdHocGame(*tmt()); break;
                default: storage.SaveAdHocGame(*RandomQuestionaire()); break;
            }
        }
    }
    Totals totals;
    totals.totalSessions = storage.GetTotalSessionsCount();
    totals.crtGamesBoth = storage.GetGameDataCount<CRTStorage>(RetrievalId::Both);
    engine::Debug::Log("totalSessions: " + QString::number(totals.totalSessions));
    engine::Debug::Log("CRTGAMESCOUNT_both: " + QString::number(totals.crtGamesBoth));
    return totals;
}

}  // namespace veska
