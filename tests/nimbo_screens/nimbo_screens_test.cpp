// The research-platform edition end to end against the local platform: first start, enrolment by
// a QR picture made with qrencode, a whole session played through the real scenes, the automatic
// submission; a refused topic and its retry; a registration the platform no longer accepts; the
// login screens' messages and the begin-test screen's texts.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QProcess>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/menu/menu_manager.h"
#include "app/ui/choice_popup.h"
#include "autoplay/drivers.h"
#include "common/test_support.h"
#include "devservers/platform_server.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/ui_controls.h"
#include "engine/world.h"
#include "platform_link/nimbo_config.h"
#include "platform_link/nimbo_link.h"
#include "platform_link/nimbo_prefs.h"
#include "platform_link/nimbo_registration_handler.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_schemas.h"
#include "platform_link/screens/nimbo_begin_test.h"
#include "platform_link/screens/nimbo_login.h"
#include "platform_link/screens/nimbo_submit_data.h"
#include "scenes/all_scenes.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"

using namespace veska;
using namespace veska::autoplay;
using engine::PlayerPrefs;
using S = Strings::S;

// googletest finds PrintTo by argument-dependent lookup, so this must live in the namespace that
// holds QString, also when Qt is built inside a namespace of its own. Failed comparisons then
// print the text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The order in which a submission sends its parts: questionnaire, DSST, CRT, TMT, NBack. It
// differs from the order of play, which is CRT, NBack, DSST, TMT.
const std::vector<std::string> kTopicOrder = {"veskait_pdq5", "veskait_code_breaker", "veskait_spotter", "veskait_trails",
                                              "veskait_symbol_check"};

