// Settings, stored credentials and the addresses derived from them; reading platform answers.
#include <QFile>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_answers.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_prefs.h"

using namespace veska;
using testing_support::TempHome;
using testing_support::WriteFile;

namespace {

TEST(NimboConfig, ShippedValuesAreOverriddenKeyByKeyByTheInstallationsSettings) {
    TempHome home;
    NimboConfig::Load();
    EXPECT_EQ(NimboConfig::serverURL(), "https://nimbo.example.org/");
    EXPECT_FALSE(NimboConfig::clientId().isEmpty());
    EXPECT_FALSE(NimboConfig::clientSecret().isEmpty());

    WriteFile(home.path() + "/settings.json",
              R"({"web": {"x": 1}, "nimbo": {"serverURL": "http://127.0.0.1:9/", "clientSecret": "s3"}})");
    NimboConfig::Load();
    EXPECT_EQ(NimboConfig::serverURL(), "http://127.0.0.1:9/");
    EXPECT_EQ(NimboConfig::clientSecret(), "s3");
    EXPECT_EQ(NimboConfig::clientId(), "veska-it-example");  // not overridden
}

TEST(NimboConfig, AnUnreadableSettingsFileIsReportedAndLeftOut) {
    TempHome home;
    WriteFile(home.path() + "/settings.json", "{\"nimbo\": {\"serverURL\": ");
    engine::LogCapture log;
    NimboConfig::Load();
    EXPECT_EQ(NimboConfig::serverURL(), "https://nimbo.example.org/");
    EXPECT_TRUE(log.anyContains("settings.json is not a JSON object"));
}

// The five credentials keep their last value when given an empty or a null string, while the base
// address accepts an empty one.
TEST(NimboPrefs, GuardedSettersIgnoreEmptyValuesInMemoryAndInTheStore) {
    TempHome home;
    NimboPrefs::Init();
    // Pairs a setter and a getter with the key under which the value is stored, so one loop can
    // check memory and store alike.
    struct Case {
        void (*set)(const QString&);
        const QString& (*get)();
        QString key;
    };
    const Case cases[] = {
        {NimboPrefs::SetAccessToken, NimboPrefs::AccessToken, "NIMBO:AccessToken"},
        {NimboPrefs::SetRefreshToken, NimboPrefs::RefreshToken, "NIMBO:RefreshToken"},
        {NimboPrefs::SetUserID, NimboPrefs::UserID, "NIMBO:SubID"},
        {NimboPrefs::SetSourceId, NimboPrefs::SourceId, "NIMBO:SourceID"},
        {NimboPrefs::SetProjectId, NimboPrefs::ProjectId, "NIMBO:ProjectId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        c.set("v1");
        c.set("");
        c.set(QString());
        EXPECT_EQ(c.get(), "v1");
        EXPECT_EQ(engine::PlayerPrefs::GetString(c.key), "v1");
    }
    // The user ID is kept under "NIMBO:SubID", as the table shows; no key is written under the
    // setter's own name.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("NIMBO:UserID"));

    NimboPrefs::SetBaseURL("https://b.example/");
    NimboPrefs::SetBaseURL("");
    EXPECT_EQ(NimboPrefs::BaseURL(), "");
    EXPECT_TRUE(engine::PlayerPrefs::HasKey("NIMBO:BaseURL"));
    // The default "absent" tells a stored empty string from a missing key.
    EXPECT_EQ(engine::PlayerPrefs::GetString("NIMBO:BaseURL", "absent"), "");
}

TEST(NimboPrefs, ValuesSurviveARestart) {
    TempHome home;
    NimboPrefs::Init();
    NimboPrefs::SetUserID("sub-1");
    NimboPrefs::SetSourceId("src-1");
    NimboPrefs::SetBaseURL("https://b.example/");
    engine::PlayerPrefs::Reload();  // a new start reads the file
    NimboPrefs::Init();
    EXPECT_EQ(NimboPrefs::UserID(), "sub-1");
    EXPECT_EQ(NimboPrefs::SourceId(), "src-1");
    EXPECT_EQ(NimboPrefs::BaseURL(), "https://b.example/");
    // A credential that was never set reads as empty after the restart.
    EXPECT_EQ(NimboPrefs::AccessToken(), "");
}

TEST(NimboPrefs, AddressesJoinTheBaseWithoutASeparator) {
    TempHome home;
    NimboConfig::Load();
    NimboPrefs::Init();
    NimboPrefs::SetBaseURL("");
    EXPECT_EQ(NimboPrefs::PortalAddress(), "https://nimbo.example.org/managementportal/");
    EXPECT_EQ(NimboPrefs::TopicAddress(NimboConfig::PS_Spotter), "https://nimbo.example.org/kafka/topics/veskait_spotter");
    NimboPrefs::SetBaseURL("https://other.example/x/");
    EXPECT_EQ(NimboPrefs::PortalAddress(), "https://other.example/x/managementportal/");
    EXPECT_EQ(NimboPrefs::TopicAddress(NimboConfig::PS_PDQ5), "https://other.example/x/kafka/topics/veskait_pdq5");
    NimboPrefs::SetBaseURL("");
    EXPECT_EQ(NimboPrefs::PortalAddress(), "https://nimbo.example.org/managementportal/");
}

// Builds a token of three parts joined by dots, in Base64url without padding. The third part is
// the same for any payload, so decoding can succeed only if the signature is not checked.
QString jwt(const QByteArray& payload) {
    const auto enc = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(QByteArray(R"({"alg":"RS256"})").toBase64(enc) + "." + payload.toBase64(enc) + ".c2ln");
}

TEST(AccessToken, PayloadIsReadWithoutCheckingTheSignature) {
    // "?>" gives '-'/'_' in Base64url, so the alphabet is exercised.
    const auto ok = DecodeAccessToken(jwt(R"({"user_name":"sub-?>","sources":["a"],"exp":1})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->user_name, "sub-?>");
    EXPECT_EQ(ok->sources, QStringList{"a"});

    // Covers wrong numbers of parts (none, one, two and four), payloads that are an array or no
    // JSON, and characters outside the Base64url alphabet.
    const QString notJwt[] = {"", "abc", "a.b", jwt("[1,2]"), jwt("not json"), "a.!!!.c", jwt("{}") + ".d"};
    for (const QString& t : notJwt) EXPECT_FALSE(DecodeAccessToken(t)) << t.toStdString();
    // A name of the wrong type does not make the token invalid; the name is just left empty.
    const auto noName = DecodeAccessToken(jwt(R"({"user_name":5})"));
    ASSERT_TRUE(noName);
    EXPECT_TRUE(noName->user_name.isEmpty());
}

TEST(PlatformAnswers, OnlyJsonObjectsAreReadAndMissingOrMistypedFieldsStayEmpty) {
    QRResponseV2 qr;
    // An array and a string are valid JSON but no objects, so both are refused, as is an empty
    // answer.
    EXPECT_FALSE(ReadAnswer("[]", qr));
    EXPECT_FALSE(ReadAnswer("\"text\"", qr));
    EXPECT_FALSE(ReadAnswer("", qr));
    // The number in baseUrl is passed over and the other fields are still read.
    ASSERT_TRUE(ReadAnswer(R"({"refreshToken":"r","privacyPolicyUrl":"p","baseUrl":7})", qr));
    EXPECT_EQ(qr.refreshToken, "r");
    EXPECT_TRUE(qr.baseUrl.isEmpty());

    GetSubjectSources_Response sources;
    // The 3 is no object and is skipped without leaving an empty entry, so the source with ID "2"
    // ends up at index 1.
    ASSERT_TRUE(ReadAnswer(R"({"sources":[{"sourceId":"1","sourceTypeModel":"X"},3,{"sourceId":"2"}]})", sources));
    ASSERT_EQ(sources.sources.size(), 2u);
    EXPECT_EQ(sources.sources[1].sourceId, "2");
    EXPECT_TRUE(sources.sources[1].sourceTypeModel.isEmpty());

    GetSubject_Response subject;
    ASSERT_TRUE(ReadAnswer(R"({"project":{"projectName":"Study \"A\""}})", subject));
    EXPECT_EQ(subject.project.projectName, "Study \"A\"");
}

// The fingerprint is eight characters that do not occur in the credential, and the same credential
// gives the same fingerprint again.
TEST(PlatformAnswers, FingerprintNeverContainsTheCredential) {
    const QString secret = "eyJhbGciOi.secret-part.sig";
    const QString f = Fingerprint(secret);
    EXPECT_EQ(f.size(), 8);
    EXPECT_FALSE(secret.contains(f));
    EXPECT_EQ(f, Fingerprint(secret));
}

}  // namespace
