#include "app/delivery_cause.h"

#include <QStringList>

#include <QUrl>
#include <nlohmann/json.hpp>

#include "app/app_manager.h"
#include "engine/http.h"

namespace veska {

namespace {
QString hostOf(const QString& url) {
    const QUrl u(url);
    if (u.host().isEmpty()) return url;
    return u.port() > 0 ? u.host() + ':' + QString::number(u.port()) : u.host();
}
QString secondsText(double s) { return QString::number(s, 'g', 4); }
}  // namespace

QString DeliveryCause::ServerMessage(const QByteArray& body) {
    const nlohmann::json j = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (j.is_object()) {
        for (const char* name : {"message", "error_description", "error"})
            if (j.contains(name) && j[name].is_string()) return QString::fromStdString(j[name].get<std::string>());
        return {};
    }
    const QString text = QString::fromUtf8(body).simplified();
    return text.size() <= 200 ? text : text.left(200) + QStringLiteral("…");
}

DeliveryCause DeliveryCause::FromFailure(const QString& url, int status, const QString& error, const QByteArray& body, bool unreachable,
                                         bool timedOut, double timeLimitSeconds) {
    DeliveryCause c;
    c.address = hostOf(url);
    c.status = status;
    if (timedOut) {
        c.kind = Kind::TimedOut;
        c.seconds = timeLimitSeconds;
    } else if (unreachable) {
        c.kind = Kind::Unreachable;
        c.message = error;
    } else if (status >= 400) {
        c.kind = Kind::Refused;
        c.message = ServerMessage(body);
        if (c.message.isEmpty()) c.message = error;
    } else {
        c.kind = Kind::BadAnswer;
        c.message = error;
    }
    return c;
}

DeliveryCause DeliveryCause::FromRequest(const engine::WebRequest& r) {
    return FromFailure(r.url(), int(r.responseCode()), r.error(), r.data(), r.unreachable(), r.timedOut(), r.timeout());
}

DeliveryCause DeliveryCause::Of(Kind kind, const QString& message) {
    DeliveryCause c;
    c.kind = kind;
    c.message = message;
    return c;
}

QString DeliveryCause::Describe() const {
    switch (kind) {
        case Kind::None: return {};
        case Kind::NotEnrolled: return QStringLiteral("this device is not enrolled: log in first (nothing was sent, nothing is lost)");
        case Kind::EnrolAgain:
            return "the platform no longer accepts this device's enrolment" + (message.isEmpty() ? QString() : " (" + message + ")") +
                   ": enrol again; the waiting sessions are kept and sent after the login";
        case Kind::Credentials:
            return "the platform refused the app's client credentials" + (message.isEmpty() ? QString() : " (" + message + ")") +
                   ": the app's settings are wrong; nothing was sent, nothing is lost";
        case Kind::Unreachable:
            return "the server " + address + " cannot be reached" + (message.isEmpty() ? QString() : " (" + message + ")");
        case Kind::TimedOut: return "the server " + address + " did not answer within " + secondsText(seconds) + " s";
        case Kind::Refused:
            return "refused by " + address + " with status " + QString::number(status) + (message.isEmpty() ? QString() : ": " + message);
        case Kind::RecordRefused: return "the record was refused" + (message.isEmpty() ? QString() : ": " + message);
        case Kind::BadAnswer: return "the answer of " + address + " could not be read" + (message.isEmpty() ? QString() : " (" + message + ")");
        case Kind::Interrupted: return "interrupted" + (message.isEmpty() ? QString() : ": " + message);
        case Kind::CannotBuild: return "cannot be sent" + (message.isEmpty() ? QString() : ": " + message);
        case Kind::Busy: return QStringLiteral("another submission from this device is running for this user: nothing was sent, try again when it has finished");
        case Kind::NotNoted:
            return "accepted, but the device could not note it" + (message.isEmpty() ? QString() : " (" + message + ")") +
                   ": the submission stopped, and that part is sent again next time";
    }
    return {};
}

QString DeliveryCause::Localised() const {
    using S = Strings::S;
    const auto with = [](S key, const QString& detail) {
        return AppManager::GetString(key) + (detail.isEmpty() ? QString() : " (" + detail + ")");
    };
    switch (kind) {
        case Kind::None: return {};
        case Kind::NotEnrolled:
        case Kind::EnrolAgain: return AppManager::GetString(S::NIMBOResultsNotSubmittedQR);
        case Kind::Credentials: return AppManager::GetString(S::NIMBOCauseCredentials);
        case Kind::Unreachable: return with(S::NIMBOCauseNotReachable, address);
        case Kind::TimedOut: return with(S::NIMBOCauseTimedOut, secondsText(seconds) + " s");
        case Kind::Refused: return with(S::NIMBOCauseRefused, QString::number(status) + (message.isEmpty() ? QString() : ": " + message));
        case Kind::RecordRefused: return with(S::NIMBOCauseRecordRefused, message);
        case Kind::BadAnswer: return with(S::NIMBOCauseBadAnswer, message);
        case Kind::Interrupted: return AppManager::GetString(S::NIMBOResultsNotSubmittedConnection);
        case Kind::CannotBuild: return AppManager::GetString(S::NIMBOResultsIncomplete);
        case Kind::Busy: return AppManager::GetString(S::NIMBOCauseBusy);
        case Kind::NotNoted: return AppManager::GetString(S::StorageNotWritable);
    }
    return {};
}

namespace {
QString countLine(Strings::S key, int count) {
    if (count <= 0) return {};
    const QString label = AppManager::GetString(key);
    // A full-width colon already leaves its room (Chinese, Japanese).
    return label + (label.endsWith(QChar(0xFF1A)) ? QString() : QStringLiteral(" ")) + QString::number(count);
}
}  // namespace

QString WaitingLine(int count) { return countLine(Strings::S::NIMBOSessionsWaiting, count); }
QString CannotBeSentLine(int count) { return countLine(Strings::S::NIMBOSessionsCannotBeSent, count); }

QString CountLines(int waiting, int cannotBeSent) {
    QStringList lines;
    if (waiting > 0) lines << WaitingLine(waiting);
    if (cannotBeSent > 0) lines << CannotBeSentLine(cannotBeSent);
    return lines.join('\n');
}

}  // namespace veska
