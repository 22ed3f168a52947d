#pragma once
// The session of the web and partner-study editions: intro → inter-task scene → questionnaire →
// inter-task scene → each task's instructions and task → inter-task scene … → summary → outro.
// No results screens: each part goes to the web backend as soon as it is stored, and the
// inter-task scene shows how that went.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "storage/delivery_record.h"
#include "storage/game_types.h"

namespace veska {

class SessionStorage;
class WebSubmission;

class WebFlow {
public:
    enum class Edition { Web, Kivra };

    // Makes the edition's flow the app's (its entry scene calls this).
    static void Install(Edition edition);
    static Edition CurrentEdition();
    // The edition's entry scene ("WebIntro" or "KivraIntro").
    static QString IntroScene();

    // The intro's begin button: a participant (created on first use) and, when a session of it
    // was left unfinished (kept on disk across restarts), the question whether to continue it or
    // to start again; otherwise a new session.
    static void Begin();
    // Sends, in the background, every part of the participant's earlier completed sessions the
    // backend has not accepted yet, oldest first; a part already on its way is not sent again.
    // Returns how many parts were sent off.
    static int SendWaiting();
    // Stored sessions of the participant with a part the backend has not accepted: those that
    // can still be sent, and those holding a part whose stored result cannot become a request.
    struct Counts {
        int waiting = 0;
        int cannotBeSent = 0;
    };
    static Counts WaitingCounts();
    // A new session and the inter-task scene from its first stage (an unfinished one is dropped).
    static void StartNew();
    // Continues the unfinished session at its first part without a result: the inter-task scene
    // takes up from that part, parts the backend accepted before stay accepted, and finished
    // parts it never accepted are sent again now.
    static void Continue();
    // Parts of `session` the backend has accepted, kept in its delivery file: bit (part − 1).
    static int AcceptedParts(const SessionStorage& session);
    // Notes in the session's delivery file that the backend accepted part 1 … 5.
    // False (and why, in `problem`) when it could not be noted: the part is then sent again.
    static bool NoteAccepted(const SessionStorage& session, int part, QString* problem = nullptr);
    // A part was stored in the active session: move the session on, send the part, show the
    // inter-task scene (after Trails the session is completed and saved first).
    static void PartStored(Games part);

    // The session being taken, or the one just completed (the summary and retries read it).
    static std::shared_ptr<SessionStorage> Session();
    // Sends part 1 … 5 of `session`, reporting to the inter-task scene's outcome callbacks.
    static void SubmitPart(WebSubmission& web, const SessionStorage& session, int part);
    // Part number of a task: questionnaire 1, Spotter 2, Symbol Check 3, Code Breaker 4, Trails 5.
    static int PartOf(Games game);
    // Selects a participant user when none is selected (these editions have no user list).
    static void EnsureParticipant();

};

// What the web and partner editions keep from scene to scene in one run of the app: the
// edition, the session being taken, what is on its way to the backend and the inter-task
// scene's progress. The entry point owns one for its run (as it owns the platform link; a test
// may make its own); WebFlow and the inter-task scene reach it through Current().
class WebFlowContext {
public:
    // Becomes the current context; the one before it is current again when this one goes.
    WebFlowContext();
    ~WebFlowContext();
    WebFlowContext(const WebFlowContext&) = delete;
    WebFlowContext& operator=(const WebFlowContext&) = delete;
    static WebFlowContext& Current();

    WebFlow::Edition edition = WebFlow::Edition::Web;
    // The session being taken, or the one just completed.
    std::shared_ptr<SessionStorage> session;
    // Parts on their way, by session start and part: an answer still to come is not doubled.
    std::set<std::pair<std::int64_t, int>> onTheirWay;
    // The user's queue, held while earlier sessions' parts are on their way: a `web submit`
    // meanwhile must not send them too.
    std::unique_ptr<DeliveryLock> sending;
    // Inter-task visits so far: 0 … 4 before the five parts, 5 after the last.
    int stage = 0;
    // Outcome of sending each part (questionnaire, Spotter, Symbol Check, Code Breaker, Trails):
    // the inter-task scene's dataSent, dataSendFailed, or null while unknown.
    std::array<QString, 5> outcomes;
    // Why a part was refused (empty while accepted or unknown), in English like the scene.
    std::array<QString, 5> causes;

private:
    WebFlowContext* previous_ = nullptr;
    static WebFlowContext* current_;
};

}  // namespace veska
