#include "devservers/platform_server.h"

#include <httplib.h>
#include <jwt.h>
#include <openssl/crypto.h>

#include <QByteArray>
#include <chrono>
#include <cstdlib>

#include "devservers/avro_check.h"

namespace devservers {

namespace {

// Compared with the result of mediaType(), so it has to stay in lower case and without parameters.
constexpr const char* kKafkaType = "application/vnd.kafka.avro.v1+json";
constexpr long kAccessTokenSeconds = 3600;

// Seconds since the Unix epoch, the unit of the iat and exp claims.
long long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// CRYPTO_memcmp takes the same time wherever the first difference is. The sizes must match first,
// because it reads the same number of bytes from both sides.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The code is often finer than the HTTP status sent with it: 40101 goes with 401, and 42203 with
// 422.
Json kafkaError(int code, const std::string& message) { return Json{{"error_code", code}, {"message", message}}; }

}  // namespace

const std::vector<std::string>& PlatformServer::Topics() {
    static const std::vector<std::string> topics = {"veskait_pdq5", "veskait_spotter", "veskait_symbol_check",
                                                    "veskait_code_breaker", "veskait_trails"};
    return topics;
}

PlatformServer::PlatformServer(Options options) : options_(std::move(options)) {
    clientId_ = options_.clientId.isEmpty() ? "veska-it" : options_.clientId.toStdString();
    // A secret made here is known only to this object, so the client has to get it from
    // clientSecret(), announcement() or settings().
    clientSecret_ = options_.clientSecret.isEmpty() ? RandomToken(24) : options_.clientSecret.toStdString();
    metaToken_ = RandomToken(9);
    // The key is new for each server object, so an access token from an earlier run fails the
    // signature check.
    signingKey_ = RandomToken(32);
    subject_ = "participant-1";
    project_ = "veska-demo";
    // With no topic to fail the count stays 0. A negative failTimes makes each request that
    // reaches the failure check for that topic fail, because takeFailure() does not count it down.
    failRemaining_ = options_.failTopic.isEmpty() ? 0 : options_.failTimes;
    // The participant already has a source of another app, which enrolment must pass over.
    sources_.push_back({"3f1c5e2a-0000-4000-8000-00000000a001", "aRMT-App-a001", "aRMT-App", "RADAR", "v1", 1});
    // Registered last, when the state that the handlers read has been set.
    routes();
}

QString PlatformServer::clientId() const { return QString::fromStdString(clientId_); }
QString PlatformServer::clientSecret() const { return QString::fromStdString(clientSecret_); }
QString PlatformServer::metaToken() const { return QString::fromStdString(metaToken_); }
// The port in baseUrl() is 0 until Bind has succeeded, so the address is of use only after that.
// The same holds for announcement() and settings().
QString PlatformServer::metaTokenAddress() const { return baseUrl() + "managementportal/api/meta-token/" + metaToken(); }
QString PlatformServer::subjectId() const { return QString::fromStdString(subject_); }
QString PlatformServer::projectName() const { return QString::fromStdString(project_); }

Json PlatformServer::announcement() const {
    return Json{{"url", baseUrl().toStdString()},
                {"token", metaToken_},
                {"qr", metaTokenAddress().toStdString()},
                {"clientId", clientId_},
                {"clientSecret", clientSecret_}};
}

Json PlatformServer::settings() const {
    return Json{{"serverURL", baseUrl().toStdString()}, {"clientId", clientId_}, {"clientSecret", clientSecret_}};
}

QString PlatformServer::IssueRefreshToken() {
    // For callers that do not hold mutex_. A handler that already has it must call
    // issueRefreshTokenLocked(), since locking a std::mutex twice in one thread is not allowed.
    std::lock_guard lock(mutex_);
    return QString::fromStdString(issueRefreshTokenLocked());
}

std::string PlatformServer::issueRefreshTokenLocked() {
    // Adds a token without touching the earlier ones, so several refresh tokens can be valid at
    // the same time.
    std::string t = RandomToken(32);
    refreshTokens_[t] = subject_;
    return t;
}

// --- tokens

std::string PlatformServer::accessToken(const std::string& subject) {
    // Reads sources_, so the caller must hold mutex_, as the token route does.
    jwt_t* jwt = nullptr;
    if (jwt_new(&jwt) != 0) throw std::runtime_error("jwt_new");
    // One clock reading serves both iat and exp, so they lie exactly 3600 seconds apart: issued at
    // 1000, the token expires at 4600.
    const long long t = now();
    Json sources = Json::array();
    // The claim lists the sources as they are now. A source registered later is missing from it
    // until the next exchange.
    for (const Source& s : sources_) sources.push_back(s.id);
    const Json claims = {{"aud", Json::array({"res_ManagementPortal", "res_gateway"})},
                         {"sub", subject},
                         {"user_name", subject},
                         {"sources", sources},
                         {"client_id", clientId_},
                         {"grant_type", "refresh_token"},
                         {"scope", Json::array({"MEASUREMENT.CREATE", "SUBJECT.READ", "SUBJECT.UPDATE"})},
                         {"roles", Json::array({project_ + ":ROLE_PARTICIPANT"})},
                         {"authorities", Json::array({"ROLE_PARTICIPANT"})},
                         {"iss", "ManagementPortal"},
                         {"iat", t},
                         {"exp", t + kAccessTokenSeconds},
                         {"jti", RandomToken(12)}};
    jwt_add_grants_json(jwt, claims.dump().c_str());
    jwt_set_alg(jwt, JWT_ALG_HS256, reinterpret_cast<const unsigned char*>(signingKey_.data()), int(signingKey_.size()));
    char* encoded = jwt_encode_str(jwt);
    // Freed before the result is tested, so the failure path releases it too.
    jwt_free(jwt);
    if (!encoded) throw std::runtime_error("jwt_encode_str");
    std::string out = encoded;
    // libjwt hands over the encoded text as allocated memory, which is copied above and released
    // here.
    std::free(encoded);
    return out;
}

// Turns the Authorization header into a user name or a problem text. It reads only the signing
// key, which is set in the constructor, so it needs no lock.
PlatformServer::Bearer PlatformServer::bearer(const httplib::Request& req) const {
    const std::string h = req.get_header_value("Authorization");
    if (h.rfind("Bearer ", 0) != 0) return {false, "", "a bearer access token is required"};
    const std::string token = h.substr(7);
    jwt_t* jwt = nullptr;
    // Decoding with the key also checks the signature, so a token that was altered or signed with
    // another key stops here.
    if (jwt_decode(&jwt, token.c_str(), reinterpret_cast<const unsigned char*>(signingKey_.data()),
                   int(signingKey_.size())) != 0 || !jwt) {
        return {false, "", "the access token is not one this platform signed"};
    }
    Bearer b;
    // accessToken() signs with HS256 alone, so another algorithm is refused before the claims are
    // looked at. A missing exp reads as 0 and therefore counts as expired.
    if (jwt_get_alg(jwt) != JWT_ALG_HS256) b.problem = "the access token is not one this platform signed";
    else if (jwt_get_grant_int(jwt, "exp") <= now()) b.problem = "the access token has expired";
    else if (const char* user = jwt_get_grant(jwt, "user_name")) {
        b.ok = true;
        // user points into jwt, which is freed below, so the name is copied into the result.
        b.user = user;
    } else {
        b.problem = "the access token names no user";
    }
    jwt_free(jwt);
    return b;
}

// --- answers

Json PlatformServer::sourceJson(const Source& s) {
    // "id" is the running number of the source, while "sourceId" is the text that record keys have
    // to carry.
    return Json{{"id", s.number},
                {"sourceId", s.id},
                {"sourceName", s.name},
                {"assigned", true},
                {"sourceTypeProducer", s.producer},
                {"sourceTypeModel", s.model},
                {"sourceTypeCatalogVersion", s.catalogVersion}};
}

// Walks sources_, so the caller must hold mutex_.
Json PlatformServer::subjectJson() const {
    Json sources = Json::array();
    for (const Source& s : sources_) sources.push_back(sourceJson(s));
    return Json{{"id", 1},
                {"login", subject_},
                {"externalId", nullptr},
                {"status", "ACTIVATED"},
                {"project", {{"id", 1}, {"projectName", project_}, {"location", "local"}, {"projectStatus", "ONGOING"}}},
                {"sources", sources}};
}

void PlatformServer::routes() {
    auto& s = http();

    s.Get(R"(/managementportal/api/meta-token/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!sameSecret(req.matches[1].str(), metaToken_)) {
            answer(res, 404, {{"error", "Not Found"}, {"message", "error.metaTokenNotFound"}});
            return;
        }
        if (options_.metaStatus == 410) {
            answer(res, 410, {{"error", "Gone"}, {"status", 410}, {"message", "error.metaTokenExpired"}});
            return;
        }
        std::lock_guard lock(mutex_);
        answer(res, options_.metaStatus == 409 ? 409 : 200,
               {{"refreshToken", issueRefreshTokenLocked()},
                {"baseUrl", baseUrl().toStdString()},
                {"privacyPolicyUrl", baseUrl().toStdString() + "privacy-policy"}});
    });

    s.Post("/managementportal/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
        // Client authentication first (RFC 6749 §2.3.1), then the refresh grant (§6).
        const std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Basic ", 0) != 0) {
            res.set_header("WWW-Authenticate", "Basic realm=\"oauth2/client\"");
            answer(res, 401, {{"error", "unauthorized"}, {"error_description", "Full authentication is required to access this resource"}});
            return;
        }
        const std::string pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6))).toStdString();
        const auto colon = pair.find(':');
        if (colon == std::string::npos || !sameSecret(pair.substr(0, colon), clientId_) ||
            !sameSecret(pair.substr(colon + 1), clientSecret_)) {
            res.set_header("WWW-Authenticate", "Basic realm=\"oauth2/client\"");
            answer(res, 401, {{"error", "invalid_client"}, {"error_description", "Bad client credentials"}});
            return;
        }
        if (mediaType(req) != "application/x-www-form-urlencoded") {
            answer(res, 400, {{"error", "invalid_request"}, {"error_description", "the token request must be a form"}});
            return;
        }
        if (req.get_param_value("grant_type") != "refresh_token") {
            answer(res, 400, {{"error", "unsupported_grant_type"}, {"error_description", "only the refresh_token grant is offered"}});
            return;
        }
        const std::string presented = req.get_param_value("refresh_token");
        if (presented.empty()) {
            answer(res, 400, {{"error", "invalid_request"}, {"error_description", "refresh_token is missing"}});
            return;
        }
        std::lock_guard lock(mutex_);
        const auto it = refreshTokens_.find(presented);
        if (it == refreshTokens_.end()) {
            // A refresh token it does not know, or no longer knows (spent or revoked): the grant
            // is invalid (RFC 6749 5.2).
            answer(res, 400, {{"error", "invalid_grant"}, {"error_description", "Invalid refresh token"}});
            return;
        }
        const std::string subject = it->second;
        refreshTokens_.erase(it);  // rotation: a refresh token is good for one exchange
        res.set_header("Cache-Control", "no-store");
        res.set_header("Pragma", "no-cache");
        answer(res, 200,
               {{"access_token", accessToken(subject)},
                {"token_type", "bearer"},
                {"refresh_token", issueRefreshTokenLocked()},
                {"expires_in", kAccessTokenSeconds - 1},
                {"scope", "MEASUREMENT.CREATE SUBJECT.READ SUBJECT.UPDATE"},
                {"sub", subject},
                {"iss", "ManagementPortal"},
                {"jti", RandomToken(12)}});
    });

    auto subjectCheck = [this](const httplib::Request& req, httplib::Response& res) {
        const Bearer b = bearer(req);
        if (!b.ok) {
            res.set_header("WWW-Authenticate", "Bearer");
            answer(res, 401, {{"error", "unauthorized"}, {"message", b.problem}});
            return false;
        }
        const std::string sub = req.matches[1].str();
        if (sub != subject_) {
            answer(res, 404, {{"error", "Not Found"}, {"message", "error.subjectNotFound"}});
            return false;
        }
        if (b.user != sub) {
            answer(res, 403, {{"error", "Forbidden"}, {"message", "the access token belongs to another participant"}});
            return false;
        }
        return true;
    };

    s.Get(R"(/managementportal/api/subjects/([^/]+))", [this, subjectCheck](const httplib::Request& req, httplib::Response& res) {
        if (!subjectCheck(req, res)) return;
        std::lock_guard lock(mutex_);
        answer(res, 200, subjectJson());
    });

    s.Post(R"(/managementportal/api/subjects/([^/]+)/sources)", [this, subjectCheck](const httplib::Request& req, httplib::Response& res) {
        if (!subjectCheck(req, res)) return;
        if (mediaType(req) != "application/json") {
            answer(res, 415, {{"error", "Unsupported Media Type"}, {"message", "the source must be sent as application/json"}});
            return;
        }
        const Json body = Json::parse(req.body, nullptr, false);
        auto text = [&](const char* k) {
            return body.is_object() && body.contains(k) && body[k].is_string() ? body[k].get<std::string>() : std::string();
        };
        if (!body.is_object() || text("sourceTypeModel").empty() || text("sourceTypeProducer").empty() ||
            text("sourceTypeCatalogVersion").empty()) {
            answer(res, 400, {{"error", "Bad Request"},
                              {"message", "a source needs sourceTypeProducer, sourceTypeModel and sourceTypeCatalogVersion"}});
            return;
        }
        if (text("sourceTypeModel") != "VESKA-IT" || text("sourceTypeProducer") != "App" || text("sourceTypeCatalogVersion") != "v1") {
            answer(res, 400, {{"error", "Bad Request"}, {"message", "error.sourceTypeNotFound: the project has the source type App VESKA-IT v1 only"}});
            return;
        }
        std::lock_guard lock(mutex_);
        for (const Source& existing : sources_) {
            if (existing.model == "VESKA-IT") {
                answer(res, 409, {{"error", "Conflict"}, {"message", "error.sourceExists"}, {"sourceId", existing.id}});
                return;
            }
        }
        const std::string id = RandomToken(16);
        Source src{id, "VESKA-IT-" + id.substr(0, 8), "VESKA-IT", "App", "v1", int(sources_.size()) + 1};
        sources_.push_back(src);
        answer(res, 201, sourceJson(src));
    });

    s.Post(R"(/kafka/topics/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string topic = req.matches[1].str();
        if (mediaType(req) != kKafkaType) {
            answer(res, 415, kafkaError(415, "HTTP 415 Unsupported Media Type: produce requests are " + std::string(kKafkaType)));
            return;
        }
        const Bearer b = bearer(req);
        if (!b.ok) {
            res.set_header("WWW-Authenticate", "Bearer");
            answer(res, 401, kafkaError(40101, b.problem));
            return;
        }
        const auto& topics = Topics();
        if (std::find(topics.begin(), topics.end(), topic) == topics.end()) {
            answer(res, 404, kafkaError(40401, "Topic " + topic + " not found."));
            return;
        }
        if (topic == options_.failTopic.toStdString() && takeFailure(failRemaining_)) {
            answer(res, 500, kafkaError(50002, "Kafka error: the local platform was told to fail " + topic));
            return;
        }
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            answer(res, 400, kafkaError(400, "HTTP 400 Bad Request: the body is not a JSON object"));
            return;
        }
        if (body.contains("key_schema_id") || body.contains("value_schema_id")) {
            answer(res, 422, kafkaError(42205, "schema ids are not served here; send key_schema and value_schema"));
            return;
        }
        if (!body.contains("value_schema") || !body["value_schema"].is_string()) {
            answer(res, 422, kafkaError(42202, "Request includes values but does not include value schema"));
            return;
        }
        if (!body.contains("records") || !body["records"].is_array() || body["records"].empty()) {
            answer(res, 422, kafkaError(42200, "records must be a non-empty array"));
            return;
        }
        const Json& records = body["records"];
        bool keys = false;
        for (const Json& r : records) keys = keys || (r.is_object() && r.contains("key"));
        if (keys && (!body.contains("key_schema") || !body["key_schema"].is_string())) {
            answer(res, 422, kafkaError(42201, "Request includes keys but does not include key schema"));
            return;
        }
        std::string problem;
        const auto valueSchema = AvroSchema::Parse(body["value_schema"].get<std::string>(), &problem);
        if (!valueSchema) {
            answer(res, 422, kafkaError(42205, "Invalid value schema: " + problem));
            return;
        }
        std::optional<AvroSchema> keySchema;
        if (keys) {
            keySchema = AvroSchema::Parse(body["key_schema"].get<std::string>(), &problem);
            if (!keySchema) {
                answer(res, 422, kafkaError(42205, "Invalid key schema: " + problem));
                return;
            }
        }
        // Every record is checked before any is kept: a request is taken whole or not at all.
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < records.size(); ++i) {
            const Json& r = records[i];
            const std::string at = "records[" + std::to_string(i) + "]";
            if (!r.is_object() || !r.contains("value")) {
                answer(res, 422, kafkaError(42203, "Conversion of JSON to Avro failed: " + at + " has no value"));
                return;
            }
            std::optional<std::string> bad;
            if (keySchema) bad = keySchema->Check(r.contains("key") ? r["key"] : Json(), at + ".key");
            if (!bad) bad = valueSchema->Check(r["value"], at + ".value");
            if (bad) {
                answer(res, 422, kafkaError(42203, "Conversion of JSON to Avro failed: " + *bad));
                return;
            }
            if (keySchema) {
                // The gateway lets a participant write only their own data from their own sources.
                const Json& key = r["key"];
                const std::string user = key.is_object() && key.value("userId", Json()).is_string() ? key["userId"].get<std::string>() : "";
                const std::string source = key.is_object() && key.value("sourceId", Json()).is_string() ? key["sourceId"].get<std::string>() : "";
                if (user != b.user) {
                    answer(res, 403, kafkaError(40301, at + ".key.userId does not match the access token"));
                    return;
                }
                const bool known = std::any_of(sources_.begin(), sources_.end(), [&](const Source& s) { return s.id == source; });
                if (!known) {
                    answer(res, 403, kafkaError(40302, at + ".key.sourceId is not a source of the participant"));
                    return;
                }
            }
        }
        auto schemaId = [this](const std::string& text) {
            auto [it, added] = schemaIds_.try_emplace(text, int(schemaIds_.size()) + 1);
            return it->second;
        };
        Json offsets = Json::array();
        for (const Json& r : records) {
            offsets.push_back({{"partition", 0}, {"offset", offsets_[topic]++}, {"error_code", nullptr}, {"error", nullptr}});
            Json entry = {{"topic", topic}, {"key", r.contains("key") ? r["key"] : Json()}, {"value", r["value"]}};
            // accept() takes the lock itself; append directly while holding it.
            receivedLocked().push_back(std::move(entry));
        }
        Json answerBody = Json::object();
        answerBody["key_schema_id"] = keySchema ? Json(schemaId(body["key_schema"].get<std::string>())) : Json();
        answerBody["value_schema_id"] = schemaId(body["value_schema"].get<std::string>());
        answerBody["offsets"] = offsets;
        answer(res, 200, answerBody);
    });
}

}  // namespace devservers
