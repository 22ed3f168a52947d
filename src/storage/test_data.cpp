#include "storage/test_data.h"

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace veska {
namespace {

using engine::Random;

bool Chance(float p) { return Random::value() < p; }

InputTypes RandomInput() {
    const float r = Random::value();
    return r < 0.85f ? InputTypes::Touch : r < 0.95f ? InputTypes::Mouse : InputTypes::Keyboard;
}

int Trials(int minTrials, int maxTrials) { return Random::Range(minTrials, maxTrials + 1); }

// A plausible latency: roughly normal around `mean`, never below `floor`.
int Latency(double mean, double spread, int floor) {
    return std::max(floor, int(Random::gaussian(mean, spread)));
}

}  // namespace

std::shared_ptr<CRTStorage> DataStorageScript::RandomCRT(int minTrials, int maxTrials) {
    auto r = std::make_shared<CRTStorage>();
    r->TimeStarted = DateTime::Now();
    double elapsed = 3000;
    const int n = Trials(minTrials, maxTrials);
    for (int i = 0; i < n; ++i) {
        CRTTrialStorage t;
        t.TrialNumber = i + 1;
        t.ImperativeSignal = Chance(0.5f) ? CRTTestArrowDirection::Left : CRTTestArrowDirection::Right;
        t.ImperativeSignalPosition = Chance(0.5f) ? CRTTestArrowDirection::Left : CRTTestArrowDirection::Right;
        t.InterStimulusIntervalFromPreviousToThisInMilisecs = Random::Range(1000, 3001);
        t.inputType = RandomInput();
        const float outcome = Random::value();
        if (outcome < 0.86f) {
            t.ErrorType = ErrorId::None;
            t.Response = t.ImperativeSignal;
            t.LatencyInMilisecs = std::min(1999, Latency(430, 90, 180));
        } else if (outcome < 0.92f) {
            t.ErrorType = ErrorId::WrongButtonPress;
            t.Response = t.ImperativeSignal == CRTTestArrowDirection::Left ? CRTTestArrowDirection::Right
                                                                           : CRTTestArrowDirection::Left;
            t.LatencyInMilisecs = Latency(380, 90, 150);
        } else if (outcome < 0.96f) {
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

std::shared_ptr<NBackStorage> DataStorageScript::RandomNBack(int minTrials, int maxTrials) {
    static const char* const kGlyphs[] = {"1", "2", "3", "5", "6"};
    auto r = std::make_shared<NBackStorage>();
    r->TimeStarted = DateTime::Now();
    double elapsed = 12000;  // the practice cards
    const int n = Trials(minTrials, maxTrials);
    for (int i = 0; i < n; ++i) {
        NBackTrialStorage t;
        t.Stimulus = QString::fromLatin1(kGlyphs[Random::Range(0, 5)]);
        t.inputType = RandomInput();
        const float outcome = Random::value();
        if (outcome < 0.8f) {
            t.Response = t.Stimulus;
            t.LatencyInMilisecs = std::min(1999, Latency(900, 250, 300));
        } else if (outcome < 0.93f) {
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

std::shared_ptr<DSSTStorage> DataStorageScript::RandomDSST(int minTrials, int maxTrials) {
    auto r = std::make_shared<DSSTStorage>();
    r->TimeStarted = DateTime::Now();
    r->GameVersion = Random::Range(0, 1'000'000);
    double elapsed = 0;
    const int n = Trials(minTrials, maxTrials);
    for (int i = 0; i < n; ++i) {
        DSSTTrialStorage t;
        t.inputType = RandomInput();
        t.Errors = Chance(0.9f) ? 0 : Random::Range(1, 3);
        // The last digit is the one still open when the time is up.
        t.CompletionTimeInMilisecs = i == n - 1 ? 0 : Latency(1300, 350, 400);
        elapsed += t.CompletionTimeInMilisecs;
        r->Trials.push_back(t);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed + 800);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    return r;
}

std::shared_ptr<TMTStorage> DataStorageScript::RandomTMT(int minTrials, int maxTrials) {
    auto r = std::make_shared<TMTStorage>();
    r->TimeStarted = DateTime::Now();
    r->GameVersion = Random::Range(1, 41);
    double elapsed = 0;
    const int n = Trials(minTrials, maxTrials);
    for (int i = 0; i < n; ++i) {
        TMTTrialStorage t;
        t.GameVersion = r->GameVersion;
        t.inputType = RandomInput();
        t.WrongNodes = Chance(0.9f) ? 0 : 1;
        t.LostContacts = Chance(0.92f) ? 0 : 1;
        t.TransitionTimeInMilisecs = Latency(1500, 500, 350) + 900 * (t.WrongNodes + t.LostContacts);
        elapsed += t.TransitionTimeInMilisecs;
        r->Trials.push_back(t);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(elapsed);
    r->environmentalPerformanceRatingAverage = Random::Range(15, 19);
    return r;
}

std::shared_ptr<QuestionaireStorage> DataStorageScript::RandomQuestionaire() {
    auto r = std::make_shared<QuestionaireStorage>();
    r->TimeStarted = DateTime::Now();
    for (int i = 0; i < 5; ++i) {
        QuestionStorage q;
        q.TrialNumber = i + 1;
        q.Id = static_cast<AnswerId>(Random::Range(1, 6));
        r->Trials.push_back(q);
    }
    r->TimeCompleted = r->TimeStarted.AddMilliseconds(Random::Range(15000, 60000));
    return r;
}

DataStorageScript::Totals DataStorageScript::Generate(MasterStorage& storage, const Options& o) {
    for (int s = 0; s < o.sessions; ++s) {
        SessionStorage& session = storage.CreateNewSession();
        session.SetQuestionaire(RandomQuestionaire());
        session.SetCRT(RandomCRT(o.minTrials, o.maxTrials));
        session.SetNBack(RandomNBack(o.minTrials, o.maxTrials));
        session.SetDSST(RandomDSST(o.minTrials, o.maxTrials));
        session.SetTMT(RandomTMT(o.minTrials, o.maxTrials));
        session.stage = Games::TMT;
        storage.SaveCompletedSession();
        for (int g = 0; g < o.freePlayPerSession; ++g) {
            switch (Random::Range(0, 5)) {
                case 0: storage.SaveAdHocGame(*RandomCRT(o.minTrials, o.maxTrials)); break;
                case 1: storage.SaveAdHocGame(*RandomNBack(o.minTrials, o.maxTrials)); break;
                case 2: storage.SaveAdHocGame(*RandomDSST(o.minTrials, o.maxTrials)); break;
                case 3: storage.SaveAdHocGame(*RandomTMT(o.minTrials, o.maxTrials)); break;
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
