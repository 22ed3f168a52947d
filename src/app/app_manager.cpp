#include "app/app_manager.h"

#include <cmath>
#include <exception>

#include "app/editions.h"
#include "app/localisation/language_fonts.h"
#include "app/ui/choice_popup.h"
#include "app/ui/storage_notice.h"
#include "engine/ui.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/world.h"
#include "storage/abstract_storage.h"
#include "storage/crt_storage.h"
#include "storage/date_time.h"
#include "storage/dsst_storage.h"
#include "storage/master_storage.h"
#include "storage/nback_storage.h"
#include "storage/questionaire_storage.h"
#include "storage/record_types.h"
#include "storage/session_storage.h"
#include "storage/tmt_storage.h"
#include "task_framework/performance.h"
#include "task_framework/veska_game.h"

namespace veska {

using engine::Debug;
using engine::PlayerPrefs;
using engine::SceneManager;

// Returns the registered manager at once, otherwise searches the current world and registers what
// it finds. The result is null when there is no world or no manager in it, so callers check it.
AppManager* AppManager::Instance() {
    if (instance_) return instance_;
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    if (auto* found = w->FindObjectOfType<AppManager>(true)) {
        instance_ = found;
        // Registered here before its Awake may have run; Awake accepts that because it only
        // rejects an instance other than itself.
        found->gameObject()->DontDestroyOnLoad();
    }
    return instance_;
}

// Null only when there is no current world. The new component is registered by its own Awake, not
// here.
AppManager* AppManager::Ensure() {
    if (AppManager* a = Instance()) return a;
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    return w->Create("AppManager")->AddComponent<AppManager>();
}

void AppManager::Awake() {
    if (instance_ && instance_ != this) {
        // A copy that arrived with a reloaded scene: the first one stays.
        engine::Destroy(gameObject());
        return;
    }
    instance_ = this;
    gameObject()->DontDestroyOnLoad();
    strings.Awake();
    // Every record stores the interface language it was taken in.
    AbstractStorage::SetLanguageSource([] {
        const QString language = Strings::CurrentLanguage();
        return language.isEmpty() ? Strings::DefaultLanguage : language;
    });
    // Every start begins in English (the language screen comes first); --lang pre-selects one.
    ApplyLanguage(LanguageOverride().isEmpty() ? Strings::DefaultLanguage : LanguageOverride());
    CheckAudioStatus();
    taskStopped_ = false;
    sceneLoadedId_ = SceneManager::AddSceneLoaded([this](const QString&) { taskStopped_ = false; });
    // A preferences file that cannot be written (user list, language, credentials) is said like
    // a result that cannot be stored, once until a write succeeds again.
    engine::PlayerPrefs::SetSaveFailureHandler([](const engine::FileError& e) {
        AppManager* app = Instance();
        if (!app || app->prefsNoticeShown_) return;
        app->prefsNoticeShown_ = true;
        TellUser(StorageFailureText(Strings::S::PreferencesNotSaved, Strings::S::PreferencesNotSaved, e));
    });
}

QString AppManager::StorageFailureText(Strings::S head, Strings::S generic, const std::exception& e) {
    const auto* file = dynamic_cast<const engine::FileError*>(&e);
    const engine::WriteFailure failure = file ? file->failure() : engine::WriteFailure::Other;
    Strings::S cause;
    switch (failure) {
        case engine::WriteFailure::DiskFull: cause = Strings::S::StorageFull; break;
        case engine::WriteFailure::ReadOnly: cause = Strings::S::StorageReadOnly; break;
        case engine::WriteFailure::PermissionDenied: cause = Strings::S::StorageDenied; break;
        case engine::WriteFailure::InTheWay: cause = Strings::S::StorageInTheWay; break;
        default: return GetString(generic);
    }
    // A full-width full stop carries its own space (Chinese, Japanese).
    QString text = GetString(head);
    if (!text.endsWith(u'。')) text += u' ';
    text += GetString(cause);
    // The path reads left to right in every language (marks keep its slashes in place in Arabic).
    if (failure == engine::WriteFailure::InTheWay && !file->path().isEmpty())
        text += QStringLiteral("\n\u200E") + file->path() + QStringLiteral("\u200E");
    return text;
}

QString AppManager::GetString(Strings::S key) { return Strings::ActiveString(key); }

void AppManager::ApplyLanguage(const QString& language) {
    const QString chosen = Strings::IsLanguage(language) ? language : Strings::DefaultLanguage;
    if (Strings* table = Strings::Active()) table->SetLanguage(chosen);
    const QString first = FontFamiliesFor(chosen).value(0, "Noto Sans");
    engine::Text::familyFor = [first](const QString&) { return first; };
    engine::Text::InvalidateAll();
}

void AppManager::OnDestroy() {
    if (sceneLoadedId_ >= 0) SceneManager::RemoveSceneLoaded(sceneLoadedId_);
    if (instance_ == this) {
        instance_ = nullptr;
        engine::PlayerPrefs::SetSaveFailureHandler(nullptr);
    }
}

void AppManager::Update() {
    // A message meant for the screen being loaded waits for it.
    if (pendingNotice_ && !SceneManager::loadPending()) {
        Notice n = std::move(*pendingNotice_);
        pendingNotice_.reset();
        StorageNotice::Show(n.text.isEmpty() ? GetString(n.key) : n.text, std::move(n.onOk));
    }
    if (prefsNoticeShown_ && !engine::PlayerPrefs::LastSaveError()) prefsNoticeShown_ = false;
    // The device back key leaves a session, after asking; the menus handle it themselves.
    // The back key closes the popup on top first, anywhere.
    if (engine::Input::GetKeyDown(Qt::Key_Escape) && !SceneManager::loadPending() && !ChoicePopup::CloseTopForBackKey() &&
        !freePlay && ActiveSession() && InSessionScene())
        QuitPopup::Ask();
    if (playTransitionSound > 0) {
        if (playTransitionSound == 1)
            if (engine::Camera* cam = engine::Camera::main())
                if (auto* src = cam->gameObject()->GetComponent<engine::AudioSource>()) src->Play();
        --playTransitionSound;
    }
}

SessionStorage* AppManager::ActiveSession() { return MasterStorage::Instance().ActiveSession(); }

void AppManager::StartTest() {
    freePlay = false;
    sessionCompleted = false;
    sessionUnsavedNoted_ = false;
    SessionStorage& session = MasterStorage::Instance().CreateNewSession();
    session.stage = Games::Questionnaire;
    SceneManager::LoadScene("Questionnaire");
}

// The back key asks about leaving only in the scenes listed here, so a new scene that belongs to a
// session has to be added to the list.
bool AppManager::InSessionScene() {
    const QString scene = SceneManager::activeSceneName();
    for (const char* name : {"Questionnaire", "InstructionsScene", "CRT", "NBack", "DSST", "TMT", "GamificationScene"})
        if (scene == name) return true;
    return false;
}

// The order of the checks must agree with the order in which GameOver and AdvanceSession move the
// stage; otherwise a continued session would resume at a different part than an uninterrupted one.
std::optional<Games> AppManager::FirstUnfinished(const SessionStorage& s) {
    if (!s.Questionaire()) return Games::Questionnaire;
    if (!s.CRT()) return Games::CRT;
    if (!s.NBack()) return Games::NBack;
    if (!s.DSST()) return Games::DSST;
    if (!s.TMT()) return Games::TMT;
    return std::nullopt;
}

Strings::S AppManager::NameOfPart(std::optional<Games> part) {
    switch (part.value_or(Games::TMT)) {
        case Games::Questionnaire: return Strings::S::Questionnaire;
        case Games::CRT: return Strings::S::Spotter;
        case Games::NBack: return Strings::S::SymbolCheck;
        case Games::DSST: return Strings::S::CodeBreaker;
        case Games::TMT: return Strings::S::Trails;
    }
    return Strings::S::Trails;
}

void AppManager::StartOrContinueTest() {
    MasterStorage& storage = MasterStorage::Instance();
    SessionStorage* unfinished = ActiveSession();
    if (!unfinished && storage.HasPendingSession()) {
        bool lost = false;
        try {
            storage.RestoreTemporarySession();
            unfinished = ActiveSession();
        } catch (const std::exception& e) {
            // Nothing of it can be read back: there is nothing to continue.
            Debug::LogError(QString("Could not read the unfinished session: ") + e.what());
            lost = true;
        }
        // Said over the next screen; what could not be read is kept aside on disk.
        if (lost || storage.PendingRebuilt())
            TellUser(lost ? Strings::S::PendingSessionLost : Strings::S::PendingSessionRebuilt);
    }
    if (!unfinished) return StartTest();
    ChoicePopup::Show("ContinueSessionPopup", GetString(Strings::S::ContinueSessionPopup), GetString(NameOfPart(FirstUnfinished(*unfinished))),
                      {"StartNewSessionButton", GetString(Strings::S::StartNewSession), [this] { StartTest(); }},
                      {"ContinueSessionButton", GetString(Strings::S::ContinueSession), [this] { ContinueSession(); }});
}

void AppManager::ContinueSession() {
    MasterStorage& storage = MasterStorage::Instance();
    if (!ActiveSession()) storage.RestoreTemporarySession();
    SessionStorage* s = ActiveSession();
    if (!s) return StartTest();
    freePlay = false;
    sessionUnsavedNoted_ = false;
    // The place to resume follows from the results present, not from the stored stage. With the
    // questionnaire and Spotter stored, the next part is NBack and its instructions open, even if
    // the Spotter results screen had not been left yet.
    const std::optional<Games> next = FirstUnfinished(*s);
    // With every result there, only the Trails results and the completion were left.
    s->stage = next.value_or(Games::TMT);
    // Done after the stage is set and before the scene loads, so the session is written in the
    // state it resumes from. A failure here is only logged and the session goes on in memory.
    attachToSession("continuing the session");
    if (!next) SceneManager::LoadScene("GamificationScene");
    else if (*next == Games::Questionnaire) SceneManager::LoadScene("Questionnaire");
    else SceneManager::LoadScene("InstructionsScene");
}

// The choice is kept in lastFreeplayGame, which FreePlayOver reads later to pick the next screen.
// A name that matches no game leaves the earlier choice in place.
void AppManager::FreeplayGameSelected(const QString& game) {
    freePlay = true;
    if (game == "Questionnaire") {
        lastFreeplayGame = Games::Questionnaire;
        SceneManager::LoadScene("Questionnaire");
        return;
    }
    for (Games g : {Games::CRT, Games::DSST, Games::NBack, Games::TMT})
        if (game == ToString(g)) lastFreeplayGame = g;
    SceneManager::LoadScene("InstructionsScene");
}

void AppManager::attachToSession(const char* slot) {
    // Keep what the participant has done so far on disk: a crash must not cost earlier tasks.
    try {
        MasterStorage::Instance().SaveTemporarySession();
    } catch (const std::exception& e) {
        Debug::LogError(QString("Could not save the pending session after ") + slot + ": " + e.what());
    }
}

// There is one waiting slot, so a second message during the same load replaces the first along
// with its onOk. With no manager to hold it, the message is shown at once.
void AppManager::TellUser(Strings::S key, std::function<void()> onOk) {
    AppManager* app = Instance();
    if (app && SceneManager::loadPending()) {
        app->pendingNotice_ = Notice{key, std::move(onOk)};
        return;
    }
    StorageNotice::Show(GetString(key), std::move(onOk));
}

void AppManager::TellUser(const QString& text, std::function<void()> onOk) {
    AppManager* app = Instance();
    if (app && SceneManager::loadPending()) {
        app->pendingNotice_ = Notice{Strings::S::StorageNotWritable, std::move(onOk), text};
        return;
    }
    StorageNotice::Show(text, std::move(onOk));
}

// Finds the record's type name by comparing the addresses of the field tables, which works as long
// as a record returns the same table object as its type entry. Without a match the type stays
// empty.
void AppManager::noteUnsaved(const AbstractStorage& record, const QString& message) {
    QString type;
    for (const RecordType& t : AllRecordTypes())
        if (&t.fields() == &record.fields()) type = t.name;
    unsavedResults.push_back({type, message});
}

void AppManager::GameOver(std::shared_ptr<QuestionaireStorage> record) {
    if (taskStopped_) return;
    if (freePlay || !ActiveSession()) {
        lastFreePlayRecord = record;
        return FreePlayOver(*record);
    }
    ActiveSession()->SetQuestionaire(std::move(record));
    ActiveSession()->stage = Games::CRT;
    attachToSession("the questionnaire");
    if (editionFlow.partStored) return editionFlow.partStored(Games::Questionnaire);
    SceneManager::LoadScene("InstructionsScene");
}

void AppManager::GameOver(std::shared_ptr<CRTStorage> record) {
    if (taskStopped_) return;
    if (freePlay || !ActiveSession()) {
        lastFreePlayRecord = record;
        return FreePlayOver(*record);
    }
    ActiveSession()->SetCRT(std::move(record));
    attachToSession("Spotter");
    if (editionFlow.partStored) return editionFlow.partStored(Games::CRT);
    SceneManager::LoadScene("GamificationScene");
}

void AppManager::GameOver(std::shared_ptr<NBackStorage> record) {
    if (taskStopped_) return;
    if (freePlay || !ActiveSession()) {
        lastFreePlayRecord = record;
        return FreePlayOver(*record);
    }
    ActiveSession()->SetNBack(std::move(record));
    attachToSession("Symbol Check");
    if (editionFlow.partStored) return editionFlow.partStored(Games::NBack);
    SceneManager::LoadScene("GamificationScene");
}

void AppManager::GameOver(std::shared_ptr<DSSTStorage> record) {
    if (taskStopped_) return;
    if (freePlay || !ActiveSession()) {
        lastFreePlayRecord = record;
        return FreePlayOver(*record);
    }
    ActiveSession()->SetDSST(std::move(record));
    attachToSession("Code Breaker");
    if (editionFlow.partStored) return editionFlow.partStored(Games::DSST);
    SceneManager::LoadScene("GamificationScene");
}

void AppManager::GameOver(std::shared_ptr<TMTStorage> record) {
    if (taskStopped_) return;
    if (freePlay || !ActiveSession()) {
        lastFreePlayRecord = record;
        return FreePlayOver(*record);
    }
    ActiveSession()->SetTMT(std::move(record));
    attachToSession("Trails");
    if (editionFlow.partStored) return editionFlow.partStored(Games::TMT);
    SceneManager::LoadScene("GamificationScene");
}

void AppManager::FreePlayOver(AbstractStorage& record) {
    if (lastFreePlayRecord.get() != &record) lastFreePlayRecord.reset();
    lastFreePlaySaved = true;
    try {
        MasterStorage::Instance().SaveAdHocGame(record);
    } catch (const std::exception& e) {
        Debug::LogError(QString("Could not store the free-play result: ") + e.what());
        // Said on the next screen, which still shows the game just played.
        lastFreePlaySaved = false;
        const QString message = StorageFailureText(Strings::S::ResultNotSavedBecause, Strings::S::ResultNotSaved, e);
        noteUnsaved(record, message);
        pendingNotice_ = Notice{Strings::S::ResultNotSaved, {}, message};
    }
    SceneManager::LoadScene(lastFreeplayGame == Games::Questionnaire ? HomeScene() : QStringLiteral("GamificationScene"));
}

void AppManager::AdvanceSession() {
    if (freePlay) {
        SceneManager::LoadScene(HomeScene());
        return;
    }
    SessionStorage* s = ActiveSession();
    if (!s) {
        SceneManager::LoadScene(HomeScene());
        return;
    }
    switch (s->stage) {
        case Games::CRT: s->stage = Games::NBack; break;
        case Games::NBack: s->stage = Games::DSST; break;
        case Games::DSST: s->stage = Games::TMT; break;
        case Games::TMT:
            try {
                MasterStorage::Instance().SaveCompletedSession();
            } catch (const std::exception& e) {
                Debug::LogError(QString("Could not store the completed session: ") + e.what());
                // The session stays in memory (and pending on disk as far as it could be
                // written); the results screen stays until it is saved.
                const QString message =
                    StorageFailureText(Strings::S::SessionNotSavedBecause, Strings::S::SessionNotSaved, e);
                if (!sessionUnsavedNoted_) {
                    sessionUnsavedNoted_ = true;
                    for (const AbstractStorage* r : {static_cast<const AbstractStorage*>(s->Questionaire().get()),
                                                     static_cast<const AbstractStorage*>(s->CRT().get()),
                                                     static_cast<const AbstractStorage*>(s->NBack().get()),
                                                     static_cast<const AbstractStorage*>(s->DSST().get()),
                                                     static_cast<const AbstractStorage*>(s->TMT().get())})
                        if (r) noteUnsaved(*r, message);
                }
                TellUser(message, [this] { AdvanceSession(); });
                return;
            }
            sessionUnsavedNoted_ = false;
            sessionCompleted = true;
            SceneManager::LoadScene(HomeScene());
            return;
        case Games::Questionnaire: return;
    }
    attachToSession("the results");
    SceneManager::LoadScene("InstructionsScene");
}

QString AppManager::FormatWhole(double value) {
    const double r = std::round(value);  // half away from zero, as the format does
    // Also catches negative zero: -0.4 rounds to -0, which equals 0 and gives an empty string. 2.5
    // gives "3" and -2.5 gives "-3".
    if (r == 0) return QString();
    return QString::number(qint64(r));
}

void AppManager::GamePerformanceData(const PerformanceData& perfData) {
    Debug::Log("perfData.avgFrameUpdate: " + FormatWhole(double(perfData.avgFrameUpdate()) * 1000.0));
    Debug::Log("perfData.GetCriticalSpikes: " + QString::number(perfData.GetCriticalSpikes(0.05f)));
}

void AppManager::AcceptTandCs() {
    PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    PlayerPrefs::Save();
}

// Only the exact value "Off" mutes; a missing preference or any other text means full volume.
void AppManager::CheckAudioStatus() {
    engine::AudioListener::volume = PlayerPrefs::GetString("Audio", "") == "Off" ? 0.0f : 1.0f;
}

// Maps 0 to -270, 2000 to 0 and 4000 to 270. The division drops the fraction: 1001 gives 540540 /
// 4000 = 135, so -135. The product is taken in 64 bits because it would overflow an int above a
// score of 3976821. Scores are not clamped, so 5000 gives 405.
int AppManager::BallGraphYFromScore(int score) {
    // Whole-number arithmetic, as the graphs lay balls out on whole pixels.
    return int(std::int64_t(score) * 540 / 4000 - 270);
}

// Scores outside 0 to 4000 take the end colours. Each half of the range is one blend: 1000 gives t
// = 0.25, so halfway from red to yellow, which is (237, 136, 56).
QColor AppManager::ColourFromScore(int score) {
    const double t = std::clamp(score / 4000.0, 0.0, 1.0);
    const QColor red(0xe5, 0x48, 0x4d), yellow(0xf5, 0xc8, 0x23), green(0x3c, 0xc4, 0x7c);
    const auto mix = [](const QColor& a, const QColor& b, double u) {
        return QColor(int(std::lround(a.red() + (b.red() - a.red()) * u)), int(std::lround(a.green() + (b.green() - a.green()) * u)),
                      int(std::lround(a.blue() + (b.blue() - a.blue()) * u)));
    };
    return t < 0.5 ? mix(red, yellow, t * 2) : mix(yellow, green, (t - 0.5) * 2);
}

QString AppManager::HomeScene() {
    const AppManager* app = Instance();
    return app ? app->editionFlow.Home() : EditionFlow{}.Home();
}

bool AppManager::HasUnsentNimboData() {
    if (const AppManager* app = Instance(); app && app->editionFlow.unsentData) return app->editionFlow.unsentData();
    return PlayerPrefs::GetInt("NimboSentSessionsCount", 0) < MasterStorage::Instance().GetTotalSessionsCount();
}

// ---- companions ---------------------------------------------------------------------------

void AppEntry::Start() {
    Debug::Log("CLINIC mode");
    SceneManager::LoadScene("MenuScene");
}

void BeginTest::StartTest() {
    if (AppManager* a = AppManager::Ensure()) a->StartOrContinueTest();
}

void QuitPopup::Quit() { SceneManager::LoadScene(AppManager::HomeScene()); }

void QuitPopup::Ask() {
    engine::World* w = engine::World::current();
    if (!w) return;
    // A timed task cannot pause: the trial on screen would count the time the question was up.
    bool taskStopped = false;
    for (VESKAGame* game : w->FindObjectsOfType<VESKAGame>()) {
        game->StopAllCoroutines();
        game->CancelInvoke();
        game->setEnabled(false);
        taskStopped = true;
    }
    if (taskStopped)
        if (AppManager* app = AppManager::Instance()) app->taskStopped_ = true;
    auto leave = [] { SceneManager::LoadScene(AppManager::HomeScene()); };
    using S = Strings::S;
    if (taskStopped) {
        ChoicePopup::Show("QuitPopup", AppManager::GetString(S::LeaveSessionTaskStopped), QString(),
                          {"QuitSessionButton", AppManager::GetString(S::LeaveSession), leave},
                          {"RestartTaskButton", AppManager::GetString(S::RestartTask),
                           [] { SceneManager::LoadScene("InstructionsScene"); }})
            ->backAnswer = 1;
    } else {
        ChoicePopup::Show("QuitPopup", AppManager::GetString(S::LeaveSessionPopup), QString(),
                          {"QuitSessionButton", AppManager::GetString(S::LeaveSession), leave},
                          {"StayInSessionButton", AppManager::GetString(S::StayInSession), {}})
            ->backAnswer = 1;
    }
}

void TestAutoCompleteGame::Start() {
    // Invoke finds the method by name, so it has to be registered first.
    RegisterMethod("Complete", [this] { Complete(); });
    Invoke("Complete", 1.0f);
}

namespace {
// Builds a record with ten default trials. With seconds at 0 both times are read from the clock;
// with 25 the completion is set 25000 ms after the start.
template <class Record, class Trial> std::shared_ptr<Record> fabricate(int seconds) {
    auto r = std::make_shared<Record>();
    r->TimeStarted = DateTime::Now();
    r->TimeCompleted = seconds > 0 ? r->TimeStarted.AddMilliseconds(seconds * 1000.0) : DateTime::Now();
    for (int i = 0; i < 10; ++i) r->Trials.push_back(Trial());
    return r;
}
}  // namespace

// Picks the record type from the active scene's name and does nothing in other scenes. The record
// takes the same GameOver path as a real result, so it is stored in the session or as a free-play
// game.
void TestAutoCompleteGame::Complete() {
    AppManager* app = AppManager::Ensure();
    if (!app) return;
    const QString scene = SceneManager::activeSceneName();
    if (scene == "CRT") app->GameOver(fabricate<CRTStorage, CRTTrialStorage>(0));
    else if (scene == "NBack") app->GameOver(fabricate<NBackStorage, NBackTrialStorage>(0));
    else if (scene == "TMT") app->GameOver(fabricate<TMTStorage, TMTTrialStorage>(25));
    else if (scene == "DSST") app->GameOver(fabricate<DSSTStorage, DSSTTrialStorage>(0));
}

}  // namespace veska
