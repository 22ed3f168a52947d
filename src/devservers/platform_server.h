#pragma once
// A local stand-in for the research platform: management portal (meta-token exchange, subject
// and source registration), OAuth 2.0 token endpoint (refresh-token grant, HTTP Basic client
// authentication, signed JWT access tokens) and a Kafka REST proxy v1 that checks every record
// against the Avro schemas sent with it.
//
//   BASE/managementportal/api/meta-token/TOKEN          GET   {"refreshToken", "baseUrl", ...}
//   BASE/managementportal/oauth/token                   POST  form grant_type=refresh_token
//   BASE/managementportal/api/subjects/SUB              GET   {"login", "project", "sources"}
//   BASE/managementportal/api/subjects/SUB/sources      POST  {"sourceTypeModel": "VESKA-IT", ...}
//   BASE/kafka/topics/NAME                              POST  application/vnd.kafka.avro.v1+json
//   BASE/dev/received                                   GET   [{"topic", "key", "value"}, ...]
#include "devservers/local_server.h"

#include <map>
#include <vector>

namespace devservers {

class PlatformServer : public LocalServer {
public:
    struct Options {
        QString failTopic{};   // produce requests to this topic fail (500) ...
        int failTimes = -1;    // ... this many times (-1: always)
        int metaStatus = 200;  // 409 or 410 to answer the meta-token exchange with that status
        QString clientId{};    // empty: "veska-it"
        QString clientSecret{};  // empty: a fresh random secret
    };
    // The topics the proxy knows.
    static const std::vector<std::string>& Topics();

    explicit PlatformServer(Options options);
    PlatformServer() : PlatformServer(Options{}) {}

    QString clientId() const;
    QString clientSecret() const;
    QString metaToken() const;
    QString metaTokenAddress() const;  // BASE/managementportal/api/meta-token/TOKEN: the QR text
    QString subjectId() const;
    QString projectName() const;
    // The first line the dev verb prints: {"url", "token", "qr", "clientId", "clientSecret"}.
    Json announcement() const;
    // The members `--configure` merges into the settings section "nimbo".
    Json settings() const;

    // A refresh token for the participant, as a QR code of the JSON kind would carry.
    QString IssueRefreshToken();

private:
    struct Source {
        std::string id, name, model, producer, catalogVersion;
        int number = 0;
    };
    struct Bearer {
        bool ok = false;
        std::string user, problem;
    };
    void routes();
    Bearer bearer(const httplib::Request& req) const;
    std::string accessToken(const std::string& subject);
    std::string issueRefreshTokenLocked();
    Json subjectJson() const;
    static Json sourceJson(const Source& s);

    Options options_;
    std::string clientId_, clientSecret_, metaToken_, subject_, project_;
    std::string signingKey_;
    std::map<std::string, std::string> refreshTokens_;  // refresh token -> subject
    std::vector<Source> sources_;
    std::map<std::string, int> schemaIds_;
    std::map<std::string, long long> offsets_;
    std::atomic<int> failRemaining_{0};
};

}  // namespace devservers
