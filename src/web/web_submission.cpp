#include "web/web_submission.h"

#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/http.h"

namespace veska {

using engine::Debug;

void WebSubmission::Awake() { LoadSettings(); }

void WebSubmission::LoadSettings() {
    QFile f(engine::Application::home() + "/settings.json");
    if (!f.open(QIODevice::ReadOnly)) return;
    const nlohmann::json j = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("web") || !j["web"].is_object()) return;
    const nlohmann::json& web = j["web"];
    if (web.contains("defaultSubmitURL") && web["defaultSubmitURL"].is_string())
        defaultSubmitURL = QString::fromStdString(web["defaultSubmitURL"].get<std::string>());
    if (web.contains("postDataURL") && web["postDataURL"].is_string())
        postDataURL = QString::fromStdString(web["postDataURL"].get<std::string>());
    if (web.contains("requestTimeLimitSeconds") && web["requestTimeLimitSeconds"].is_number() && web["requestTimeLimitSeconds"].get<double>() > 0)
        requestTimeLimitSeconds = web["requestTimeLimitSeconds"].get<double>();
}

QString WebSubmission::CheckBase64String(const QString& s) {
    static const QRegularExpression base64(QStringLiteral("^[a-zA-Z0-9\\+/]*={0,3}$"));
    const QString trimmed = s.trimmed();
    // Both tests are needed. "abcde" has only permitted characters, but its length is not a
    // multiple of 4, so it becomes "YWJjZGU=". A result of this function passes both tests, so a
    // second call does not encode it again.
    if (trimmed.size() % 4 == 0 && base64.match(trimmed).hasMatch()) return trimmed;
    return QString::fromLatin1(trimmed.toUtf8().toBase64());
}

DeliveryCause WebSubmission::LastCause(const QString& endpoint) const {
    const auto it = causes_.find(endpoint);
    return it == causes_.end() ? DeliveryCause{} : it->second;
}

// Works on the whole text, not only on keys. The CSV field is Base64 by then, and that alphabet
// has no underscore, so it cannot be changed by this.
QString WebSubmission::RewriteKeys(QString json) { return json.replace(QStringLiteral("morvanti_"), QStringLiteral("morvanti.")); }

// " base// " gives "base". No slash is put back, so the endpoint joined to it must bring its own.
QString WebSubmission::TrimBase(const QString& base) {
    QString b = base.trimmed();
    while (b.endsWith('/')) b.chop(1);
    return b;
}

QString WebSubmission::RequestBody(DataSubmission record) {
    // Must come before ToJsonText, which writes out the field. `record` is a copy, so the caller's
    // data stays as it was.
    record.Csv() = CheckBase64String(record.Csv());
    return RewriteKeys(record.ToJsonText());
}

QString WebSubmission::ResultAddress(const QString& postURL) const {
    return TrimBase(backendBaseOverride.isEmpty() ? defaultSubmitURL : backendBaseOverride) + postURL;
}

// The typed calls differ only in their parameter; from Submit on, the record's Endpoint() decides
// where it goes.
void WebSubmission::SubmitDataPDQ(DataSubmissionPDQ record, Callback success, Callback failure) {
    Submit(std::move(record), std::move(success), std::move(failure));
}
void WebSubmission::SubmitDataCRT(DataSubmissionCRT record, Callback success, Callback failure) {
    Submit(std::move(record), std::move(success), std::move(failure));
}
void WebSubmission::SubmitDataTBT(DataSubmissionTBT record, Callback success, Callback failure) {
    Submit(std::move(record), std::move(success), std::move(failure));
}
void WebSubmission::SubmitDataDSS(DataSubmissionDSS record, Callback success, Callback failure) {
    Submit(std::move(record), std::move(success), std::move(failure));
}
void WebSubmission::SubmitDataTMT(DataSubmissionTMT record, Callback success, Callback failure) {
    Submit(std::move(record), std::move(success), std::move(failure));
}

void WebSubmission::Submit(DataSubmission record, Callback success, Callback failure) {
    // The key rewrite happens in the routine, so hand it the plain compact text.
    record.Csv() = CheckBase64String(record.Csv());
    StartCoroutine(SubmitData_CR(record.Endpoint(), record.ToJsonText(), std::move(success), std::move(failure)));
}

engine::Routine WebSubmission::SubmitData_CR(QString postURL, QString jsonString, Callback success, Callback failure) {
    const QString text = RewriteKeys(jsonString);
    Debug::Log(text);
    engine::WebRequest request = engine::WebRequest::Post(ResultAddress(postURL), text.toUtf8(), QStringLiteral("application/json"));
    request.SetTimeout(requestTimeLimitSeconds);
    request.Send();
    while (!request.isDone()) co_await engine::NextFrame{};
    if (request.success()) {
        if (request.GetResponseHeaders().value(QStringLiteral("STATUS")).contains(QStringLiteral("200")))
            Debug::Log("status 200, response: " + request.text());
        causes_.erase(postURL);
        if (success) success();
    } else {
        Debug::Log(request.error());
        causes_[postURL] = DeliveryCause::FromRequest(request);
        if (failure) failure();
    }
}

void WebSubmission::SubmitData(const SessionDataKivra& record, Callback success, Callback failure) {
    // The lambda captures nothing on purpose. The lambda object is gone after this statement,
    // while its parameters are kept in the coroutine's frame for as long as it waits.
    StartCoroutine([](QString url, QByteArray body, Callback success, Callback failure) -> engine::Routine {
        engine::WebRequest request = engine::WebRequest::Post(url, body, QStringLiteral("application/json"));
        request.Send();
        while (!request.isDone()) co_await engine::NextFrame{};
        if (!request.success()) {
            Debug::Log(request.error());
            if (failure) failure();
            // Ends the routine here so that the success callback cannot run as well.
            co_return;
        }
        PostmanEchoResults echo;
        const nlohmann::json j = nlohmann::json::parse(request.data().toStdString(), nullptr, false);
        // Gives an empty string for a reply that is not an object or lacks the name. A string is
        // taken without its quotes; another kind of value is turned into JSON text.
        const auto member = [&j](const char* name) {
            if (!j.is_object() || !j.contains(name)) return QString();
            return QString::fromStdString(j[name].is_string() ? j[name].get<std::string>() : j[name].dump());
        };
        echo.headers = member("headers");
        echo.data = member("data");
        Debug::Log(echo.data);
        // Reached even if the reply could not be parsed: the echo is only logged, and a completed
        // request counts as success.
        if (success) success();
    }(postDataURL.trimmed(), engine::JsonUtility::ToJson(record).toUtf8(), std::move(success), std::move(failure)));
}

}  // namespace veska
