#include "platform_link/nimbo_prefs.h"

#include <optional>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_link.h"
#include "platform_link/nimbo_token_journal.h"

namespace veska {
namespace {

// Returning before both writes keeps the field and the store in step.
void setGuarded(QString& field, const QString& key, const QString& value) {
    if (value.isEmpty()) return;
    field = value;
    engine::PlayerPrefs::SetString(key, value);
}

}  // namespace

NimboPrefs::Values& NimboPrefs::v() { return NimboLink::Current().prefs; }

void NimboPrefs::Init() {
    v().accessToken = engine::PlayerPrefs::GetString(AccessTokenKey);
    v().refreshToken = engine::PlayerPrefs::GetString(RefreshTokenKey);
    v().userId = engine::PlayerPrefs::GetString(UserIDKey);
    v().sourceId = engine::PlayerPrefs::GetString(SourceIdKey);
    v().projectId = engine::PlayerPrefs::GetString(ProjectIdKey);
    v().baseURL = engine::PlayerPrefs::GetString(BaseURLKey);
    v().accessExpires = engine::PlayerPrefs::GetString(AccessTokenExpiresKey).toDouble();
    v().earlierRefreshToken.clear();
    // A pair the app received but was stopped before storing: the newest there is.
    if (const auto j = NimboTokenJournal::Newest(); j && !v().refreshToken.isEmpty() && j->refreshToken != v().refreshToken) {
        v().earlierRefreshToken = v().refreshToken;
        v().refreshToken = j->refreshToken;
        v().accessToken = j->accessToken;
        v().accessExpires = j->accessExpires;
    }
}

void NimboPrefs::SetTokens(const QString& access, const QString& refresh, double expiresAtUtcSeconds) {
    setGuarded(v().refreshToken, RefreshTokenKey, refresh);
    setGuarded(v().accessToken, AccessTokenKey, access);
    v().accessExpires = expiresAtUtcSeconds;
    engine::PlayerPrefs::SetString(AccessTokenExpiresKey, QString::number(expiresAtUtcSeconds, 'f', 0));
    // The journal's copy is needed until the preferences hold the pair.
    if (engine::PlayerPrefs::Save()) {
        v().earlierRefreshToken.clear();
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
    v().earlierRefreshToken.clear();
    NimboTokenJournal::Discard();  // older than the new enrolment
    v().baseURL = e.baseURL;
    v().accessToken = e.accessToken;
    v().refreshToken = e.refreshToken;
    v().userId = e.subject;
    v().sourceId = e.source;
    v().projectId = e.project;
    v().accessExpires = e.accessExpires;
    return true;
}

bool NimboPrefs::AccessTokenUsable() {
    constexpr double kMarginSeconds = 60;
    if (v().accessToken.isEmpty() || v().accessExpires <= 0) return false;
    return double(engine::WallClock::Now().toMSecsSinceEpoch()) / 1000.0 + kMarginSeconds < v().accessExpires;
}

void NimboPrefs::ForgetEnrolment() {
    v().accessToken.clear();
    v().refreshToken.clear();
    v().userId.clear();
    v().sourceId.clear();
    v().projectId.clear();
    v().accessExpires = 0;
    for (const QString& key : {AccessTokenKey, RefreshTokenKey, UserIDKey, SourceIdKey, ProjectIdKey, AccessTokenExpiresKey})
        engine::PlayerPrefs::DeleteKey(key);
    engine::PlayerPrefs::DeleteKey("NimboLoggedIn");
    engine::PlayerPrefs::Save();
    v().earlierRefreshToken.clear();
    NimboTokenJournal::Discard();  // a forgotten enrolment does not come back from it
}

void NimboPrefs::SetAccessToken(const QString& value) { setGuarded(v().accessToken, AccessTokenKey, value); }
void NimboPrefs::SetRefreshToken(const QString& value) { setGuarded(v().refreshToken, RefreshTokenKey, value); }
void NimboPrefs::SetUserID(const QString& value) { setGuarded(v().userId, UserIDKey, value); }
void NimboPrefs::SetSourceId(const QString& value) { setGuarded(v().sourceId, SourceIdKey, value); }
void NimboPrefs::SetProjectId(const QString& value) { setGuarded(v().projectId, ProjectIdKey, value); }

void NimboPrefs::SetBaseURL(const QString& value) {
    v().baseURL = value;
    engine::PlayerPrefs::SetString(BaseURLKey, value);
}

QString NimboPrefs::PortalAddressOf(const QString& base) {
    if (base.isEmpty()) return serverURLV1();
    return base + "managementportal/";
}

QString NimboPrefs::TopicAddress(const PostSettings& settings) {
    const QString base = v().baseURL.isEmpty() ? NimboConfig::serverURL() : v().baseURL;
    return base + NimboConfig::topicPath + settings.topicName;
}

}  // namespace veska