class NimboEdition : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::SetScreenSize(1920, 1080);
        NimboLink::Current().notifyReRegistered = false;
        // The test machine has no camera; the QR screen says so and takes a picture instead.
        NimboLink::Current().cameraAvailable = [] { return false; };
        const QDateTime start(QDate(2026, 3, 2), QTime(10, 0));
        engine::WallClock::SetSource([start] { return start.addMSecs(qint64(engine::Time::realtimeSinceStartup * 1000.0)); });
        RegisterAllScenes();
        RegisterDrivers();
        MasterStorage::NewInstance();
        p = std::make_unique<Participant>(rt, *Profile::Named("fast"), 5, InputKind::Touch, "P1");
    }
    void TearDown() override {
        for (auto* m : QCoreApplication::instance()->findChildren<QNetworkAccessManager*>()) m->clearConnectionCache();
        engine::Http::PumpUntil([] { return false; }, 0.02);
        server.reset();
        NimboLink::Current().cameraAvailable = nullptr;
        NimboLink::Current().choosePictureFile = nullptr;
        engine::WallClock::SetSource({});
        AppManager::ApplyLanguage(Strings::DefaultLanguage);
    }

    // Options for a platform that refuses `topic` the first `times` times and accepts it
    // afterwards. With times = 2, two submission attempts stop at that topic and the third gets
    // past it.
    static devservers::PlatformServer::Options Failing(const QString& topic, int times) {
        devservers::PlatformServer::Options o;
        o.failTopic = topic;
        o.failTimes = times;
        return o;
    }
    // Options for a platform that answers the enrolment code with the given HTTP status, such as
    // 410 for a code that is used up.
    static devservers::PlatformServer::Options MetaStatus(int status) {
        devservers::PlatformServer::Options o;
        o.metaStatus = status;
        return o;
    }
    // Brings up the platform and points the app at it. The server has to run before its settings
    // are merged into the home's settings.json, and that file has to be written before
    // NimboConfig::Load reads it.
    void Start(devservers::PlatformServer::Options options = {}) {
        server = std::make_unique<devservers::PlatformServer>(options);
        QString error;
        ASSERT_TRUE(server->Start(0, &error)) << error.toStdString();
        ASSERT_TRUE(devservers::MergeSettings(home.path() + "/settings.json", "nimbo", server->settings(), &error));
        NimboConfig::Load();
        NimboPrefs::Init();
    }

    // One frame: the participant's decisions (when it plays), the network, the frame itself.
    // Without the participant the test waits for the platform: the network gets a moment of
    // real time between frames (or until `done`).
    void Frame(bool participant = true, const std::function<bool()>& done = {}) {
        if (participant) {
            p->Step();
            QCoreApplication::processEvents();
        } else {
            engine::Http::PumpUntil(done ? done : [] { return false; }, 0.002);
        }
        rt.loop().tick(1.0 / 60.0);
        if (screens.empty() || screens.back() != MenuManager::State().currentScreen)
            if (engine::SceneManager::activeSceneName() == "NimboMenu") screens.push_back(MenuManager::State().currentScreen);
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 3600, bool participant = true) {
        for (int i = 0; i < int(seconds * 60) && !done(); ++i) Frame(participant, done);
        return done();
    }

    // Looks for the screen first and for the name inside it, because names such as "Status" occur
    // on several screens. The name may be a path, such as "Part1/Value". Gives null when either is
    // missing.
    engine::GameObject* Find(const QString& screen, const QString& name) const {
        engine::GameObject* s = rt.world().Find(screen);
        return s ? s->Find(name) : nullptr;
    }
    QString TextOf(const QString& screen, const QString& name) const {
        engine::GameObject* g = Find(screen, name);
        auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
        return t ? t->text() : QString("<none>");
    }
    // An object under a hidden parent counts as not shown, and so does one that does not exist.
    bool Shown(const QString& screen, const QString& name) const {
        engine::GameObject* g = Find(screen, name);
        return g && g->activeInHierarchy();
    }
    // The controller is a component of the screen's root object. The result is null while the
    // screen does not exist, so conditions that poll it test the pointer first.
    template <class T> T* Controller(const QString& screen) const {
        engine::GameObject* s = rt.world().Find(screen);
        return s ? s->GetComponent<T>() : nullptr;
    }

    // What the device holds about the parts of stored session `position` (questionnaire … Trails).
    static std::array<bool, 5> Accepted(int position) {
        MasterStorage& storage = MasterStorage::Instance();
        const auto session = storage.GetSessions(position, 1).front();
        const auto r = DeliveryRecord::Load(DeliveryRecord::PathFor(storage, *session));
        return r ? r->platform : std::array<bool, 5>{};
    }

    // Topics in the order in which the platform lists what it accepted; refused records are not
    // among them.
    std::vector<std::string> ReceivedTopics() const {
        std::vector<std::string> out;
        for (const auto& e : server->received()) out.push_back(e["topic"].get<std::string>());
        return out;
    }

    // An installation that has enrolled (through the platform) and stored one completed session,
    // reopened after the first start.
    void EnrolledWithOneStoredSession() {
        bool enrolled = false;
        NimboRegistrationHandler::Instance()->Register(server->baseUrl(), server->metaToken(),
                                                       [&](NimboRegistrationHandler::Warnings) { enrolled = true; },
                                                       [](NimboRegistrationHandler::Errors e) { FAIL() << int(e); });
        ASSERT_TRUE(RunUntil([&] { return enrolled; }, 60, false));
        MasterStorage storage(0);
        testing_support::GenerateSessions(storage, 3);
        for (auto [key, value] : {std::pair{"NimboLoggedIn", 1}, {"AcceptedT&Cs", 1}, {"SelectedUser", 0}, {"UserIds0", 0}})
            PlayerPrefs::SetInt(key, value);
        PlayerPrefs::Save();
        MasterStorage::NewInstance();
        MenuManager::State().isFirstLoad = false;
    }

    // Members are destroyed in reverse order: the participant goes before the runtime it works on,
    // and the temporary home goes last.
    testing_support::TempHome home;
    // Mutable because the const lookup helpers need rt.world().
    mutable engine::Runtime rt;
    std::unique_ptr<devservers::PlatformServer> server;
    std::unique_ptr<Participant> p;
    std::vector<QString> screens;  // the menu screens shown, in order
};

