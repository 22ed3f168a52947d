#pragma once
// The submit screen: sends the newest stored session to the research platform as soon as it is
// shown (only the parts still pending when an earlier attempt was cut short), shows what the
// session held, and offers a retry when the connection failed. A registration the platform no
// longer accepts ends the participant's use of the device: ten seconds later every result and
// preference is deleted and the app starts again from its entry.
#include <memory>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "platform_link/nimbo_session_submission.h"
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
    NimboSubmissionHandler* submissionHandler = nullptr;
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
    void DeleteUser();

    // What the last finished run showed ("" while one is running).
    enum class Outcome { None, Sent, Incomplete, ConnectionFailed, RegistrationFailed };
    Outcome outcome() const { return outcome_; }

private:
    void start();
    void watch();
    std::optional<NimboSessionSubmission> plan_;
    int monitor_ = -1;
    int totalSessions_ = 0;
    Outcome outcome_ = Outcome::None;
};

}  // namespace veska
