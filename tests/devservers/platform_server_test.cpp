// The local research platform speaks like the real one: enrolment, OAuth refresh with client
// authentication, and a Kafka REST proxy that holds every record to its own schemas.
#include <gtest/gtest.h>

#include "devservers/client.h"
#include "devservers/platform_server.h"

using devservers::PlatformServer;
using devtest::Answer;
using devtest::Json;

namespace {

// The content type the proxy expects for records; the same body sent as application/json is
// answered with 415.
constexpr const char* kKafka = "application/vnd.kafka.avro.v1+json";

// projectId is a union, so its JSON form names the branch, as in {"string": "x"}, while userId and
// sourceId are written bare.
const char* kKeySchema = R"({"type": "record", "name": "ObservationKey", "namespace": "org.radarcns.kafka",
  "fields": [{"name": "projectId", "type": ["null", "string"]}, {"name": "userId", "type": "string"},
             {"name": "sourceId", "type": "string"}]})";
// InputType is defined inside the first field that uses it, and the nested summary then refers to
// it by name. The definition therefore has to stay ahead of the reference.
const char* kValueSchema = R"({"type": "record", "name": "VeskaitSpotter", "namespace": "org.radarcns.veskait",
  "fields": [{"name": "time", "type": "double"}, {"name": "score", "type": "int"},
    {"name": "inputType", "type": {"type": "enum", "name": "InputType", "symbols": ["KEYBOARD", "MOUSE", "TOUCHSCREEN", "UNKNOWN"]}},
    {"name": "quarterSummaryOne", "type": {"type": "record", "name": "SpotterQuarterSummary",
      "fields": [{"name": "timeouts", "type": "int"}, {"name": "inputType", "type": "InputType"}]}}]})";

// A server that runs for as long as the test's local variable. A failed start is recorded with
// ADD_FAILURE because the fatal ASSERT macros return from the function and cannot be used in a
// constructor.
struct Started {
    PlatformServer server;
    explicit Started(PlatformServer::Options o = {}) : server(std::move(o)) {
        QString error;
        if (!server.Start(0, &error)) ADD_FAILURE() << error.toStdString();
    }
    // The paths are appended directly, so baseUrl() has to end with a slash.
    QString portal(const QString& path) const { return server.baseUrl() + "managementportal/" + path; }
};

// Posts a refresh grant as a form. A null basicPair leaves the Authorization header out; an empty
// but non-null one would still send a Basic header, which is why the check is isNull and not
// isEmpty.
Answer tokenRequest(const Started& s, const QString& refresh, const QString& basicPair) {
    engine::WWWForm form;
    form.AddField("grant_type", "refresh_token");
    form.AddField("refresh_token", refresh);
    auto r = engine::WebRequest::Post(s.portal("oauth/token"), form);
    if (!basicPair.isNull()) r.SetRequestHeader("Authorization", "Basic " + basicPair.toUtf8().toBase64());
    return devtest::Call(std::move(r));
}

QString pair(const Started& s) { return s.server.clientId() + ":" + s.server.clientSecret(); }

// Reads the claims from the middle of the token's three dot-separated parts, without checking the
// signature. Text that is not base64url gives null.
Json payload(const QString& jwt) {
    const auto bytes = engine::DecodeBase64Url(jwt.section('.', 1, 1));
    return bytes ? Json::parse(bytes->toStdString(), nullptr, false) : Json();
}

// An enrolled participant: an access token and the registered source.
struct Enrolled {
    // The refresh token here is the one that came back with the access token; the one spent to get
    // it is no longer accepted.
    QString access, refresh, sourceId;
};
// The token has to come first, since registering the source needs it as bearer. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
Enrolled enrol(Started& s) {
    const Answer t = tokenRequest(s, s.server.IssueRefreshToken(), pair(s));
    EXPECT_TRUE(t.ok) << t.error.toStdString();
    const QString access = QString::fromStdString(t.json.value("access_token", ""));
    const Answer src = devtest::PostJson(s.portal("api/subjects/" + s.server.subjectId() + "/sources"),
                                         {{"sourceTypeCatalogVersion", "v1"}, {"sourceTypeProducer", "App"}, {"sourceTypeModel", "VESKA-IT"}},
                                         "application/json", access);
    EXPECT_EQ(src.status, 201) << src.text.toStdString();
    return {access, QString::fromStdString(t.json.value("refresh_token", "")), QString::fromStdString(src.json.value("sourceId", ""))};
}

