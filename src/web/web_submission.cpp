#include "web/web_submission.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/log.h"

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
}

QString WebSubmission::CheckBase64String(const QString& s) {
    static const QRegularExpression base64(QStringLiteral("^[a-zA-Z0-9\\+/]*={0,3}$"));
    const QString trimmed = s.trimmed();
    if (trimmed.size() % 4 == 0 && base64.match(trimmed).hasMatch()) return trimmed;
    return QString::fromLatin1(trimmed.toUtf8().toBase64());
}

QString WebSubmission::RewriteKeys(QString json) { return json.replace(QStringLiteral("morvanti_"), QStringLiteral("morvanti.")); }

QString WebSubmission::TrimBase(const QString& base) {
    QString b = base.trimmed();
    while (b.endsWith('/')) b.chop(1);
    return b;
}

QString WebSubmission::RequestBody(DataSubmission record) {
    record.Csv() = CheckBase64String(record.Csv());
    return RewriteKeys(record.ToJsonText());
}

QString WebSubmission::ResultAddress(const QString& postURL) const {
    return TrimBase(backendBaseOverride.isEmpty() ? defaultSubmitURL : backendBaseOverride) + postURL;
}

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

namespace {

// A request that never answers ends as a failure after this long.
constexpr int kTimeLimitMs = 30000;

QNetworkAccessManager& Network() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    return *manager;
}

// "NNN Reason" for an error status, else the transport's own text.
QString FailureText(QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) return QString::number(status) + ' ' + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return reply->errorString();
}

// Starts a JSON POST to an http(s) address; null (and a logged reason) for any other address.
QNetworkReply* PostJson(const QString& address, const QByteArray& body) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
        Debug::LogError("Web submission: no usable address (" + address + ")");
        return nullptr;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kTimeLimitMs);
    return Network().post(request, body);
}

}  // namespace

engine::Routine WebSubmission::SubmitData_CR(QString postURL, QString jsonString, Callback success, Callback failure) {
    const QString text = RewriteKeys(jsonString);
    Debug::Log(text);
    QPointer<QNetworkReply> reply = PostJson(ResultAddress(postURL), text.toUtf8());
    if (!reply) {
        if (failure) failure();
        co_return;
    }
    while (reply && !reply->isFinished()) co_await engine::NextFrame{};
    if (!reply) {
        if (failure) failure();
        co_return;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status < 400) {
        const QByteArray answer = reply->readAll();
        if (reply->rawHeader("STATUS").contains("200")) Debug::Log("status 200, response: " + QString::fromUtf8(answer));
        if (success) success();
    } else {
        Debug::Log(FailureText(reply));
        if (failure) failure();
    }
}

void WebSubmission::SubmitData(const SessionDataKivra& record, Callback success, Callback failure) {
    const QByteArray body = QByteArray::fromStdString(record.ToJson().dump());
    QPointer<QNetworkReply> reply = PostJson(postDataURL.trimmed(), body);
    if (!reply) {
        if (failure) failure();
        return;
    }
    StartCoroutine([](QPointer<QNetworkReply> reply, Callback success, Callback failure) -> engine::Routine {
        while (reply && !reply->isFinished()) co_await engine::NextFrame{};
        if (!reply) {
            if (failure) failure();
            co_return;
        }
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            Debug::Log(FailureText(reply));
            if (failure) failure();
            co_return;
        }
        PostmanEchoResults echo;
        const nlohmann::json j = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
        if (j.is_object()) {
            if (j.contains("data")) echo.data = QString::fromStdString(j["data"].is_string() ? j["data"].get<std::string>() : j["data"].dump());
            if (j.contains("headers")) echo.headers = QString::fromStdString(j["headers"].is_string() ? j["headers"].get<std::string>() : j["headers"].dump());
        }
        Debug::Log(echo.data);
        if (success) success();
    }(reply, std::move(success), std::move(failure)));
}

}  // namespace veska
