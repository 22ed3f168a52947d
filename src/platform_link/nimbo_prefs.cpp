#include "platform_link/nimbo_prefs.h"

#include "engine/core/clock.h"
#include "engine/core/prefs.h"

namespace veska {
namespace {

void setGuarded(QString& field, const QString& key, const QString& value) {
    if (value.isEmpty()) return;
    field = value;
    engine::PlayerPrefs::SetString(key, value);
}

}  // namespace

void NimboPrefs::Init() {
    accessToken = engine::PlayerPrefs::GetString(AccessTokenKey);
    refreshToken = engine::PlayerPrefs::GetString(RefreshTokenKey);
    userId = engine::PlayerPrefs::GetString(UserIDKey);
    sourceId = engine::PlayerPrefs::GetString(SourceIdKey);
    projectId = engine::PlayerPrefs::GetString(ProjectIdKey);
    baseURL = engine::PlayerPrefs::GetString(BaseURLKey);
    accessExpires = engine::PlayerPrefs::GetString(AccessTokenExpiresKey).toDouble();
}

void NimboPrefs::SetTokens(const QString& access, const QString& refresh, double expiresAtUtcSeconds) {
    setGuarded(refreshToken, RefreshTokenKey, refresh);
    setGuarded(accessToken, AccessTokenKey, access);
    accessExpires = expiresAtUtcSeconds;
    engine::PlayerPrefs::SetString(AccessTokenExpiresKey, QString::number(expiresAtUtcSeconds, 'f', 0));
    engine::PlayerPrefs::Save();
}

bool NimboPrefs::AccessTokenUsable() {
    constexpr double kMarginSeconds = 60;
    if (accessToken.isEmpty() || accessExpires <= 0) return false;
    return double(engine::WallClock::Now().toMSecsSinceEpoch()) / 1000.0 + kMarginSeconds < accessExpires;
}

void NimboPrefs::ForgetEnrolment() {
    accessToken.clear();
    refreshToken.clear();
    userId.clear();
    sourceId.clear();
    projectId.clear();
    accessExpires = 0;
    for (const QString& key : {AccessTokenKey, RefreshTokenKey, UserIDKey, SourceIdKey, ProjectIdKey, AccessTokenExpiresKey})
        engine::PlayerPrefs::DeleteKey(key);
    engine::PlayerPrefs::DeleteKey("NimboLoggedIn");
    engine::PlayerPrefs::Save();
}

void NimboPrefs::SetAccessToken(const QString& v) { setGuarded(accessToken, AccessTokenKey, v); }
void NimboPrefs::SetRefreshToken(const QString& v) { setGuarded(refreshToken, RefreshTokenKey, v); }
void NimboPrefs::SetUserID(const QString& v) { setGuarded(userId, UserIDKey, v); }
void NimboPrefs::SetSourceId(const QString& v) { setGuarded(sourceId, SourceIdKey, v); }
void NimboPrefs::SetProjectId(const QString& v) { setGuarded(projectId, ProjectIdKey, v); }

void NimboPrefs::SetBaseURL(const QString& v) {
    baseURL = v;
    engine::PlayerPrefs::SetString(BaseURLKey, v);
}

QString NimboPrefs::PortalAddress() {
    if (baseURL.isEmpty()) return serverURLV1();
    return baseURL + "managementportal/";
}

QString NimboPrefs::TopicAddress(const PostSettings& settings) {
    const QString base = baseURL.isEmpty() ? NimboConfig::serverURL : baseURL;
    return base + NimboConfig::topicPath + settings.topicName;
}

}  // namespace veska
