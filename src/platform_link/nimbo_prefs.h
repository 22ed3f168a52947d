#pragma once
// The credentials and identifiers that enrolment obtains and submission uses, held in memory and
// mirrored at once in the private preferences store so that they survive restarts. Also the
// platform addresses derived from them.
#include <QString>

#include "platform_link/nimbo_config.h"

namespace veska {

// One enrolment as a whole: what the device needs to send a participant's data.
struct NimboEnrolment {
    QString baseURL;  // empty: the default server
    QString accessToken, refreshToken;
    double accessExpires = 0;  // seconds since 1970 UTC (0: unknown)
    QString subject, source, project;
};

struct NimboPrefs {
    static inline const QString AccessTokenKey = QStringLiteral("NIMBO:AccessToken");
    static inline const QString RefreshTokenKey = QStringLiteral("NIMBO:RefreshToken");
    static inline const QString UserIDKey = QStringLiteral("NIMBO:SubID");
    static inline const QString SourceIdKey = QStringLiteral("NIMBO:SourceID");
    static inline const QString ProjectIdKey = QStringLiteral("NIMBO:ProjectId");
    static inline const QString BaseURLKey = QStringLiteral("NIMBO:BaseURL");
    // When the stored access token runs out, seconds since 1970 UTC (absent: unknown).
    static inline const QString AccessTokenExpiresKey = QStringLiteral("NIMBO:AccessTokenExpires");

    // Reads the six keys from the store (empty where absent). Once at start-up.
    static void Init();

    // What the running app's platform link holds in memory.
    struct Values {
        QString accessToken, refreshToken, userId, sourceId, projectId, baseURL, earlierRefreshToken;
        double accessExpires = 0;
    };

    // -- getters: the in-memory values, never the store
    static const QString& AccessToken() { return v().accessToken; }
    static const QString& RefreshToken() { return v().refreshToken; }
    static const QString& UserID() { return v().userId; }
    static const QString& SourceId() { return v().sourceId; }
    static const QString& ProjectId() { return v().projectId; }
    static const QString& BaseURL() { return v().baseURL; }

    // -- setters: an empty value is ignored (the previous value stays, in memory and in store)
    static void SetAccessToken(const QString& v);
    static void SetRefreshToken(const QString& v);
    static void SetUserID(const QString& v);
    static void SetSourceId(const QString& v);
    static void SetProjectId(const QString& v);
    // Unconditional: "" clears the base URL.
    static void SetBaseURL(const QString& v);

    // A token answer: the pair (a missing refresh token keeps the stored one, as a server may
    // keep it) and the access token's expiry, written to the device before this returns. A
    // rotated refresh token is the only key to the enrolment: losing it to a crash would
    // un-enrol the device for good.
    static void SetTokens(const QString& access, const QString& refresh, double expiresAtUtcSeconds);
    // A whole enrolment, stored in one write (false when it could not be written; nothing of it
    // is then kept in memory either).
    static bool CommitEnrolment(const NimboEnrolment& e);
    // The stored access token can still be used for a while (a margin before its expiry).
    static bool AccessTokenUsable();
    // The enrolment is no longer valid: tokens, subject, source, project and the logged-in
    // flag are forgotten (durably); results and their delivery state stay.
    static void ForgetEnrolment();
    static bool Enrolled() { return !v().refreshToken.isEmpty(); }
    // The refresh token the preferences held when a newer one was found in the token journal
    // (a crash before the preferences were written): tried when the newer one is refused.
    static const QString& EarlierRefreshToken() { return v().earlierRefreshToken; }

    // -- derived addresses (plain concatenation)
    // The default server's portal, "serverURL" + "managementportal/".
    static QString serverURLV1() { return NimboConfig::serverURL() + "managementportal/"; }
    static QString PortalAddress() { return PortalAddressOf(v().baseURL); }
    static QString PortalAddressOf(const QString& base);
    static QString TopicAddress(const PostSettings& settings);

private:
    static Values& v();
};

}  // namespace veska
