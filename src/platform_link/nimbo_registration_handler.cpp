#include "platform_link/nimbo_registration_handler.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/time.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_http.h"
#include "platform_link/nimbo_prefs.h"

namespace veska {

namespace {
constexpr double kMetaTokenRetryWindowSeconds = 10.0;
constexpr float kMetaTokenRetryPauseSeconds = 1.0f;

// A gone login: status 410, or a failure whose text names 410 as a number of its own. A 409
// answer is the retry itself, and digits inside a longer number (a port, a token) are no code.
bool MetaTokenGone(const nimbo_http::Answer& a) {
    if (a.status == 410) return true;
    if (a.status == 409) return false;
    static const QRegularExpression code(QStringLiteral("(?<![0-9])410(?![0-9])"));
    return code.match(QString::fromUtf8(a.text)).hasMatch();
}
}  // namespace

struct NimboRegistrationHandler::Flow {
    NimboRegistrationHandler* owner = nullptr;
    std::uint64_t generation = 0;
    Success success;
    Failure failure;
    bool reported = false;

    bool current() const { return owner->generation_ == generation; }
    void Succeed(Warnings w) {
        if (reported || !current()) return;
        reported = true;
        if (success) success(w);
    }
    void Fail(Errors e) {
        if (reported || !current()) return;
        reported = true;
        if (failure) failure(e);
    }
};

NimboRegistrationHandler* NimboRegistrationHandler::Instance() {
    return Singleton<NimboRegistrationHandler>::Instance(QStringLiteral("NimboRegistrationHandler"));
}

void NimboRegistrationHandler::Awake() { NimboConfig::EnsureLoaded(); }

const char* NimboRegistrationHandler::Name(Warnings w) { return w == Warnings::CODE409 ? "CODE409" : "NONE"; }

const char* NimboRegistrationHandler::Name(Errors e) {
    switch (e) {
        case Errors::QRCODE: return "QRCODE";
        case Errors::REFRESH_TOKEN: return "REFRESH_TOKEN";
        case Errors::CODE410: return "CODE410";
        default: return "OTHER";
    }
}

QString NimboRegistrationHandler::ServerURL() { return NimboPrefs::PortalAddress(); }

std::shared_ptr<NimboRegistrationHandler::Flow> NimboRegistrationHandler::NewFlow(Success success, Failure failure) {
    auto flow = std::make_shared<Flow>();
    flow->owner = this;
    flow->generation = generation_;
    flow->success = std::move(success);
    flow->failure = std::move(failure);
    return flow;
}

void NimboRegistrationHandler::CancelAll() {
    ++generation_;  // a cancelled flow calls neither callback, even from a routine still unwinding
    StopAllCoroutines();
}

// ---- A. text login

void NimboRegistrationHandler::Register(const QString& serverURL, const QString& token, Success success, Failure failure) {
    QString address = serverURL;
    if (!address.startsWith("http://") && !address.startsWith("https://")) address = "https://" + address;
    const QUrl base(address.trimmed(), QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty()) {
        if (failure) failure(Errors::QRCODE);
        return;
    }
    // The token is one path segment: whatever is typed cannot reach another address.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(token.trimmed()));
    const QUrl resolved = base.resolved(QUrl("managementportal/api/meta-token/" + segment, QUrl::StrictMode));
    if (!resolved.isValid()) {
        if (failure) failure(Errors::QRCODE);
        return;
    }
    Register(resolved.toString(QUrl::FullyEncoded), std::move(success), std::move(failure));
}

// ---- B. QR text or meta-token address

void NimboRegistrationHandler::Register(const QString& QRString, Success success, Failure failure) {
    CancelAll();
    if (!success || !failure) return;
    NimboPrefs::SetBaseURL("");
    auto flow = NewFlow(std::move(success), std::move(failure));
    if (QRString.startsWith("http://") || QRString.startsWith("https://")) {
        StartCoroutine(RegisterV2_CR(QRString, flow));
        return;
    }
    QRStringObject qr;
    if (!ReadAnswer(QRString.toUtf8(), qr)) {
        flow->Fail(Errors::QRCODE);
        return;
    }
    StartCoroutine(Register_CR(qr.refreshToken, flow));
}

// ---- C. meta-token exchange

engine::Routine NimboRegistrationHandler::RegisterV2_CR(QString url, std::shared_ptr<Flow> flow) {
    auto call = nimbo_http::Get(url);
    co_await nimbo_http::Wait(call);
    const double windowStart = engine::Time::realtimeSinceStartup;
    while (!call->answer().ok && engine::Time::realtimeSinceStartup - windowStart < kMetaTokenRetryWindowSeconds) {
        NimboPrefs::SetBaseURL("");
        if (MetaTokenGone(call->answer())) {
            flow->Fail(Errors::CODE410);
            co_return;
        }
        co_await engine::RealSeconds{kMetaTokenRetryPauseSeconds};
        call = nimbo_http::Get(url);
        co_await nimbo_http::Wait(call);
    }
    const nimbo_http::Answer& a = call->answer();
    if (a.ok || a.status == 409) {
        QRResponseV2 meta;
        ReadAnswer(a.text, meta);
        if (!meta.baseUrl.isEmpty()) {
            NimboPrefs::SetBaseURL(meta.baseUrl);
            StartCoroutine(Register_CR(meta.refreshToken, flow));
            co_return;
        }
        NimboPrefs::SetBaseURL("");
        engine::Debug::LogWarning("NIMBO: the meta-token answer names no base URL");
        flow->Fail(Errors::OTHER);
        co_return;
    }
    // The address holds the login code, and failure texts may quote it: only the status is logged.
    engine::Debug::LogWarning("NIMBO: meta-token request failed with status " + QString::number(a.status));
    flow->Fail(Errors::OTHER);
}

// ---- D. registration

bool NimboRegistrationHandler::StoreTokens(const GetAccessToken_Response& token, const QString& usedRefreshToken) {
    if (token.access_token.isEmpty()) {
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the token answer holds no access token"));
        return false;
    }
    // The access token's end: what the answer says, and the token's own claim, whichever is
    // sooner. Unknown means it is used for this submission only.
    const double now = double(engine::WallClock::Now().toMSecsSinceEpoch()) / 1000.0;
    double expires = token.expires_in > 0 ? now + token.expires_in : 0;
    if (const auto decoded = DecodeAccessToken(token.access_token); decoded && decoded->exp > 0)
        expires = expires > 0 ? std::min(expires, decoded->exp) : decoded->exp;
    // A server may keep the refresh token (no new one in its answer): the one used stays valid.
    NimboPrefs::SetTokens(token.access_token, token.refresh_token.isEmpty() ? usedRefreshToken : token.refresh_token, expires);
    return true;
}

engine::Routine NimboRegistrationHandler::Register_CR(QString refreshToken, std::shared_ptr<Flow> flow) {
    auto token = std::make_shared<GetAccessToken_Response>();
    co_await GetAccessToken_CR(refreshToken, token);
    if (!token->error.isEmpty() || !StoreTokens(*token, refreshToken)) {
        engine::Debug::LogWarning("NIMBO: no token pair for the login" + (token->error.isEmpty() ? QString() : ": " + token->error));
        flow->Fail(Errors::OTHER);
        co_return;
    }

    const auto decoded = DecodeAccessToken(token->access_token);
    if (!decoded || decoded->user_name.isEmpty()) {
        engine::Debug::LogWarning("NIMBO: the access token names no subject");
        flow->Fail(Errors::OTHER);
        co_return;
    }
    NimboPrefs::SetUserID(decoded->user_name);

    auto source = std::make_shared<RegisterSource_Response>();
    co_await RegisterSource_CR(token->access_token, decoded->user_name, source);
    if (source->sourceId.isEmpty()) {
        engine::Debug::LogWarning("NIMBO: no source id for subject " + decoded->user_name);
        flow->Fail(Errors::OTHER);
        co_return;
    }
    NimboPrefs::SetSourceId(source->sourceId);

    auto subject = std::make_shared<GetSubject_Response>();
    co_await GetProjectName_CR(subject);
    if (subject->project.projectName.isEmpty()) {
        engine::Debug::LogWarning("NIMBO: no project for subject " + decoded->user_name);
        flow->Fail(Errors::OTHER);
        co_return;
    }
    NimboPrefs::SetProjectId(subject->project.projectName);

    StartCoroutine(RefreshRefreshToken_CR(NimboPrefs::RefreshToken(), flow, source->warning409));
}

// ---- E. token request

engine::Routine NimboRegistrationHandler::GetAccessToken_CR(QString refreshToken, std::shared_ptr<GetAccessToken_Response> response) {
    const QByteArray client = (NimboConfig::clientId + ":" + NimboConfig::clientSecret).toLatin1().toBase64();
    auto call = nimbo_http::PostForm(ServerURL() + "oauth/token",
                                     {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}},
                                     {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Basic " + client}});
    co_await nimbo_http::Wait(call);
    const nimbo_http::Answer& a = call->answer();
    if (a.ok) {
        if (!ReadAnswer(a.text, *response)) engine::Debug::LogWarning("NIMBO: the token answer is not a JSON object");
    } else {
        response->error = a.error;
        response->status = a.status;
        response->body = a.text;
        response->unreachable = a.unreachable;
        response->timedOut = a.timedOut;
        GetAccessToken_Response body;
        if (ReadAnswer(a.text, body)) {
            const auto j = nlohmann::json::parse(a.text.toStdString(), nullptr, false);
            if (j.is_object() && j.contains("error") && j["error"].is_string())
                response->oauthError = QString::fromStdString(j["error"].get<std::string>());
        }
        lastCause_ = DeliveryCause::FromFailure(a.url, a.status, a.error, a.text, a.unreachable, a.timedOut, a.timeLimitSeconds);
    }
}

// ---- F. source registration

engine::Routine NimboRegistrationHandler::RegisterSource_CR(QString accessToken, QString subPath,
                                                            std::shared_ptr<RegisterSource_Response> response) {
    auto call = nimbo_http::PostRaw(ServerURL() + "api/subjects/" + QString::fromLatin1(QUrl::toPercentEncoding(subPath)) + "/sources",
                                    registerSourceBody,
                                    {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + accessToken.toUtf8()}});
    co_await nimbo_http::Wait(call);
    if (call->answer().ok) {
        ReadAnswer(call->answer().text, *response);
        co_return;
    }
    if (!call->answer().error.contains("409")) {
        engine::Debug::LogWarning("NIMBO: source registration failed: " + call->answer().error);
        co_return;
    }
    auto existing = std::make_shared<GetSubjectSources_Response>();
    co_await GetExistingSourceId_CR(existing);
    for (const SubjectSource& s : existing->sources) {
        if (s.sourceTypeModel == "VESKA-IT") {
            response->sourceId = s.sourceId;
            response->warning409 = true;
            co_return;
        }
        engine::Debug::Log("NIMBO: skipping source " + s.sourceId + " of model " + s.sourceTypeModel);
    }
}

// ---- G. subject lookups

namespace {
nimbo_http::Headers bearer() {
    return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + NimboPrefs::AccessToken().toUtf8()}};
}
QString subjectAddress() {
    return NimboRegistrationHandler::ServerURL() + "api/subjects/" + QString::fromLatin1(QUrl::toPercentEncoding(NimboPrefs::UserID()));
}
}  // namespace

