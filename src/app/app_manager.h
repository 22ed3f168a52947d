#pragma once
// The one long-lived coordinator: which scene comes next, free play or session, where a finished
// result goes, the audio preference, and the score-to-graph mapping.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "app/editions.h"
#include "app/localisation/strings.h"
#include "app/menu/menu_state.h"
#include "storage/game_types.h"

namespace veska {

class AbstractStorage;
class CRTStorage;
class NBackStorage;
class DSSTStorage;
class TMTStorage;
class QuestionaireStorage;
class PerformanceData;
class SessionStorage;

class AppManager : public engine::Behaviour {
public:
    bool freePlay = false;
    Strings strings;
    Games lastFreeplayGame = Games::CRT;
    // Frames until the menu's screen-change sound plays (the camera's source; 1 plays it).
    int playTransitionSound = 0;
    // What the menu scenes remember between them.
    MenuState menu;
    // A session was completed and stored since the menu last offered its results.
    bool sessionCompleted = false;
    // The flow of the edition this run was opened as; its entry scene installs it.
    EditionFlow editionFlow;
    // Where leaving a session ends up: the edition flow's home scene.
    static QString HomeScene();

    // The singleton; finds one in the loaded scene when none is registered yet.
    static AppManager* Instance();
    // The singleton, created on its own object when the scene brought none.
    static AppManager* Ensure();

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void StartTest();
    // Begin test: with a session of this user left unfinished, asks whether to continue it or to
    // start again; otherwise starts a session.
    void StartOrContinueTest();
    // Continues the unfinished session at its first unfinished part (the pending session on
    // disk unless it is still the active one); it is then stored as if never left.
    void ContinueSession();
    // The first part of a session without its result (questionnaire, then the tasks in session
    // order); none when all five are there.
    static std::optional<Games> FirstUnfinished(const SessionStorage& session);
    // The localised name of a part as the continue question names it (none: Trails, whose
    // results were all that was left).
    static Strings::S NameOfPart(std::optional<Games> part);
    // Leaving a session: the back key asks first (QuitPopup::Ask).
    static bool InSessionScene();
    void FreeplayGameSelected(const QString& game);
    void GameOver(std::shared_ptr<QuestionaireStorage> record);
    void GameOver(std::shared_ptr<CRTStorage> record);
    void GameOver(std::shared_ptr<NBackStorage> record);
    void GameOver(std::shared_ptr<DSSTStorage> record);
    void GameOver(std::shared_ptr<TMTStorage> record);
    void FreePlayOver(AbstractStorage& record);
    static void GamePerformanceData(const PerformanceData& perfData);
    static void AcceptTandCs();
    static void CheckAudioStatus();
    // The localised text for `key`; "" before the app manager exists.
    static QString GetString(Strings::S key);
    // Switches the interface language (a table language name) and remembers nothing; the
    // language screen stores the preference.
    static void ApplyLanguage(const QString& language);

    // After a results screen: the next task, or the session saved and back to the menu. When
    // the session cannot be saved the screen stays and the user is told; OK tries again.
    void AdvanceSession();

    // The free-play game just played, stored or not: its results screen shows this one.
    std::shared_ptr<AbstractStorage> lastFreePlayRecord;
    bool lastFreePlaySaved = true;
    // Every result the user was told could not be stored in this run, with the message shown.
    struct UnsavedResult {
        QString type;  // the record type, e.g. "CRTStorage"
        QString message;
    };
    std::vector<UnsavedResult> unsavedResults;

    // Tells the user why something could not be stored or read, over the screen shown (or the
    // one being loaded); `onOk` runs when the message is closed.
    static void TellUser(Strings::S key, std::function<void()> onOk = {});
    static void TellUser(const QString& text, std::function<void()> onOk = {});
    // What to tell the user when a save failed: `head` and the cause (a full or read-only disk,
    // no access, a file or folder in the way, with its path); `generic` when the cause is unknown.
    static QString StorageFailureText(Strings::S head, Strings::S generic, const std::exception& e);

    static int BallGraphYFromScore(int score);
    // Red at 0 through yellow to green at 4000.
    static QColor ColourFromScore(int score);

    // -- build properties --
    // The build target's platform (VESKA_PLATFORM: Linux for a Linux build, Android for Qt for
    // Android) and the phone canvases (VESKA_USE_PHONE_VISUALS, off by default).
    static constexpr PlatformTypes PlatformType = PlatformTypes::VESKA_PLATFORM_TYPE;
    static constexpr bool UsePhoneVisuals = VESKA_USE_PHONE_VISUALS;
    static constexpr bool UseAppStoreTandCs = true;
    static bool HasUnsentNimboData();

    // The session being taken, or null.
    static SessionStorage* ActiveSession();
    // "{0:#}": a whole number rounded half away from zero; nothing for 0.
    static QString FormatWhole(double value);

private:
    void attachToSession(const char* slot);
    void noteUnsaved(const AbstractStorage& record, const QString& message);
    struct Notice {
        Strings::S key;
        std::function<void()> onOk;
        QString text = {};  // shown instead of the key's text when set
    };
    std::optional<Notice> pendingNotice_;
    bool sessionUnsavedNoted_ = false;
    bool prefsNoticeShown_ = false;
    int sceneLoadedId_ = -1;
    static inline AppManager* instance_ = nullptr;
    friend class QuitPopup;
    // A task stopped under the quit popup hands over nothing until the next scene.
    bool taskStopped_ = false;
};

// Clinic edition start: logs "CLINIC mode" and opens the main menu on its first frame.
class AppEntry : public engine::Behaviour {
public:
    void Start() override;
};

class BeginTest : public engine::Behaviour {
public:
    void StartTest();
};

// Leaves a running task for the edition's entry scene; the task's result is not stored. In a
// session the pending session and the results finished so far stay, to be continued.
class QuitPopup : public engine::Behaviour {
public:
    void Quit();
    // The back key in a session: asks whether to leave it. A task in progress stops at once (its
    // timing would no longer hold), so the other answer starts that task again.
    static void Ask();
};

// A development aid: one second after it appears in a task scene it fabricates a result for that
// task and hands it over.
class TestAutoCompleteGame : public engine::Behaviour {
public:
    void Start() override;
    void Complete();
};

}  // namespace veska
