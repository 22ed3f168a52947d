#include "platform_link/nimbo_answers.h"

#include <QCryptographicHash>
#include <nlohmann/json.hpp>

namespace veska {
namespace {

using nlohmann::json;

// The last parse argument turns exceptions off, so malformed or empty text comes back as a
// discarded value. A valid array or bare number is refused as well, because the callers look up
// keys.
std::optional<json> object(const QByteArray& text) {
    json j = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

QString str(const json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// On failure the record keeps its old contents. True says only that the text was an object, so the
// token may still be empty.
bool ReadAnswer(const QByteArray& text, QRStringObject& into) {
    const auto j = object(text);
    if (!j) return false;
    into.refreshToken = str(*j, "refreshToken");
    return true;
}

bool ReadAnswer(const QByteArray& text, QRResponseV2& into) {
    const auto j = object(text);
    if (!j) return false;
    into.refreshToken = str(*j, "refreshToken");
    into.baseUrl = str(*j, "baseUrl");
    return true;
}

bool ReadAnswer(const QByteArray& text, GetAccessToken_Response& into) {
    const auto j = object(text);
    if (!j) return false;
    into.access_token = str(*j, "access_token");
    into.refresh_token = str(*j, "refresh_token");
    const auto e = j->find("expires_in");
    into.expires_in = e != j->end() && e->is_number() ? e->get<double>() : 0;
    return true;
}

bool ReadAnswer(const QByteArray& text, AccessTokenDecoded& into) {
    const auto j = object(text);
    if (!j) return false;
    into.user_name = str(*j, "user_name");
    const auto e = j->find("exp");
    into.exp = e != j->end() && e->is_number() ? e->get<double>() : 0;
    into.sources.clear();
    const auto it = j->find("sources");
    if (it != j->end() && it->is_array())
        for (const auto& s : *it)
            if (s.is_string()) into.sources << QString::fromStdString(s.get<std::string>());
    return true;
}

bool ReadAnswer(const QByteArray& text, RegisterSource_Response& into) {
    const auto j = object(text);
    if (!j) return false;
    into.sourceId = str(*j, "sourceId");
    into.sourceName = str(*j, "sourceName");
    return true;
}

bool ReadAnswer(const QByteArray& text, GetSubject_Response& into) {
    const auto j = object(text);
    if (!j) return false;
    const auto it = j->find("project");
    // Assigned in both cases, so a project that is null or a text resets the name.
    into.project.projectName = (it != j->end() && it->is_object()) ? str(*it, "projectName") : QString();
    return true;
}

bool ReadAnswer(const QByteArray& text, GetSubjectSources_Response& into) {
    const auto j = object(text);
    if (!j) return false;
    into.sources.clear();
    const auto it = j->find("sources");
    // Elements that are not objects are dropped, but an object without an id is still added, with
    // an empty field.
    if (it != j->end() && it->is_array())
        for (const auto& s : *it)
            if (s.is_object()) into.sources.push_back({str(s, "sourceId"), str(s, "sourceTypeModel")});
    return true;
}

std::optional<AccessTokenDecoded> DecodeAccessToken(const QString& jwt) {
    const QStringList parts = jwt.split('.');
    // Empty parts are kept by split, so "a..c" counts three parts and is refused for its empty
    // middle, while "a.b" fails on the count.
    if (parts.size() != 3 || parts[1].isEmpty()) return std::nullopt;
    // Without the abort flag Qt would skip invalid characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    AccessTokenDecoded out;
    if (!ReadAnswer(*decoded, out)) return std::nullopt;
    return out;
}

QString Fingerprint(const QString& secret) {
    if (secret.isEmpty()) return QStringLiteral("(none)");
    // Keeps 8 of the 64 hex digits; equal secrets give equal fingerprints, so log entries can be
    // compared.
    return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

}  // namespace veska
