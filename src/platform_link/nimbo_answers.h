#pragma once
// What the platform answers, read into plain records. A key a record does not name is ignored;
// a field the answer lacks (or sends as another JSON type) stays empty. Reading fails only when
// the text is not a JSON object.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace veska {

struct QRStringObject {
    QString refreshToken;
};

struct QRResponseV2 {
    QString refreshToken;
    QString baseUrl;
};

struct GetAccessToken_Response {
    QString access_token;
    QString refresh_token;
    QString error;  // the failure text of the request (never read from the body)
    double expires_in = 0;  // seconds the access token is valid (0: not said)
    // What a failed answer said, for telling a revoked grant from other refusals.
    int status = 0;
    QString oauthError;     // the body's "error" member ("invalid_grant", ...)
    QByteArray body;
    bool unreachable = false, timedOut = false;
};

struct AccessTokenDecoded {
    QString user_name;
    QStringList sources;
    double exp = 0;  // expiry, seconds since 1970 UTC (0: none)
};

struct RegisterSource_Response {
    QString sourceId;
    QString sourceName;
    bool warning409 = false;  // an existing source of the app was adopted
};

struct SubjectProject {
    QString projectName;
};
struct GetSubject_Response {
    SubjectProject project;
};

struct SubjectSource {
    QString sourceId;
    QString sourceTypeModel;
};
struct GetSubjectSources_Response {
    std::vector<SubjectSource> sources;
};

bool ReadAnswer(const QByteArray& text, QRStringObject& into);
bool ReadAnswer(const QByteArray& text, QRResponseV2& into);
bool ReadAnswer(const QByteArray& text, GetAccessToken_Response& into);
bool ReadAnswer(const QByteArray& text, AccessTokenDecoded& into);
bool ReadAnswer(const QByteArray& text, RegisterSource_Response& into);
bool ReadAnswer(const QByteArray& text, GetSubject_Response& into);
bool ReadAnswer(const QByteArray& text, GetSubjectSources_Response& into);

// The payload of a JSON Web Token (its middle part, Base64url), signature not checked; nothing
// when the token has not three parts or the payload is not a JSON object.
std::optional<AccessTokenDecoded> DecodeAccessToken(const QString& jwt);

// A short fingerprint of a credential for the log (never the credential itself).
QString Fingerprint(const QString& secret);

}  // namespace veska
