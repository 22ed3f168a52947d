#pragma once
// The submit screen: sends every stored session the platform has not wholly accepted (oldest
// first, each part once) as soon as it is shown, shows what the newest session held and how many
// sessions wait, and offers a retry with the cause when a part did not go through. A
// registration the platform no longer accepts ends the enrolment, never the results: ten seconds
// later the device forgets its tokens and asks for a login, and the waiting sessions go after it
// under the enrolment they were recorded with.
#include <memory>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "platform_link/nimbo_queue.h"
#include "platform_link/nimbo_submission_handler.h"

namespace engine {
class Text;
}

namespace veska {

class SessionStorage;

class NimboSubmitDataController : public engine::Behaviour {
public:
    static constexpr float kDeleteUserDelay = 10;

    engine::GameObject* waitingIndicator = nullptr;
    engine::Text* titleText = nullptr;
    engine::Text* statusText = nullptr;
    engine::Text* retryBtnText = nullptr;
    engine::Text* finishBtnText = nullptr;
    engine::Text* qText = nullptr;
    engine::Text* cText = nullptr;
    engine::Text* nText = nullptr;
    engine::Text* dText = nullptr;
    engine::Text* tText = nullptr;
    std::vector<engine::Text*> partNames;  // questionnaire, Spotter, Symbol Check, Code Breaker, Trails
    engine::Text* contactText = nullptr;
    std::vector<engine::GameObject*> partRows;  // hidden when there is no session to show
    engine::GameObject* retryBtn = nullptr;
    engine::GameObject* finishBtn = nullptr;
    NimboDelivery* delivery = nullptr;  // the run sending the waiting sessions
    std::shared_ptr<SessionStorage> session;

    void Awake() override;
    void OnDestroy() override;

    void Setup();
    void Submit();
    void SubmitPartial();
    void Retry();
    engine::Routine SubmissionMonitor();
    void SubmissionSuccess();
    void SubmissionFail(NimboSubmissionHandler::State state);
    // After a registration error: the enrolment is forgotten (results stay), then the login.
    void DeleteUser();

    // What the last finished run showed ("" while one is running).
    enum class Outcome { None, Sent, Incomplete, ConnectionFailed, RegistrationFailed };
    Outcome outcome() const { return outcome_; }
    // Sessions still waiting when the last run ended (or when the screen was shown).
    int waiting() const { return waiting_; }
    // Sessions holding a part that cannot be sent (invalid stored data).
    int stuck() const { return stuck_; }

private:
    void start();
    void watch();
    int monitor_ = -1;
    int totalSessions_ = 0;
    int waiting_ = 0;
    int stuck_ = 0;
    bool cannotBuild_ = false;
    Outcome outcome_ = Outcome::None;
};

}  // namespace veska
