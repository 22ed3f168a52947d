#include "platform_link/nimbo_prefs.h"

#include <optional>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_token_journal.h"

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
    earlierRefreshToken.clear();
    // A pair the app received but was stopped before storing: the newest there is.
    if (const auto j = NimboTokenJournal::Newest(); j && !refreshToken.isEmpty() && j->refreshToken != refreshToken) {
        earlierRefreshToken = refreshToken;
        refreshToken = j->refreshToken;
        accessToken = j->accessToken;
        accessExpires = j->accessExpires;
    }
}

void NimboPrefs::SetTokens(const QString& access, const QString& refresh, double expiresAtUtcSeconds) {
    setGuarded(refreshToken, RefreshTokenKey, refresh);
    setGuarded(accessToken, AccessTokenKey, access);
    accessExpires = expiresAtUtcSeconds;
    engine::PlayerPrefs::SetString(AccessTokenExpiresKey, QString::number(expiresAtUtcSeconds, 'f', 0));
    // The journal's copy is needed until the preferences hold the pair.
    if (engine::PlayerPrefs::Save()) {
        earlierRefreshToken.clear();
        NimboTokenJournal::Discard();
    }
}

bool NimboPrefs::CommitEnrolment(const NimboEnrolment& e) {
    const std::pair<QString, QString> values[] = {
        {BaseURLKey, e.baseURL},       {AccessTokenKey, e.accessToken}, {RefreshTokenKey, e.refreshToken},
        {UserIDKey, e.subject},        {SourceIdKey, e.source},         {ProjectIdKey, e.project},
        {AccessTokenExpiresKey, QString::number(e.accessExpires, 'f', 0)},
    };
    std::vector<std::optional<QString>> before;
    for (const auto& kv : values) {
        before.push_back(engine::PlayerPrefs::HasKey(kv.first) ? std::optional(engine::PlayerPrefs::GetString(kv.first)) : std::nullopt);
        engine::PlayerPrefs::SetString(kv.first, kv.second);
    }
    if (!engine::PlayerPrefs::Save()) {
        // The earlier enrolment (or none) stays, in memory as on the disk.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i]) engine::PlayerPrefs::SetString(values[i].first, *before[i]);
            else engine::PlayerPrefs::DeleteKey(values[i].first);
        }
        return false;
    }
    earlierRefreshToken.clear();
    NimboTokenJournal::Discard();  // older than the new enrolment
    baseURL = e.baseURL;
    accessToken = e.accessToken;
    refreshToken = e.refreshToken;
    userId = e.subject;
    sourceId = e.source;
    projectId = e.project;
    accessExpires = e.accessExpires;
    return true;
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
    earlierRefreshToken.clear();
    NimboTokenJournal::Discard();  // a forgotten enrolment does not come back from it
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

QString NimboPrefs::PortalAddressOf(const QString& base) {
    if (base.isEmpty()) return serverURLV1();
    return base + "managementportal/";
}

QString NimboPrefs::TopicAddress(const PostSettings& settings) {
    const QString base = baseURL.isEmpty() ? NimboConfig::serverURL : baseURL;
    return base + NimboConfig::topicPath + settings.topicName;
}

}  // namespace veska