// Wraps one value in a full produce request that should pass: both schemas travel as JSON text
// inside strings, and the key names the enrolled subject and source. With a single record, the
// proxy's messages refer to records[0].
Json produceBody(const Started& s, const Enrolled& e, const Json& value) {
    return {{"key_schema", kKeySchema},
            {"value_schema", kValueSchema},
            {"records", Json::array({{{"key", {{"projectId", {{"string", s.server.projectName().toStdString()}}},
                                              {"userId", s.server.subjectId().toStdString()},
                                              {"sourceId", e.sourceId.toStdString()}}},
                                      {"value", value}}})}};
}

// Fits kValueSchema, with the members in the schema's order. The refusal cases start from this
// value and change one thing, and the acceptance test compares its serialised text.
Json goodValue() {
    return {{"time", 1700000000.25}, {"score", 3120}, {"inputType", "TOUCHSCREEN"},
            {"quarterSummaryOne", {{"timeouts", 1}, {"inputType", "MOUSE"}}}};
}

}  // namespace

TEST(PlatformServer, EnrolmentFromTheMetaTokenToTheSubject) {
    Started s;
    // The QR text is the meta-token address; its answer names the platform's base.
    const Answer meta = devtest::Get(s.server.metaTokenAddress());
    ASSERT_TRUE(meta.ok) << meta.error.toStdString();
    EXPECT_EQ(meta.json.value("baseUrl", ""), s.server.baseUrl().toStdString());
    const QString refresh = QString::fromStdString(meta.json.value("refreshToken", ""));
    ASSERT_FALSE(refresh.isEmpty());

    const Answer token = tokenRequest(s, refresh, pair(s));
    ASSERT_TRUE(token.ok) << token.text.toStdString();
    const QString access = QString::fromStdString(token.json.value("access_token", ""));
    const QString next = QString::fromStdString(token.json.value("refresh_token", ""));
    EXPECT_EQ(payload(access).value("user_name", ""), s.server.subjectId().toStdString());
    EXPECT_NE(next, refresh);
    EXPECT_EQ(token.header("Cache-Control"), "no-store");

    // Refresh tokens rotate: the new one works once, the spent one is refused like an unknown one.
    const Answer again = tokenRequest(s, next, pair(s));
    EXPECT_TRUE(again.ok);
    const Answer spent = tokenRequest(s, refresh, pair(s));
    EXPECT_EQ(spent.error, "400 Bad Request");
    EXPECT_EQ(spent.json.value("error", ""), "invalid_grant");

    const QString sources = s.portal("api/subjects/" + s.server.subjectId() + "/sources");
    const Json body = {{"sourceTypeCatalogVersion", "v1"}, {"sourceTypeProducer", "App"}, {"sourceTypeModel", "VESKA-IT"}};
    const Answer created = devtest::PostJson(sources, body, "application/json", access);
    EXPECT_EQ(created.status, 201);
    const std::string sourceId = created.json.value("sourceId", "");
    EXPECT_FALSE(sourceId.empty());
    const Answer exists = devtest::PostJson(sources, body, "application/json", access);
    EXPECT_EQ(exists.error, "409 Conflict");

    const Answer subject = devtest::Get(s.portal("api/subjects/" + s.server.subjectId()), access);
    ASSERT_TRUE(subject.ok);
    EXPECT_EQ(subject.json["project"].value("projectName", ""), s.server.projectName().toStdString());
    ASSERT_EQ(subject.json["sources"].size(), 2u);  // another app's source first, then ours
    EXPECT_EQ(subject.json["sources"][0].value("sourceTypeModel", ""), "aRMT-App");
    EXPECT_EQ(subject.json["sources"][1].value("sourceId", ""), sourceId);

    // The portal wants the participant's own token.
    EXPECT_EQ(devtest::Get(s.portal("api/subjects/" + s.server.subjectId())).error, "401 Unauthorized");
    EXPECT_EQ(devtest::Get(s.portal("api/subjects/someone-else"), access).status, 404);
    EXPECT_EQ(devtest::Get(s.portal("api/meta-token/not-the-token")).status, 404);
}

