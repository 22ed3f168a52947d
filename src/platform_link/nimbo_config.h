#pragma once
// The fixed settings of the research-platform link: where the platform is, which topic each
// task goes to, where the schema texts live and which OAuth client the app is. The deployment
// values (server URL, client id and secret) come from the settings file shipped beside the app
// ("settings/nimbo.json" among the assets), overridden by the installation's own "settings.json";
// nothing of them is written in the code.
#include <QString>

namespace veska {

struct PostSettings {
    QString topicName;
};

struct NimboConfig {
    // Deployment settings (read by Load), kept by the running app's platform link.
    struct Values {
        QString serverURL;     // the platform's base URL, ending with "/"
        QString clientId;      // OAuth client of the app
        QString clientSecret;  // never logged or printed
        // Time limit of every platform request, in seconds (a request that never answers fails).
        double requestTimeLimitSeconds = 30.0;
        bool loaded = false;
    };
    static const QString& serverURL();
    static const QString& clientId();
    static const QString& clientSecret();
    static double requestTimeLimitSeconds();

    static inline const QString topicPath = QStringLiteral("kafka/topics/");
    static inline const PostSettings PS_PDQ5{QStringLiteral("veskait_pdq5")};
    static inline const PostSettings PS_CodeBreaker{QStringLiteral("veskait_code_breaker")};
    static inline const PostSettings PS_Trails{QStringLiteral("veskait_trails")};
    static inline const PostSettings PS_SymbolCheck{QStringLiteral("veskait_symbol_check")};
    static inline const PostSettings PS_Spotter{QStringLiteral("veskait_spotter")};
    static inline const QString schemasFilePath = QStringLiteral("NimboSchemas/");

    // Reads the shipped settings, then the installation's "settings.json" (its "nimbo" object),
    // key by key. A file that cannot be read as JSON is reported in the log and left out.
    static void Load();
    // Load() the first time only.
    static void EnsureLoaded();
    // The shipped settings file among the assets and the installation's own.
    static QString shippedSettingsResource() { return QStringLiteral("settings/nimbo.json"); }
    static QString installationSettingsFile();
};

}  // namespace veska