TEST_F(NimboEdition, FirstStartEnrolsByQRPicturePlaysTheSessionAndSendsIt) {
    Start();
    const QString picture = home.path() + "/enrolment.png";
    QProcess qrencode;
    qrencode.start("qrencode", {"-o", picture, "-s", "8", server->metaTokenAddress()});
    ASSERT_TRUE(qrencode.waitForFinished(20000));
    ASSERT_EQ(qrencode.exitCode(), 0) << qrencode.readAllStandardError().toStdString();
    p->nimbo().qrPicture = picture;

    engine::SceneManager::LoadSceneNow("NimboMenu");
    ASSERT_TRUE(RunUntil([&] { return p->finished(); })) << p->failure().toStdString();
    ASSERT_FALSE(p->gaveUp()) << p->failure().toStdString();

    const std::vector<QString> expectedScreens = {"LanguageSelectScreen", "FirstLaunchTandCScreen", "NimboQRLoginScreen",
                                                  "NimboBeginTestScreen", "NimboSubmitDataScreen"};
    EXPECT_EQ(screens, expectedScreens);
    const std::vector<QString> scenes = {"NimboMenu", "Questionnaire", "InstructionsScene", "CRT", "GamificationScene",
                                         "InstructionsScene", "NBack", "GamificationScene", "InstructionsScene", "DSST",
                                         "GamificationScene", "InstructionsScene", "TMT", "GamificationScene", "NimboMenu"};
    EXPECT_EQ(p->scenes(), scenes);

    // What the submit screen says, and what the platform and the device now hold.
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), AppManager::GetString(S::NIMBODataSubmitted) + " \u2714");
    EXPECT_EQ(Find("NimboSubmitDataScreen", "Status")->GetComponent<engine::Text>()->fontSize(), 38 + 10);
    EXPECT_TRUE(Shown("NimboSubmitDataScreen", "FinishButton"));
    EXPECT_FALSE(Shown("NimboSubmitDataScreen", "RetryButton"));
    EXPECT_FALSE(Shown("NimboSubmitDataScreen", "WaitingIndicator"));
    EXPECT_EQ(ReceivedTopics(), kTopicOrder);
    auto session = MasterStorage::Instance().GetSessions(0, 1).front();
    EXPECT_EQ(server->received()[0]["value"]["score"], session->Questionaire()->Score());
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Part1/Value"),
              QString::number(session->CRT()->CalculatedCorrectResponses()) + " " + AppManager::GetString(S::NIMBOOutOf) + " " +
                  QString::number(session->CRT()->TrialCount()));
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Part4/Value"),
              QString::number(session->TMT()->CalculatedTimeCompleteGameInMillisecs() / 1000) + " " +
                  AppManager::GetString(S::NIMBOSeconds));
    EXPECT_EQ(PlayerPrefs::GetInt("NimboLoggedIn"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("NimboSentSessionsCount"), 1);
    EXPECT_EQ(Accepted(0), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_FALSE(AppManager::HasUnsentNimboData());

    // OK leads to the begin screen, which now names the submission.
    p->tap(Find("NimboSubmitDataScreen", "FinishButton"));
    RunUntil([&] { return MenuManager::State().currentScreen == "NimboBeginTestScreen"; }, 5);
    const QString last = TextOf("NimboBeginTestScreen", "LastSubmission");
    EXPECT_TRUE(last.startsWith(AppManager::GetString(S::NIMBOLastResultsSubmittedAt) + " ")) << last.toStdString();
    EXPECT_TRUE(last.endsWith(" " + PlayerPrefs::GetString("NimboLastResultsSubmittedOn")));
    EXPECT_EQ(TextOf("NimboBeginTestScreen", "BeginTestButton/Text"), "Begin\nTest");
}

TEST_F(NimboEdition, ASessionThatCannotBeSentIsNamedEveryTimeAndDoesNotHoldBackTheOthers) {
    Start();
    EnrolledWithOneStoredSession();
    RunUntil([] { return false; }, 1, false);  // a session of its own start time
    {
        // The original generator's Trails of 10 to 14 segments: a result no record can carry.
        MasterStorage storage(0);
        DataStorageScript::Options o;
        o.sessions = 1;
        o.freePlayPerSession = 0;
        DataStorageScript::Generate(storage, o);
    }
    MasterStorage::NewInstance();
    auto finished = [&] {
        auto* c = Controller<NimboSubmitDataController>("NimboSubmitDataScreen");
        return c && c->outcome() == NimboSubmitDataController::Outcome::Incomplete && Shown("NimboSubmitDataScreen", "FinishButton");
    };
    engine::SceneManager::LoadSceneNow("NimboMenu");
    ASSERT_TRUE(RunUntil(finished, 60, false));
    const QString stuckLine = AppManager::GetString(S::NIMBOSessionsCannotBeSent) + " 1";
    const QString incomplete = AppManager::GetString(S::NIMBOResultsIncomplete) + "\n" + stuckLine;
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), incomplete);
    EXPECT_EQ(ReceivedTopics().size(), 9u);  // the whole session and four parts of the other
    EXPECT_EQ(Accepted(0), (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(Accepted(1), (std::array<bool, 5>{true, true, true, true, false}));

    // Shown again: nothing goes, and the stuck session is still named.
    MenuManager::ShowScreen("NimboSubmitDataScreen");
    ASSERT_TRUE(RunUntil(finished, 5, false));
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), incomplete);
    EXPECT_EQ(ReceivedTopics().size(), 9u);
    MenuManager::ShowScreen("NimboBeginTestScreen");
    Frame(false);
    EXPECT_EQ(TextOf("NimboBeginTestScreen", "LastSubmission"), stuckLine);
}

