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
#include "platform_link/nimbo_token_journal.h"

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

// Why the meta-token exchange failed, without the login code its address carries.
DeliveryCause MetaTokenCause(const nimbo_http::Answer& a, const QString& url) {
    DeliveryCause c = DeliveryCause::FromFailure(a.url, a.status, a.error, a.text, a.unreachable, a.timedOut, a.timeLimitSeconds);
    const QString code = url.section('/', -1);
    if (!code.isEmpty()) c.message.replace(code, QStringLiteral("…"));
    return c;
}
}  // namespace

// Shared between routines because the one that starts the next step ends before the flow does.
// owner is a raw pointer, so the handler must outlive its flows.
struct NimboRegistrationHandler::Flow {
    NimboRegistrationHandler* owner = nullptr;
    std::uint64_t generation = 0;
    Success success;
    Failure failure;
    bool reported = false;

    // A flow made at generation 3 stops being current once CancelAll raises generation_ to 4.
    bool current() const { return owner->generation_ == generation; }
    void Succeed(Warnings w) {
        if (reported || !current()) return;
        // Set before the callback runs, so a callback that leads back into this flow cannot report
        // a second time.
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

// Loads the configuration from which GetAcessToken_CR later takes clientId and clientSecret
// without a check of its own.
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

// Copies the generation as it stands now, so callers run CancelAll first; a flow made before that
// call would be outdated at once and report nothing.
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
    // The resolved address keeps its http or https scheme, so the other overload takes its
    // meta-token branch and does not try to read the text as JSON.
    Register(resolved.toString(QUrl::FullyEncoded), std::move(success), std::move(failure));
}

// ---- B. QR text or meta-token address

void NimboRegistrationHandler::Register(const QString& QRString, Success success, Failure failure) {
    CancelAll();
    if (!success || !failure) return;
    lastCause_ = {};
    auto flow = NewFlow(std::move(success), std::move(failure));
    if (QRString.startsWith("http://") || QRString.startsWith("https://")) {
        StartCoroutine(RegisterV2_CR(QRString, flow));
        return;
    }
    QRStringObject qr;
    if (!ReadAnswer(QRString.toUtf8(), qr) || qr.refreshToken.isEmpty()) {
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the QR code holds no login"));
        flow->Fail(Errors::QRCODE);
        return;
    }
    // A code of this kind names no server: the default one.
    StartCoroutine(Register_CR(QString(), qr.refreshToken, flow));
}

// ---- C. meta-token exchange

engine::Routine NimboRegistrationHandler::RegisterV2_CR(QString url, std::shared_ptr<Flow> flow) {
    auto call = nimbo_http::Get(url);
    co_await nimbo_http::Wait(call);
    const double windowStart = engine::Time::realtimeSinceStartup;
    while (!call->answer().ok && engine::Time::realtimeSinceStartup - windowStart < kMetaTokenRetryWindowSeconds) {
        if (MetaTokenGone(call->answer())) {
            lastCause_ = MetaTokenCause(call->answer(), url);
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
        if (!meta.baseUrl.isEmpty() && !meta.refreshToken.isEmpty()) {
            StartCoroutine(Register_CR(meta.baseUrl, meta.refreshToken, flow));
            co_return;
        }
        engine::Debug::LogWarning("NIMBO: the meta-token answer names no base URL or no refresh token");
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the login answer names no server or no token"));
        flow->Fail(Errors::OTHER);
        co_return;
    }
    // The address holds the login code, and failure texts may quote it: only the status is logged.
    engine::Debug::LogWarning("NIMBO: meta-token request failed with status " + QString::number(a.status));
    lastCause_ = MetaTokenCause(a, url);
    flow->Fail(Errors::OTHER);
}

// ---- D. registration

double NimboRegistrationHandler::ExpiryOf(const GetAccessToken_Response& token) {
    // What the answer says, and the token's own claim, whichever is sooner. Unknown (0) means
    // it is used for this submission only.
    const double now = double(engine::WallClock::Now().toMSecsSinceEpoch()) / 1000.0;
    double expires = token.expires_in > 0 ? now + token.expires_in : 0;
    if (const auto decoded = DecodeAccessToken(token.access_token); decoded && decoded->exp > 0)
        expires = expires > 0 ? std::min(expires, decoded->exp) : decoded->exp;
    return expires;
}

bool NimboRegistrationHandler::StoreTokens(const GetAccessToken_Response& token, const QString& usedRefreshToken) {
    if (token.access_token.isEmpty()) {
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the token answer holds no access token"));
        return false;
    }
    // A server may keep the refresh token (no new one in its answer): the one used stays valid.
    NimboPrefs::SetTokens(token.access_token, token.refresh_token.isEmpty() ? usedRefreshToken : token.refresh_token, ExpiryOf(token));
    return true;
}

bool NimboRegistrationHandler::TakeTokens(const GetAccessToken_Response& token, const QString& usedRefreshToken, NimboEnrolment& into) {
    if (!token.error.isEmpty()) return false;  // the cause is set by the request
    if (token.access_token.isEmpty()) {
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the token answer holds no access token"));
        return false;
    }
    into.accessToken = token.access_token;
    into.refreshToken = token.refresh_token.isEmpty() ? usedRefreshToken : token.refresh_token;
    into.accessExpires = ExpiryOf(token);
    return true;
}

engine::Routine NimboRegistrationHandler::Register_CR(QString baseURL, QString refreshToken, std::shared_ptr<Flow> flow) {
    // Everything the enrolment gathers stays here until it is whole, and is then stored in one
    // write: a failure on the way leaves no subject, source or token that would later be taken
    // for an enrolment (and the device's earlier enrolment, if any, as it was).
    auto e = std::make_shared<NimboEnrolment>();
    e->baseURL = baseURL;
    const QString portal = NimboPrefs::PortalAddressOf(baseURL);
    auto fail = [this, flow](const QString& problem, Errors error = Errors::OTHER) {
        engine::Debug::LogWarning("NIMBO: enrolment failed: " + problem + (lastCause_.empty() ? QString() : ": " + lastCause_.Describe()));
        if (lastCause_.empty()) lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, problem);
        flow->Fail(error);
    };

    auto token = std::make_shared<GetAccessToken_Response>();
    co_await GetAccessToken_CR(portal, refreshToken, token);
    if (!TakeTokens(*token, refreshToken, *e)) {
        // A login token the platform does not know (or no longer knows).
        const bool refused = token->status == 400 && token->oauthError == "invalid_grant";
        co_return fail(QStringLiteral("no token pair for the login"), refused ? Errors::REFRESH_TOKEN : Errors::OTHER);
    }

    const auto decoded = DecodeAccessToken(e->accessToken);
    if (!decoded || decoded->user_name.isEmpty()) co_return fail(QStringLiteral("the access token names no subject"));
    e->subject = decoded->user_name;

    auto source = std::make_shared<RegisterSource_Response>();
    co_await RegisterSource_CR(*e, source);
    if (source->sourceId.isEmpty()) co_return fail("no source id for subject " + e->subject);
    e->source = source->sourceId;

    auto subject = std::make_shared<GetSubject_Response>();
    co_await GetProjectName_CR(*e, subject);
    if (subject->project.projectName.isEmpty()) co_return fail("no project for subject " + e->subject);
    e->project = subject->project.projectName;

    // A fresh pair for the device (the login's own token has done its work).
    token = std::make_shared<GetAccessToken_Response>();
    const QString used = e->refreshToken;
    co_await GetAccessToken_CR(portal, used, token);
    if (!TakeTokens(*token, used, *e)) co_return fail(QStringLiteral("the first token refresh failed"));

    if (!NimboPrefs::CommitEnrolment(*e)) {
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::Interrupted, QStringLiteral("the enrolment could not be stored on the device"));
        co_return fail(QStringLiteral("the enrolment could not be stored"));
    }
    lastCause_ = {};
    flow->Succeed(source->warning409 ? Warnings::CODE409 : Warnings::NONE);
}

