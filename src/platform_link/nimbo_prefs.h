#pragma once
// The credentials and identifiers that enrolment obtains and submission uses, held in memory and
// mirrored at once in the private preferences store so that they survive restarts. Also the
// platform addresses derived from them.
#include <QString>

#include "platform_link/nimbo_config.h"

namespace veska {

struct NimboPrefs {
    static inline const QString AccessTokenKey = QStringLiteral("NIMBO:AccessToken");
    static inline const QString RefreshTokenKey = QStringLiteral("NIMBO:RefreshToken");
    static inline const QString UserIDKey = QStringLiteral("NIMBO:SubID");
    static inline const QString SourceIdKey = QStringLiteral("NIMBO:SourceID");
    static inline const QString ProjectIdKey = QStringLiteral("NIMBO:ProjectId");
    static inline const QString BaseURLKey = QStringLiteral("NIMBO:BaseURL");

    // Reads the six keys from the store (empty where absent). Once at start-up.
    static void Init();

    // -- getters: the in-memory values, never the store
    static const QString& AccessToken() { return accessToken; }
    static const QString& RefreshToken() { return refreshToken; }
    static const QString& UserID() { return userId; }
    static const QString& SourceId() { return sourceId; }
    static const QString& ProjectId() { return projectId; }
    static const QString& BaseURL() { return baseURL; }

    // -- setters: an empty value is ignored (the previous value stays, in memory and in store)
    static void SetAccessToken(const QString& v);
    static void SetRefreshToken(const QString& v);
    static void SetUserID(const QString& v);
    static void SetSourceId(const QString& v);
    static void SetProjectId(const QString& v);
    // Unconditional: "" clears the base URL.
    static void SetBaseURL(const QString& v);

    // -- derived addresses (plain concatenation)
    // The default server's portal, "serverURL" + "managementportal/".
    static QString serverURLV1() { return NimboConfig::serverURL + "managementportal/"; }
    static QString PortalAddress();
    static QString TopicAddress(const PostSettings& settings);

private:
    static inline QString accessToken, refreshToken, userId, sourceId, projectId, baseURL;
};

}  // namespace veska