TEST_F(NimboEdition, ARefusedTopicIsRetriedAndOnlyTheMissingPartsAreSentAcrossARestart) {
    Start(Failing("veskait_spotter", 2));
    EnrolledWithOneStoredSession();
    engine::SceneManager::LoadSceneNow("NimboMenu");
    auto retryShown = [&] {
        auto* c = Controller<NimboSubmitDataController>("NimboSubmitDataScreen");
        return c && c->outcome() == NimboSubmitDataController::Outcome::ConnectionFailed && Shown("NimboSubmitDataScreen", "RetryButton");
    };
    ASSERT_TRUE(RunUntil(retryShown, 60, false));
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboSubmitDataScreen");
    // The status says what happened, in the app's words, and how many sessions wait.
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"),
              AppManager::GetString(S::NIMBOResultsNotSubmittedConnection) + "\n" + AppManager::GetString(S::NIMBOCauseRefused) +
                  " (500: Kafka error: the local platform was told to fail veskait_spotter)\n" +
                  AppManager::GetString(S::NIMBOSessionsWaiting) + " 1");
    EXPECT_EQ(ReceivedTopics(), (std::vector<std::string>{"veskait_pdq5", "veskait_code_breaker"}));
    EXPECT_EQ(Accepted(0), (std::array<bool, 5>{true, false, false, true, false}));
    EXPECT_FALSE(PlayerPrefs::HasKey("NimboSentSessionsCount"));

    // The retry refreshes the tokens and begins at Spotter; refused again, it stops there.
    p->nimbo().retries = NimboAutoplay::kRetries;  // the test taps retry itself
    p->tap(Find("NimboSubmitDataScreen", "RetryButton"));
    ASSERT_TRUE(RunUntil([&] { return Shown("NimboSubmitDataScreen", "WaitingIndicator"); }, 5));
    ASSERT_TRUE(RunUntil(retryShown, 60, false));
    EXPECT_EQ(ReceivedTopics().size(), 2u);

    // The app is closed and opened again: the submit screen comes first and sends the rest only.
    PlayerPrefs::Reload();
    NimboPrefs::Init();
    MasterStorage::NewInstance();
    engine::SceneManager::LoadSceneNow("NimboMenu");
    ASSERT_TRUE(RunUntil(
        [&] {
            auto* c = Controller<NimboSubmitDataController>("NimboSubmitDataScreen");
            return c && c->outcome() == NimboSubmitDataController::Outcome::Sent;
        },
        60, false));
    EXPECT_TRUE(Shown("NimboSubmitDataScreen", "FinishButton"));
    EXPECT_EQ(screens.back(), "NimboSubmitDataScreen");
    EXPECT_EQ(ReceivedTopics(), (std::vector<std::string>{"veskait_pdq5", "veskait_code_breaker", "veskait_spotter",
                                                          "veskait_trails", "veskait_symbol_check"}));
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), AppManager::GetString(S::NIMBODataSubmitted) + " \u2714");
    EXPECT_EQ(PlayerPrefs::GetInt("NimboSentSessionsCount"), 1);
}