// ---- E. token request

engine::Routine NimboRegistrationHandler::GetAccessToken_CR(QString portal, QString refreshToken,
                                                            std::shared_ptr<GetAccessToken_Response> response) {
    const QByteArray client = (NimboConfig::clientId() + ":" + NimboConfig::clientSecret()).toLatin1().toBase64();
    auto call = nimbo_http::PostForm(portal + "oauth/token",
                                     {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}},
                                     {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Basic " + client}});
    co_await nimbo_http::Wait(call);
    const nimbo_http::Answer& a = call->answer();
    if (a.ok) {
        if (!ReadAnswer(a.text, *response)) {
            engine::Debug::LogWarning("NIMBO: the token answer is not a JSON object");
            response->error = QStringLiteral("the token answer is not JSON");
            lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, response->error);
        }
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
        // The app's own client refused: a configuration fault, whatever the grant.
        if (a.status == 401)
            lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::Credentials,
                                           DeliveryCause::ServerMessage(a.text).isEmpty() ? a.error : DeliveryCause::ServerMessage(a.text));
    }
}

// ---- F. source registration

namespace {
nimbo_http::Headers bearer(const NimboEnrolment& e) {
    return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + e.accessToken.toUtf8()}};
}
QString subjectAddress(const NimboEnrolment& e) {
    return NimboPrefs::PortalAddressOf(e.baseURL) + "api/subjects/" + QString::fromLatin1(QUrl::toPercentEncoding(e.subject));
}
}  // namespace

void NimboRegistrationHandler::NoteFailure(const nimbo_http::Answer& a, const QString& what) {
    engine::Debug::LogWarning("NIMBO: " + what + " failed: " + a.error);
    lastCause_ = DeliveryCause::FromFailure(a.url, a.status, a.error, a.text, a.unreachable, a.timedOut, a.timeLimitSeconds);
}

void NimboRegistrationHandler::NoteUnreadable(const QString& what) {
    lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, "the " + what + " answer cannot be read");
}