engine::Routine NimboRegistrationHandler::GetProjectName_CR(std::shared_ptr<GetSubject_Response> response) {
    auto call = nimbo_http::Get(subjectAddress(), bearer());
    co_await nimbo_http::Wait(call);
    if (call->answer().ok) ReadAnswer(call->answer().text, *response);
    else engine::Debug::LogWarning("NIMBO: subject lookup failed: " + call->answer().error);
}

engine::Routine NimboRegistrationHandler::GetExistingSourceId_CR(std::shared_ptr<GetSubjectSources_Response> response) {
    auto call = nimbo_http::Get(subjectAddress(), bearer());
    co_await nimbo_http::Wait(call);
    if (call->answer().ok) ReadAnswer(call->answer().text, *response);
    else engine::Debug::LogWarning("NIMBO: subject lookup failed: " + call->answer().error);
}

// ---- H. token refresh

engine::Routine NimboRegistrationHandler::RefreshRefreshToken_CR(QString refreshToken, std::shared_ptr<Flow> flow, bool hasWarning409) {
    lastCause_ = {};
    if (refreshToken.isEmpty()) {
        // Never enrolled, or the enrolment was forgotten: there is nothing to refresh, and
        // asking the server with an empty token would only be refused.
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::NotEnrolled);
        flow->Fail(Errors::REFRESH_TOKEN);
        co_return;
    }
    auto token = std::make_shared<GetAccessToken_Response>();
    co_await GetAccessToken_CR(refreshToken, token);
    if (!token->error.isEmpty()) {
        engine::Debug::LogWarning("NIMBO: token refresh failed: " + token->error);
        // A revoked or spent refresh token (RFC 6749 5.2) ends the enrolment; a 401 is the
        // app's own client refused, which no new enrolment mends.
        if (token->status == 400 && token->oauthError == "invalid_grant") {
            lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::EnrolAgain, token->oauthError);
            flow->Fail(Errors::REFRESH_TOKEN);
        } else {
            if (token->status == 401)
                lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::Credentials, DeliveryCause::ServerMessage(token->body).isEmpty()
                                                                                    ? token->error
                                                                                    : DeliveryCause::ServerMessage(token->body));
            flow->Fail(Errors::OTHER);
        }
        co_return;
    }
    if (!StoreTokens(*token, refreshToken)) {
        flow->Fail(Errors::OTHER);
        co_return;
    }
    lastCause_ = {};
    flow->Succeed(hasWarning409 ? Warnings::CODE409 : Warnings::NONE);
}

// ---- I. refresh before a submission

engine::Routine NimboRegistrationHandler::RefreshRefreshToken(Success success, Failure failure) {
    if (!success || !failure) co_return;
    CancelAll();
    auto flow = NewFlow(std::move(success), std::move(failure));
    const int id = StartCoroutine(RefreshRefreshToken_CR(NimboPrefs::RefreshToken(), flow, false));
    co_await engine::Until{[this, id] { return !IsRunning(id); }};
}

}  // namespace veska