// A session left in the middle of Symbol Check and continued after the app was started again goes
// to the platform as one whole session: the five topics once each, mapped from the stored session.
TEST_F(NimboEdition, ASessionLeftAndContinuedAfterARestartIsSentLikeAnUninterruptedOne) {
    Start();
    EnrolledWithOneStoredSession();
    PlayerPrefs::SetInt("NimboSentSessionsCount", 1);  // the earlier session has been sent
    PlayerPrefs::Save();
    engine::SceneManager::LoadSceneNow("NimboMenu");
    ASSERT_TRUE(RunUntil([] { return engine::SceneManager::activeSceneName() == "NBack"; }, 1200)) << p->failure().toStdString();
    const double inTask = engine::Time::realtimeSinceStartup;
    ASSERT_TRUE(RunUntil([&] { return engine::Time::realtimeSinceStartup > inTask + 10; }, 20));
    p->key(Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([] { return ChoicePopup::Current() != nullptr; }, 2));
    ChoicePopup::Current()->Choose(0);
    ASSERT_TRUE(RunUntil([] { return engine::SceneManager::activeSceneName() == "NimboMenu"; }, 2));
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboBeginTestScreen");
    EXPECT_TRUE(MasterStorage::Instance().HasPendingSession());
    EXPECT_TRUE(server->received().empty());

    // The app is closed and opened again; the participant begins and is asked.
    PlayerPrefs::Reload();
    NimboPrefs::Init();
    MasterStorage::NewInstance();
    MenuManager::State().isFirstLoad = true;
    engine::SceneManager::LoadSceneNow("NimboMenu");
    ASSERT_TRUE(RunUntil([] { return ChoicePopup::Current() != nullptr; }, 60)) << p->failure().toStdString();
    EXPECT_EQ(ChoicePopup::Current()->gameObject()->name(), "ContinueSessionPopup");
    ASSERT_NE(ChoicePopup::Current()->detail, nullptr);
    EXPECT_EQ(ChoicePopup::Current()->detail->text(), AppManager::GetString(S::SymbolCheck));
    ASSERT_TRUE(RunUntil([&] { return p->finished(); })) << p->failure().toStdString();
    ASSERT_FALSE(p->gaveUp()) << p->failure().toStdString();

    const std::vector<QString> scenes = {"NimboMenu", "Questionnaire", "InstructionsScene", "CRT", "GamificationScene",
                                         "InstructionsScene", "NBack", "NimboMenu", "NimboMenu", "InstructionsScene", "NBack",
                                         "GamificationScene", "InstructionsScene", "DSST", "GamificationScene",
                                         "InstructionsScene", "TMT", "GamificationScene", "NimboMenu"};
    EXPECT_EQ(p->scenes(), scenes);
    EXPECT_EQ(screens.back(), "NimboSubmitDataScreen");
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), AppManager::GetString(S::NIMBODataSubmitted) + " \u2714");
    MasterStorage& storage = MasterStorage::Instance();
    ASSERT_EQ(storage.GetTotalSessionsCount(), 2);
    EXPECT_FALSE(storage.HasPendingSession());
    EXPECT_EQ(PlayerPrefs::GetInt("NimboSentSessionsCount"), 2);
    EXPECT_FALSE(AppManager::HasUnsentNimboData());

    // Each topic carries exactly what the stored session maps to, as after an uninterrupted one.
    const auto session = storage.GetSessions(1, 1).front();
    ASSERT_TRUE(session->HasAllTaskRecords());
    EXPECT_EQ(session->NBack()->TrialCount(), 40);  // the whole second attempt, nothing of the first
    using namespace NimboSchemas;
    const std::map<std::string, nlohmann::ordered_json> expected = {
        {"veskait_pdq5", ToJson(NimboData::QuestionnaireData(*session))},
        {"veskait_spotter", ToJson(NimboData::CRTData(*session))},
        {"veskait_symbol_check", ToJson(NimboData::NBackData(*session))},
        {"veskait_code_breaker", ToJson(NimboData::DSSTData(*session))},
        {"veskait_trails", ToJson(NimboData::TMTData(*session))},
    };
    EXPECT_EQ(ReceivedTopics(), kTopicOrder);
    for (const auto& e : server->received()) {
        const std::string topic = e["topic"].get<std::string>();
        SCOPED_TRACE(topic);
        ASSERT_TRUE(expected.count(topic));
        // "time" is when the record was sent.
        devservers::Json got = e["value"], want = devservers::Json::parse(expected.at(topic).dump());
        got.erase("time");
        want.erase("time");
        EXPECT_EQ(got, want);
    }
}