TEST(PlatformServer, TokenEndpointAuthenticatesTheClient) {
    Started s;
    struct Case {
        const char* what;
        QString basic;  // null: no Authorization header
        int status;
        const char* error;
    };
    // The wrong-pair rows replace one half of the pair or drop the client id. A missing header is
    // told apart from a wrong pair by its error word, unauthorized against invalid_client, though
    // both are 401.
    const Case cases[] = {
        {"no client authentication", QString(), 401, "unauthorized"},
        {"wrong secret", s.server.clientId() + ":not-the-secret", 401, "invalid_client"},
        {"wrong client", "someone:" + s.server.clientSecret(), 401, "invalid_client"},
        {"secret alone", s.server.clientSecret(), 401, "invalid_client"},
        {"right pair", pair(s), 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh token for each row, so that a refusal cannot come from a token an earlier row
        // already spent.
        const QString refresh = s.server.IssueRefreshToken();
        const Answer a = tokenRequest(s, refresh, c.basic);
        EXPECT_EQ(a.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(a.error, "401 Unauthorized");
            EXPECT_EQ(a.json.value("error", ""), c.error);
            EXPECT_FALSE(a.json.contains("access_token"));
            // A refused client did not spend the participant's refresh token.
            EXPECT_TRUE(tokenRequest(s, refresh, pair(s)).ok);
        }
    }
    // Other grants and bodies that are not forms are refused as requests.
    auto password = engine::WebRequest::Post(s.portal("oauth/token"), "grant_type=password&username=a&password=b",
                                             "application/x-www-form-urlencoded");
    // The right client pair is sent with both of these requests, so the refusal comes from the
    // grant type here and from the body's content type in the next one.
    password.SetRequestHeader("Authorization", "Basic " + pair(s).toUtf8().toBase64());
    EXPECT_EQ(devtest::Call(std::move(password)).json.value("error", ""), "unsupported_grant_type");
    auto json = engine::WebRequest::Post(s.portal("oauth/token"), "{\"grant_type\":\"refresh_token\"}", "application/json");
    json.SetRequestHeader("Authorization", "Basic " + pair(s).toUtf8().toBase64());
    EXPECT_EQ(devtest::Call(std::move(json)).status, 400);
}

// The status is an option given when a server is built, so each one needs its own server. With 409
// the body still carries the base address and a refresh token; with 410 the refresh token is
// absent.
TEST(PlatformServer, MetaTokenAnswersOnDemand) {
    Started conflict(PlatformServer::Options{.metaStatus = 409});
    const Answer a = devtest::Get(conflict.server.metaTokenAddress());
    EXPECT_EQ(a.error, "409 Conflict");
    EXPECT_EQ(a.json.value("baseUrl", ""), conflict.server.baseUrl().toStdString());  // the body still names it
    EXPECT_FALSE(a.json.value("refreshToken", "").empty());

    Started gone(PlatformServer::Options{.metaStatus = 410});
    const Answer g = devtest::Get(gone.server.metaTokenAddress());
    EXPECT_EQ(g.error, "410 Gone");
    EXPECT_FALSE(g.json.contains("refreshToken"));
}

TEST(PlatformServer, KafkaProxyKeepsRecordsThatMatchTheirSchemas) {
    Started s;
    const Enrolled e = enrol(s);
    const QString topic = s.server.baseUrl() + "kafka/topics/veskait_spotter";
    const Answer ok = devtest::PostJson(topic, produceBody(s, e, goodValue()), kKafka, e.access);
    ASSERT_TRUE(ok.ok) << ok.text.toStdString();
    // The default of -1 keeps a missing offset from passing as the first record's offset, 0.
    EXPECT_EQ(ok.json["offsets"][0].value("offset", -1), 0);

    const Answer listed = devtest::Get(s.server.baseUrl() + "dev/received");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.json.size(), 1u);
    const Json& entry = listed.json[0];
    // This holds only because Json is the ordered variant: the default nlohmann type sorts its
    // members, and "key" would then come before "topic".
    EXPECT_EQ(entry.begin().key(), "topic");
    EXPECT_EQ(entry.value("topic", ""), "veskait_spotter");
    EXPECT_EQ(entry["key"]["userId"], s.server.subjectId().toStdString());
    // Comparing the serialised text makes the order of members count as well as their values,
    // which comparing field by field would not show.
    EXPECT_EQ(entry["value"].dump(), goodValue().dump());  // members in the order sent
}

