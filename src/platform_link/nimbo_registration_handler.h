#pragma once
// Enrols the device with the research platform as a data source of one participant, and keeps
// its OAuth tokens fresh. One instance for the whole application; all work runs in routines on
// the main loop, and a caller learns the outcome only through the callbacks it passes: for one
// call exactly one of them runs, once, unless a later call cancelled the flow.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/delivery_cause.h"
#include "app/singleton.h"
#include "engine/routine.h"
#include "platform_link/nimbo_answers.h"
#include "platform_link/nimbo_http.h"
#include "platform_link/nimbo_prefs.h"

namespace veska {

class NimboRegistrationHandler : public Singleton<NimboRegistrationHandler> {
public:
    enum class Warnings : std::int32_t { NONE = 0, CODE409 = 1 };
    enum class Errors : std::int32_t { QRCODE = 0, REFRESH_TOKEN = 1, CODE410 = 2, OTHER = 3 };
    using Success = std::function<void(Warnings)>;
    using Failure = std::function<void(Errors)>;

    // The one handler ("(singleton) NimboRegistrationHandler"), created on first use.
    static NimboRegistrationHandler* Instance();

    void Awake() override;

    // Text login: a server address (https:// is put in front when it has no scheme) and the
    // login token, resolved to the meta-token address.
    void Register(const QString& serverURL, const QString& token, Success success, Failure failure);
    // A meta-token address, or the JSON object {"refreshToken": ...} of a QR code.
    void Register(const QString& QRString, Success success, Failure failure);
    // Exchanges the stored refresh token for a new pair. The caller runs the routine and waits
    // for it; it reports through the callbacks (nothing when either is missing).
    engine::Routine RefreshRefreshToken(Success success, Failure failure);

    // The portal address (stored base URL, else the default server).
    static QString ServerURL();

    // The fixed body of the source registration.
    const QByteArray registerSourceBody =
        R"({"sourceTypeCatalogVersion": "v1", "sourceTypeProducer": "App", "sourceTypeModel": "VESKA-IT"})";

    static const char* Name(Warnings w);
    static const char* Name(Errors e);

    // Why the last refresh or registration failed (empty after a success).
    const DeliveryCause& lastCause() const { return lastCause_; }

private:
    // One started flow: its callbacks, called at most once, and only while the flow is current.
    struct Flow;
    std::shared_ptr<Flow> NewFlow(Success success, Failure failure);
    void CancelAll();

    engine::Routine RegisterV2_CR(QString url, std::shared_ptr<Flow> flow);
    // `baseURL` empty: the default server.
    engine::Routine Register_CR(QString baseURL, QString refreshToken, std::shared_ptr<Flow> flow);
    engine::Routine GetAccessToken_CR(QString portal, QString refreshToken, std::shared_ptr<GetAccessToken_Response> response);
    engine::Routine RegisterSource_CR(NimboEnrolment e, std::shared_ptr<RegisterSource_Response> response);
    engine::Routine GetProjectName_CR(NimboEnrolment e, std::shared_ptr<GetSubject_Response> response);
    engine::Routine GetExistingSourceId_CR(NimboEnrolment e, std::shared_ptr<GetSubjectSources_Response> response);
    engine::Routine RefreshRefreshToken_CR(QString refreshToken, std::shared_ptr<Flow> flow);

    // When the access token of a token answer runs out (0: unknown).
    static double ExpiryOf(const GetAccessToken_Response& token);
    // Stores the pair of a token answer; false (with the cause) when it has no access token.
    bool StoreTokens(const GetAccessToken_Response& token, const QString& usedRefreshToken);
    // The pair of a token answer into an enrolment still being gathered; false with the cause.
    bool TakeTokens(const GetAccessToken_Response& token, const QString& usedRefreshToken, NimboEnrolment& into);
    void NoteFailure(const nimbo_http::Answer& a, const QString& what);
    void NoteUnreadable(const QString& what);

    std::uint64_t generation_ = 0;
    DeliveryCause lastCause_;
};

}  // namespace veska