TEST_F(NimboEdition, ARegistrationThePlatformRefusesAsksForALoginTenSecondsLaterAndKeepsEveryResult) {
    Start();
    EnrolledWithOneStoredSession();
    // The platform no longer knows the device's refresh token, and the access token has run out.
    NimboPrefs::SetRefreshToken("revoked");
    PlayerPrefs::DeleteKey("NIMBO:AccessTokenExpires");
    NimboPrefs::Init();
    engine::SceneManager::LoadSceneNow("NimboMenu");
    auto failed = [&] {
        auto* c = Controller<NimboSubmitDataController>("NimboSubmitDataScreen");
        return c && c->outcome() == NimboSubmitDataController::Outcome::RegistrationFailed;
    };
    ASSERT_TRUE(RunUntil(failed, 60, false));
    EXPECT_EQ(TextOf("NimboSubmitDataScreen", "Status"), AppManager::GetString(S::NIMBOResultsNotSubmittedQR));
    EXPECT_FALSE(Shown("NimboSubmitDataScreen", "RetryButton"));
    EXPECT_FALSE(Shown("NimboSubmitDataScreen", "FinishButton"));
    EXPECT_TRUE(ReceivedTopics().empty());

    RunUntil([] { return false; }, 9.5, false);
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboSubmitDataScreen");
    EXPECT_TRUE(PlayerPrefs::HasKey("NIMBO:SubID"));

    RunUntil([] { return false; }, 1, false);
    // Only the enrolment is gone; the session still waits, under the key it was recorded with.
    EXPECT_TRUE(QDir(home.dataPath() + "/0/Sessions").exists());
    EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
    for (const char* key : {"NimboLoggedIn", "NIMBO:RefreshToken", "NIMBO:SubID", "NIMBO:AccessToken"})
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    for (const char* key : {"SelectedUser", "AcceptedT&Cs"}) EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("NIMBO:RefreshToken"));
    EXPECT_EQ(Accepted(0), (std::array<bool, 5>{}));
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboQRLoginScreen");
}

TEST_F(NimboEdition, LoginScreensSayWhatWentWrongAndWhatToDo) {
    Start(MetaStatus(410));
    PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    MenuManager::State().isFirstLoad = false;
    engine::SceneManager::LoadSceneNow("NimboMenu");
    Frame(false);
    ASSERT_EQ(MenuManager::State().currentScreen, "NimboQRLoginScreen");
    auto* qr = Controller<NimboQRLoginController>("NimboQRLoginScreen");
    EXPECT_FALSE(Shown("NimboQRLoginScreen", "ScanButton"));
    EXPECT_EQ(TextOf("NimboQRLoginScreen", "CameraStatus"), AppManager::GetString(S::NIMBONoCamera));

    // A picture without a code; one that is no picture at all.
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(home.path() + "/blank.png"));
    testing_support::WriteFile(home.path() + "/notes.png", "not a picture");
    for (const char* file : {"/blank.png", "/notes.png"}) {
        qr->UsePicture(home.path() + file);
        EXPECT_EQ(TextOf("NimboQRLoginScreen", "Status"), AppManager::GetString(S::NIMBONoQRCodeInPicture)) << file;
        EXPECT_FALSE(qr->registering());
    }
    // Pasted text that is no enrolment code, then a code the portal reports as used up.
    struct Case {
        QString pasted;
        S message;
    };
    for (const Case& c : {Case{"scan me", S::NIMBOInvalidQRCode}, Case{server->metaTokenAddress(), S::NIMBOCode410}}) {
        Find("NimboQRLoginScreen", "QRTextField")->GetComponent<engine::InputField>()->setText(c.pasted);
        qr->UseQRText();
        EXPECT_TRUE(RunUntil([&] { return !qr->registering(); }, 30, false));
        EXPECT_EQ(TextOf("NimboQRLoginScreen", "Status"), AppManager::GetString(c.message)) << c.pasted.toStdString();
        EXPECT_FALSE(Shown("NimboQRLoginScreen", "WaitingIndicator"));
    }
    EXPECT_EQ(PlayerPrefs::GetInt("NimboLoggedIn", 0), 0);

    // The text login: nothing happens while a field is empty; the token is never shown.
    MenuManager::ShowScreen("NimboTextLoginScreen");
    Frame(false);
    auto* text = Controller<NimboTextLoginController>("NimboTextLoginScreen");
    auto* serverField = Find("NimboTextLoginScreen", "Server")->GetComponent<engine::InputField>();
    auto* tokenField = Find("NimboTextLoginScreen", "Token")->GetComponent<engine::InputField>();
    EXPECT_EQ(tokenField->lineEdit()->echoMode(), QLineEdit::Password);
    serverField->setText(server->baseUrl());
    text->Login();
    Frame(false);
    EXPECT_FALSE(text->registering());
    EXPECT_FALSE(Find("NimboTextLoginScreen", "StartLoginButton")->GetComponent<engine::Button>()->interactable);
    EXPECT_EQ(TextOf("NimboTextLoginScreen", "Status"), "");

    struct Login {
        QString server;
        S message;
        QString cause;  // what the line under the message names
    };
    for (const Login& l : {Login{server->baseUrl(), S::NIMBOCode410, {}},
                           Login{"http://127.0.0.1:1/", S::NIMBOCheckConnection, "\n" + AppManager::GetString(S::NIMBOCauseNotReachable) + " (127.0.0.1:1)"}}) {
        serverField->setText(l.server);
        tokenField->setText(server->metaToken());
        Frame(false);
        EXPECT_TRUE(Find("NimboTextLoginScreen", "StartLoginButton")->GetComponent<engine::Button>()->interactable);
        text->Login();
        EXPECT_EQ(TextOf("NimboTextLoginScreen", "Status"), AppManager::GetString(S::NIMBORegistering));
        EXPECT_TRUE(Shown("NimboTextLoginScreen", "WaitingIndicator"));
        EXPECT_TRUE(RunUntil([&] { return !text->registering(); }, 30, false));
        EXPECT_EQ(TextOf("NimboTextLoginScreen", "Status"), AppManager::GetString(l.message) + l.cause) << l.server.toStdString();
        EXPECT_FALSE(Shown("NimboTextLoginScreen", "WaitingIndicator"));
    }
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboTextLoginScreen");
}