engine::Routine NimboRegistrationHandler::RegisterSource_CR(NimboEnrolment e, std::shared_ptr<RegisterSource_Response> response) {
    auto call = nimbo_http::PostRaw(subjectAddress(e) + "/sources", registerSourceBody, bearer(e));
    co_await nimbo_http::Wait(call);
    if (call->answer().ok) {
        if (!ReadAnswer(call->answer().text, *response) || response->sourceId.isEmpty()) {
            response->sourceId.clear();
            NoteUnreadable(QStringLiteral("source registration"));
        }
        co_return;
    }
    if (call->answer().status != 409) {
        NoteFailure(call->answer(), QStringLiteral("source registration"));
        co_return;
    }
    auto existing = std::make_shared<GetSubjectSources_Response>();
    co_await GetExistingSourceId_CR(e, existing);
    if (!lastCause_.empty()) co_return;
    for (const SubjectSource& s : existing->sources) {
        if (s.sourceTypeModel == "VESKA-IT") {
            response->sourceId = s.sourceId;
            response->warning409 = true;
            co_return;
        }
        engine::Debug::Log("NIMBO: skipping source " + s.sourceId + " of model " + s.sourceTypeModel);
    }
    lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::BadAnswer, QStringLiteral("the platform holds a source of the app but names none"));
}

// ---- G. subject lookups

engine::Routine NimboRegistrationHandler::GetProjectName_CR(NimboEnrolment e, std::shared_ptr<GetSubject_Response> response) {
    auto call = nimbo_http::Get(subjectAddress(e), bearer(e));
    co_await nimbo_http::Wait(call);
    if (!call->answer().ok) NoteFailure(call->answer(), QStringLiteral("subject lookup"));
    else if (!ReadAnswer(call->answer().text, *response) || response->project.projectName.isEmpty()) NoteUnreadable(QStringLiteral("subject"));
}

engine::Routine NimboRegistrationHandler::GetExistingSourceId_CR(NimboEnrolment e, std::shared_ptr<GetSubjectSources_Response> response) {
    auto call = nimbo_http::Get(subjectAddress(e), bearer(e));
    co_await nimbo_http::Wait(call);
    if (!call->answer().ok) NoteFailure(call->answer(), QStringLiteral("subject lookup"));
    else if (!ReadAnswer(call->answer().text, *response)) NoteUnreadable(QStringLiteral("subject"));
}

// ---- H. token refresh

engine::Routine NimboRegistrationHandler::RefreshRefreshToken_CR(QString refreshToken, std::shared_ptr<Flow> flow) {
    lastCause_ = {};
    if (refreshToken.isEmpty()) {
        // Never enrolled, or the enrolment was forgotten: there is nothing to refresh, and
        // asking the server with an empty token would only be refused.
        lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::NotEnrolled);
        flow->Fail(Errors::REFRESH_TOKEN);
        co_return;
    }
    // Opened before the request: once the platform has spent the old token, one append is all
    // that stands between its answer and the device.
    NimboTokenJournal journal;
    const bool journalled = journal.Open();
    auto token = std::make_shared<GetAccessToken_Response>();
    co_await GetAccessToken_CR(NimboPrefs::PortalAddress(), refreshToken, token);
    const bool revoked = token->status == 400 && token->oauthError == "invalid_grant";
    const QString earlier = NimboPrefs::EarlierRefreshToken();
    if (revoked && !earlier.isEmpty() && earlier != refreshToken) {
        // The token found in the journal was not taken: the one stored before it may still be.
        engine::Debug::LogWarning("NIMBO: the journalled refresh token was refused; trying the one before it");
        refreshToken = earlier;
        token = std::make_shared<GetAccessToken_Response>();
        co_await GetAccessToken_CR(NimboPrefs::PortalAddress(), refreshToken, token);
    }
    if (token->error.isEmpty() && !token->access_token.isEmpty() && journalled) {
        journal.Append({token->access_token, token->refresh_token.isEmpty() ? refreshToken : token->refresh_token, ExpiryOf(*token)});
    }
    journal.Close();
    if (!token->error.isEmpty()) {
        engine::Debug::LogWarning("NIMBO: token refresh failed: " + token->error);
        // A revoked or spent refresh token (RFC 6749 5.2) ends the enrolment; a 401 is the
        // app's own client refused, which no new enrolment mends (its cause is set already).
        if (token->status == 400 && token->oauthError == "invalid_grant") {
            lastCause_ = DeliveryCause::Of(DeliveryCause::Kind::EnrolAgain, token->oauthError);
            flow->Fail(Errors::REFRESH_TOKEN);
        } else {
            flow->Fail(Errors::OTHER);
        }
        co_return;
    }
    if (!StoreTokens(*token, refreshToken)) {
        flow->Fail(Errors::OTHER);
        co_return;
    }
    lastCause_ = {};
    flow->Succeed(Warnings::NONE);
}

// ---- I. refresh before a submission

engine::Routine NimboRegistrationHandler::RefreshRefreshToken(Success success, Failure failure) {
    if (!success || !failure) co_return;
    CancelAll();
    auto flow = NewFlow(std::move(success), std::move(failure));
    const int id = StartCoroutine(RefreshRefreshToken_CR(NimboPrefs::RefreshToken(), flow));
    co_await engine::Until{[this, id] { return !IsRunning(id); }};
}

}  // namespace veska