TEST(PlatformServer, KafkaProxyRefusesWhatBreaksTheEmbeddedSchemaOrTheRules) {
    Started s;
    const Enrolled e = enrol(s);
    const QString topics = s.server.baseUrl() + "kafka/topics/";
    // Applies one change to a fresh good value, so the cases cannot affect each other.
    auto value = [](auto change) {
        Json v = goodValue();
        change(v);
        return v;
    };
    // A token signed by someone else: the payload changed, the signature kept.
    QStringList parts = e.access.split('.');
    // Moving exp one second later alters the signed text without making the token expire, so the
    // refusal has to come from the signature. The part is encoded again as base64url without
    // padding, the form tokens use.
    Json claims = payload(e.access);
    claims["exp"] = claims.value("exp", 0LL) + 1;
    parts[1] = QByteArray::fromStdString(claims.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QString forged = parts.join('.');

    struct Case {
        const char* what;
        QString topic;
        Json body;
        QString type, bearer;
        int status;
        const char* reason;  // a piece of the answer's message
    };
    const Json good = produceBody(s, e, goodValue());
    // Each variant is a full copy of the good body with a single spot altered. Here the project
    // name loses its {"string": ...} wrapper, which a union needs.
    Json bareProject = good;
    bareProject["records"][0]["key"]["projectId"] = s.server.projectName().toStdString();
    Json otherUser = good;
    otherUser["records"][0]["key"]["userId"] = "participant-2";
    Json badSchema = good;
    // Avro's whole-number types are int and long; "integer" is not one of them, so the schema
    // itself is refused before the record matters.
    badSchema["value_schema"] = "{\"type\": \"record\", \"name\": \"X\", \"fields\": [{\"name\": \"a\", \"type\": \"integer\"}]}";
    Json noKeySchema = good;
    noKeySchema.erase("key_schema");
    // The two enum rows send the zero-based position of the symbol that the good value holds: in
    // KEYBOARD, MOUSE, TOUCHSCREEN, UNKNOWN, 2 stands for TOUCHSCREEN and 1 for MOUSE. The right
    // position is still refused, since Avro's JSON form wants the name. Broken schemas or values
    // give 422, a key for someone else 403, a wrong content type 415, a bad or absent token 401
    // and an unknown topic 404.
    const Case cases[] = {
        {"enum as its number", "veskait_spotter", produceBody(s, e, value([](Json& v) { v["inputType"] = 2; })), kKafka, e.access, 422, "records[0].value.inputType: expected one of KEYBOARD, MOUSE, TOUCHSCREEN, UNKNOWN"},
        {"nested enum as its number", "veskait_spotter", produceBody(s, e, value([](Json& v) { v["quarterSummaryOne"]["inputType"] = 1; })), kKafka, e.access, 422, "quarterSummaryOne.inputType"},
        {"int as a string", "veskait_spotter", produceBody(s, e, value([](Json& v) { v["score"] = "3120"; })), kKafka, e.access, 422, "records[0].value.score: expected an int"},
        {"int with a fraction", "veskait_spotter", produceBody(s, e, value([](Json& v) { v["score"] = 3120.5; })), kKafka, e.access, 422, "value.score"},
        {"missing field", "veskait_spotter", produceBody(s, e, value([](Json& v) { v.erase("time"); })), kKafka, e.access, 422, "\"time\" of org.radarcns.veskait.VeskaitSpotter is missing"},
        {"field the schema lacks", "veskait_spotter", produceBody(s, e, value([](Json& v) { v["extra"] = 1; })), kKafka, e.access, 422, "no field \"extra\""},
        {"union written bare", "veskait_spotter", bareProject, kKafka, e.access, 422, "records[0].key.projectId"},
        {"schema Avro refuses", "veskait_spotter", badSchema, kKafka, e.access, 422, "Invalid value schema"},
        {"keys without key schema", "veskait_spotter", noKeySchema, kKafka, e.access, 422, "key schema"},
        {"another participant's key", "veskait_spotter", otherUser, kKafka, e.access, 403, "userId"},
        {"plain JSON", "veskait_spotter", good, "application/json", e.access, 415, "application/vnd.kafka.avro.v1+json"},
        {"no token", "veskait_spotter", good, kKafka, "", 401, "bearer"},
        {"forged token", "veskait_spotter", good, kKafka, forged, 401, "not one this platform signed"},
        {"unknown topic", "veskait_other", good, kKafka, e.access, 404, "veskait_other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row with an empty bearer sends no Authorization header at all, because PostJson
        // skips it.
        const Answer a = devtest::PostJson(topics + c.topic, c.body, c.type, c.bearer);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.error.startsWith(QString::number(c.status) + " ")) << a.error.toStdString();
        // find looks for the reason anywhere in the message, so a row may give just the telling
        // piece, such as a field path.
        EXPECT_NE(a.json.value("message", "").find(c.reason), std::string::npos) << a.text.toStdString();
    }
    // None of the refused requests may leave a record behind. The good body sent afterwards shows
    // that the refusals came from the changes and not from the shared parts.
    EXPECT_TRUE(devtest::Get(s.server.baseUrl() + "dev/received").json.empty());
    EXPECT_TRUE(devtest::PostJson(topics + "veskait_spotter", good, kKafka, e.access).ok);  // the good body still passes
}

// With failTimes at 2, the calls run: trails 500, spotter accepted, trails 500, trails accepted.
// The spotter call in between shows that another topic neither fails nor uses up one of the two
// failures.
TEST(PlatformServer, AFailingTopicFailsAsOftenAsAsked) {
    Started s(PlatformServer::Options{.failTopic = "veskait_trails", .failTimes = 2});
    const Enrolled e = enrol(s);
    const QString trails = s.server.baseUrl() + "kafka/topics/veskait_trails";
    // One body serves both topics, as the schemas come with the request.
    const Json body = produceBody(s, e, goodValue());
    EXPECT_EQ(devtest::PostJson(trails, body, kKafka, e.access).error, "500 Internal Server Error");
    EXPECT_TRUE(devtest::PostJson(s.server.baseUrl() + "kafka/topics/veskait_spotter", body, kKafka, e.access).ok);
    EXPECT_EQ(devtest::PostJson(trails, body, kKafka, e.access).status, 500);
    EXPECT_TRUE(devtest::PostJson(trails, body, kKafka, e.access).ok);
    const Json got = devtest::Get(s.server.baseUrl() + "dev/received").json;
    // Four requests were sent and two failed, leaving two entries, listed in the order they were
    // accepted: spotter, then trails.
    ASSERT_EQ(got.size(), 2u);  // failed requests are not listed
    EXPECT_EQ(got[0].value("topic", ""), "veskait_spotter");
    EXPECT_EQ(got[1].value("topic", ""), "veskait_trails");
}