TEST_F(NimboEdition, AnEnrolmentThatAdoptsTheSourceSaysSoUntilTheFirstSubmission) {
    Start();
    PlayerPrefs::SetInt("AcceptedT&Cs", 1);
    MenuManager::State().isFirstLoad = false;
    engine::SceneManager::LoadSceneNow("NimboMenu");
    Frame(false);
    MenuManager::ShowScreen("NimboTextLoginScreen");
    Frame(false);
    auto* text = Controller<NimboTextLoginController>("NimboTextLoginScreen");
    auto* tokenField = Find("NimboTextLoginScreen", "Token")->GetComponent<engine::InputField>();
    // The same device enrolled twice: the second time the platform knows its source already.
    for (int attempt = 0; attempt < 2; ++attempt) {
        MenuManager::ShowScreen("NimboTextLoginScreen");
        Find("NimboTextLoginScreen", "Server")->GetComponent<engine::InputField>()->setText(server->baseUrl());
        tokenField->setText(server->metaToken());
        text->Login();
        ASSERT_TRUE(RunUntil([&] { return MenuManager::State().currentScreen == "NimboBeginTestScreen"; }, 30, false)) << attempt;
        EXPECT_EQ(tokenField->text(), "");
    }
    EXPECT_TRUE(NimboLink::Current().notifyReRegistered);
    EXPECT_EQ(TextOf("NimboBeginTestScreen", "LastSubmission"), AppManager::GetString(S::NIMBOReRegistered));
    // One participant for the device, selected, with a folder to store in.
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser", -1), 0);
    EXPECT_TRUE(MasterStorage::Instance().HasUser());
    EXPECT_FALSE(PlayerPrefs::HasKey("UserIds1"));

    // After a submission the time of it takes the note's place; other languages take their
    // own caption for the begin button.
    PlayerPrefs::SetString("NimboLastResultsSubmittedAt", "10:05");
    PlayerPrefs::SetString("NimboLastResultsSubmittedOn", "02/03/2026");
    AppManager::ApplyLanguage("German");
    MenuManager::ShowScreen("NimboBeginTestScreen");
    EXPECT_EQ(TextOf("NimboBeginTestScreen", "LastSubmission"),
              AppManager::GetString(S::NIMBOLastResultsSubmittedAt) + " 10:05 " + AppManager::GetString(S::NIMBOOn) + " 02/03/2026");
    EXPECT_EQ(TextOf("NimboBeginTestScreen", "BeginTestButton/Text"), AppManager::GetString(S::BeginTest));

    // Leaving a session comes back to this menu, not the clinic's.
    BtnActions::StartTestOnClick();
    RunUntil([] { return engine::SceneManager::activeSceneName() == "Questionnaire"; }, 2, false);
    ASSERT_EQ(engine::SceneManager::activeSceneName(), "Questionnaire");
    QuitPopup().Quit();
    RunUntil([] { return engine::SceneManager::activeSceneName() == "NimboMenu"; }, 2, false);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "NimboMenu");
    EXPECT_EQ(MenuManager::State().currentScreen, "NimboBeginTestScreen");
}

}  // namespace
