// The partner-study and web editions end to end: a simulated participant takes a whole session
// through the real scenes while a local backend receives each part; refusals, the retry and its
// time limit; the inter-task scene's stages.
#include <QCoreApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "app/app_manager.h"
#include "app/editions.h"
#include "app/ui/choice_popup.h"
#include "autoplay/drivers.h"
#include "backend_server.h"
#include "common/test_support.h"
#include "devservers/web_server.h"
#include "engine/core/clock.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "scenes/all_scenes.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"
#include "web/inter_game_scene.h"
#include "web/kivra_data.h"
#include "web/web_flow.h"
#include "web/web_submission.h"

using namespace veska;
using namespace veska::autoplay;
using testing_support::BackendServer;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

struct Edition {
    testing_support::TempHome home;
    engine::Runtime rt;
    BackendServer server;
    std::unique_ptr<Participant> p;

    explicit Edition(const QString& entry) {
        MasterStorage::NewInstance();  // this home's, with no user yet
        InterGameScene::ResetSession();
        engine::Runtime::SetScreenSize(1920, 1080);
        // The wall clock moves with the app's clock (the retry's time limit is on the wall clock).
        const QDateTime start(QDate(2026, 3, 2), QTime(10, 0));
        engine::WallClock::SetSource([start] { return start.addMSecs(qint64(engine::Time::realtimeSinceStartup * 1000.0)); });
        RegisterAllScenes();
        RegisterDrivers();
        p = std::make_unique<Participant>(rt, *Profile::Named("fast"), 7, InputKind::Touch, "P1");
        engine::SceneManager::LoadSceneNow(entry);
        WebSubmission::Instance()->defaultSubmitURL = server.base() + "/";
    }
    ~Edition() {
        engine::WallClock::SetSource({});
    }
    void Frame() {
        p->Step();
        testing_support::PumpNetwork(0);
        rt.loop().tick(1.0 / 60);
    }
    // Plays until `done` (at most an hour of app time).
    bool PlayUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 60 * 3600 && !done(); ++i) Frame();
        return done();
    }
    static bool AllOutcomesKnown() {
        for (int part = 1; part <= 5; ++part)
            if (InterGameScene::OutcomeOf(part).isNull()) return false;
        return true;
    }
    // "Tile/Label" names a label inside a named object.
    QString TextOf(const QString& path) {
        const QStringList parts = path.split('/');
        engine::GameObject* g = rt.world().Find(parts[0]);
        if (g && parts.size() > 1) g = g->Find(parts[1]);
        auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
        return t ? t->text() : QString("<none>");
    }
    bool Shown(const QString& name) {
        engine::GameObject* g = rt.world().Find(name);
        return g && g->activeInHierarchy();
    }
    std::shared_ptr<SessionStorage> StoredSession() {
        MasterStorage& s = MasterStorage::Instance();
        return s.GetSessions(s.GetTotalSessionsCount() - 1, 1).front();
    }
};

const std::vector<QString> kParts{"/api/game/1", "/api/game/2", "/api/game/3", "/api/game/4", "/api/game/5"};

}  // namespace

TEST(EditionFlow, APartnerStudySessionSendsFivePartsWithTheirExactBodies) {
    Edition e("KivraIntro");
    // The local web backend checks every body member by member and keeps what it accepted.
    devservers::WebServer backend;
    QString error;
    ASSERT_TRUE(backend.Start(0, &error)) << error.toStdString();
    WebSubmission::Instance()->defaultSubmitURL = backend.baseUrl();
    ASSERT_TRUE(e.p->Run(3 * 3600)) << e.p->failure().toStdString();

    const std::vector<QString> scenes{"KivraIntro",        "WebInterGameScene", "Questionnaire",     "WebInterGameScene",
                                      "InstructionsScene", "CRT",               "WebInterGameScene", "InstructionsScene",
                                      "NBack",             "WebInterGameScene", "InstructionsScene", "DSST",
                                      "WebInterGameScene", "InstructionsScene", "TMT",               "WebInterGameScene",
                                      "WebOutro"};
    EXPECT_EQ(e.p->scenes(), scenes);
    EXPECT_TRUE(InterGameScene::DataSentOK());
    EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
    EXPECT_FALSE(MasterStorage::Instance().HasPendingSession());

    // What was accepted is exactly what the stored session maps to, part by part.
    const devservers::Json received = backend.received();
    ASSERT_EQ(received.size(), 5u);
    const auto stored = e.StoredSession();
    for (int part = 1; part <= 5; ++part) {
        SCOPED_TRACE(part);
        const devservers::Json& got = received[std::size_t(part - 1)];
        EXPECT_EQ(got["path"], kParts[std::size_t(part - 1)].toStdString());
        EXPECT_EQ(got["body"], devservers::Json::parse(WebSubmission::RequestBody(KivraData::Part(*stored, part)).toStdString()));
    }
    const devservers::Json& spotter = received[1]["body"];
    EXPECT_EQ(spotter["morvanti.s001"], stored->CRT()->CalculatedScore());
    EXPECT_EQ(spotter["morvanti.s006"], -1);  // played by touch
    EXPECT_EQ(spotter["morvanti.sg001"], 1);
    EXPECT_EQ(spotter["morvanti.sg003"], 2);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(spotter["morvanti.sg004"].get<std::string>())).left(4), "CRT,");
    EXPECT_EQ(spotter["veskaitToken"], "");
    EXPECT_EQ(received[4]["body"]["morvanti.t024"], stored->TMT()->Trials[16].TransitionTimeInMilisecs);
    EXPECT_EQ(received[0]["body"]["morvanti.pdq5001"], stored->Questionaire()->Score());
}

TEST(EditionFlow, ARefusedPartIsRetriedAloneAndTheRetryStopsAfterTwentySeconds) {
    Edition e("WebIntro");
    e.server.Fail("/api/game/3", 2);  // the first send and the first retry are refused
    ASSERT_TRUE(e.PlayUntil([] { return InterGameScene::Stage() == 5 && Edition::AllOutcomesKnown(); }));
    e.Frame();
    EXPECT_EQ(e.server.paths(), kParts);
    EXPECT_EQ(InterGameScene::OutcomeOf(3), "Submission\nfailed");
    EXPECT_EQ(e.TextOf("SymbolCheck/Outcome"), "Submission\nfailed");
    EXPECT_EQ(e.TextOf("Spotter/Outcome"), "Submission\ncomplete");
    // The end text says why, after the request to retry.
    const QString end = e.TextOf("SubmissionEnd");
    EXPECT_TRUE(end.startsWith("Results submission failed.\nPlease check your internet connection and retry.\n(refused by 127.0.0.1:"))
        << end.toStdString();
    EXPECT_TRUE(end.endsWith("with status 500: refused)")) << end.toStdString();
    EXPECT_EQ(e.TextOf("EndButton/Text"), "Retry Submission");
    EXPECT_TRUE(e.Shown("EndButton"));
    const auto session = WebFlow::Session();
    EXPECT_EQ(e.TextOf("Spotter/Result"),
              QString::number(session->CRT()->CalculatedCorrectResponses()) + " out of " + QString::number(session->CRT()->TrialCount()));
    EXPECT_EQ(e.TextOf("Trails/Result"), QString::number(session->TMT()->CalculatedTimeCompleteGameInMillisecs() / 1000) + " Seconds");

    // The retry sends the refused part only; refused again, it waits until the monitor stops it.
    InterGameScene* scene = InterGameScene::Current();
    ASSERT_NE(scene, nullptr);
    scene->End();
    EXPECT_TRUE(scene->resending);
    EXPECT_FALSE(e.Shown("EndButton"));
    EXPECT_TRUE(e.Shown("ResendingIndicator"));
    const double started = engine::Time::realtimeSinceStartup;
    for (int i = 0; i < 60 * 19; ++i) e.Frame();
    EXPECT_TRUE(scene->resending) << "stopped before its 20 s";
    ASSERT_TRUE(e.PlayUntil([scene] { return !scene->resending; }));
    EXPECT_NEAR(engine::Time::realtimeSinceStartup - started, 20.0, 0.1);
    std::vector<QString> sent = kParts;
    sent.push_back("/api/game/3");
    EXPECT_EQ(e.server.paths(), sent);
    EXPECT_TRUE(e.Shown("EndButton"));
    EXPECT_FALSE(e.Shown("ResendingIndicator"));
    EXPECT_EQ(e.TextOf("EndButton/Text"), "Retry Submission");

    // The next retry is accepted: the end texts thank the participant and the end button leads out.
    scene->End();
    ASSERT_TRUE(e.PlayUntil([] { return InterGameScene::DataSentOK(); }));
    e.Frame();
    sent.push_back("/api/game/3");
    EXPECT_EQ(e.server.paths(), sent);
    EXPECT_FALSE(scene->resending);
    EXPECT_EQ(e.TextOf("SubmissionEnd"), "Test completed!\nThank you for participating.");
    EXPECT_EQ(e.TextOf("EndButton/Text"), "End Test");
    ASSERT_TRUE(e.PlayUntil([&] { return engine::SceneManager::activeSceneName() == "WebOutro"; }));
}

TEST(EditionFlow, TheInterTaskSceneAnimatesTheNextTileThenOpensItsPart) {
    Edition e("WebIntro");
    InterGameScene::ResetSession();
    engine::SceneManager::LoadSceneNow("WebInterGameScene");
    engine::GameObject* tile = e.rt.world().Find("Questionnaire");
    ASSERT_NE(tile, nullptr);
    const float y0 = tile->anchoredPosition().y();
    e.rt.loop().tick(1.0 / 60);
    for (int i = 0; i < 59; ++i) e.rt.loop().tick(1.0 / 60);
    EXPECT_FLOAT_EQ(tile->anchoredPosition().y(), y0) << "moves only after the intro wait";
    for (int i = 0; i < 92; ++i) e.rt.loop().tick(1.0 / 60);  // past 1 + 1.5 s
    EXPECT_FLOAT_EQ(tile->anchoredPosition().y(), 100);
    EXPECT_FLOAT_EQ(tile->localScale().x(), 1.2f);
    EXPECT_FLOAT_EQ(e.rt.world().Find("Spotter")->localScale().x(), 1.0f);
    EXPECT_FALSE(e.Shown("EndButton"));
    EXPECT_EQ(InterGameScene::Stage(), 0);
    // An outcome arriving before the summary is recorded without touching any text.
    InterGameScene::CFail();
    EXPECT_EQ(InterGameScene::OutcomeOf(2), "Submission\nfailed");
    EXPECT_EQ(e.TextOf("SubmissionEnd"), "");
    ASSERT_NE(InterGameScene::Current(), nullptr);
    EXPECT_EQ(InterGameScene::Current()->endButtonText->text(), "");
    for (int i = 0; i < 60; ++i) e.rt.loop().tick(1.0 / 60);  // to 3.5 s
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "Questionnaire");
    EXPECT_EQ(InterGameScene::Stage(), 1);

    // Entered after the last part: the summary, framed, higher up, nothing animated.
    InterGameScene::Stage() = 5;
    engine::SceneManager::LoadSceneNow("WebInterGameScene");
    e.rt.loop().tick(1.0 / 60);
    InterGameScene* scene = InterGameScene::Current();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->border->enabled());
    EXPECT_EQ(scene->gameInfoPanel->anchoredPosition(), QVector2D(0, 110));
    for (int i = 0; i < 300; ++i) e.rt.loop().tick(1.0 / 60);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "WebInterGameScene");
    for (const char* t : {"Questionnaire", "Spotter", "SymbolCheck", "CodeBreaker", "Trails"})
        EXPECT_FLOAT_EQ(e.rt.world().Find(t)->localScale().x(), 1.0f) << t;
}

// The parts are laid out in reading order: from the left, and from the right in Arabic.
TEST(EditionFlow, ThePartsRowsReadInTheLanguagesDirection) {
    Edition e("WebIntro");
    for (const char* language : {"English", "Arabic"}) {
        AppManager::ApplyLanguage(language);
        for (const char* scene : {"WebIntro", "WebInterGameScene"}) {
            InterGameScene::ResetSession();
            engine::SceneManager::LoadSceneNow(scene);
            const float first = e.rt.world().Find("Questionnaire")->anchoredPosition().x();
            const float last = e.rt.world().Find("Trails")->anchoredPosition().x();
            EXPECT_EQ(first < last, QString(language) == "English") << language << " " << scene;
        }
    }
    AppManager::ApplyLanguage("English");
}

// A session left in the middle of Symbol Check and continued after the app was started again: the
// inter-task scene takes up at Symbol Check, what the backend accepted before the break is not
// sent again, a part it refused before the break is sent on continuing, and every body is what
// the stored session maps to, as after an uninterrupted session.
TEST(EditionFlow, ASessionLeftAndContinuedAfterARestartSendsEachPartOnce) {
    for (const QString entry : {"WebIntro", "KivraIntro"}) {
        SCOPED_TRACE(entry.toStdString());
        Edition e(entry);
        e.server.Fail("/api/game/2", 1);  // Spotter is refused before the break
        ASSERT_TRUE(e.PlayUntil([] { return engine::SceneManager::activeSceneName() == "NBack"; }));
        const double inTask = engine::Time::realtimeSinceStartup;
        ASSERT_TRUE(e.PlayUntil([&] { return engine::Time::realtimeSinceStartup > inTask + 10; }));
        EXPECT_EQ(e.server.paths(), (std::vector<QString>{"/api/game/1", "/api/game/2"}));
        e.p->key(Qt::Key_Escape);
        ASSERT_TRUE(e.PlayUntil([] { return ChoicePopup::Current() != nullptr; }));
        ChoicePopup::Current()->Choose(0);
        ASSERT_TRUE(e.PlayUntil([&] { return engine::SceneManager::activeSceneName() == entry; }));
        EXPECT_TRUE(MasterStorage::Instance().HasPendingSession());

        // The app starts again: nothing of the session or its outcomes is left in memory.
        engine::PlayerPrefs::Reload();
        MasterStorage::NewInstance();
        InterGameScene::ResetSession();
        engine::SceneManager::LoadSceneNow(entry);
        ASSERT_TRUE(e.PlayUntil([] { return ChoicePopup::Current() != nullptr; }));
        EXPECT_EQ(ChoicePopup::Current()->gameObject()->name(), "ContinueSessionPopup");
        ASSERT_NE(ChoicePopup::Current()->detail, nullptr);
        EXPECT_EQ(ChoicePopup::Current()->detail->text(), AppManager::GetString(Strings::S::SymbolCheck));
        ASSERT_TRUE(e.PlayUntil([] { return engine::SceneManager::activeSceneName() == "WebInterGameScene"; }));
        EXPECT_EQ(InterGameScene::Stage(), 2);
        EXPECT_EQ(InterGameScene::OutcomeOf(1), InterGameScene::dataSent);
        ASSERT_TRUE(e.PlayUntil([&] { return e.p->finished(); })) << e.p->failure().toStdString();

        const std::vector<QString> scenes{entry, "WebInterGameScene", "Questionnaire", "WebInterGameScene", "InstructionsScene",
                                          "CRT", "WebInterGameScene", "InstructionsScene", "NBack", entry, entry,
                                          "WebInterGameScene", "InstructionsScene", "NBack", "WebInterGameScene",
                                          "InstructionsScene", "DSST", "WebInterGameScene", "InstructionsScene", "TMT",
                                          "WebInterGameScene", "WebOutro"};
        EXPECT_EQ(e.p->scenes(), scenes);
        EXPECT_TRUE(InterGameScene::DataSentOK());
        EXPECT_EQ(e.server.paths(), (std::vector<QString>{"/api/game/1", "/api/game/2", "/api/game/2", "/api/game/3",
                                                          "/api/game/4", "/api/game/5"}));
        EXPECT_EQ(MasterStorage::Instance().GetTotalSessionsCount(), 1);
        EXPECT_FALSE(MasterStorage::Instance().HasPendingSession());
        const auto stored = e.StoredSession();
        ASSERT_TRUE(stored->HasAllTaskRecords());
        EXPECT_EQ(stored->NBack()->TrialCount(), 40);  // the whole second attempt
        for (const auto& r : e.server.received()) {
            const int part = r.path.right(1).toInt();
            SCOPED_TRACE(part);
            EXPECT_EQ(devservers::Json::parse(r.body.toStdString()),
                      devservers::Json::parse(WebSubmission::RequestBody(KivraData::Part(*stored, part)).toStdString()));
        }
    }
}

// Continuing after a restart, from every kind of break: the inter-task scene takes up at the first
// part without a result, the outcomes of parts accepted before the break stand, finished parts the
// backend refused or never answered are sent at once, and a session whose five results were all
// there is completed. Starting again instead drops the unfinished session and its outcomes.
TEST(EditionFlow, ContinuingTakesUpAtTheFirstPartWithoutAResultAndSendsOnlyWhatWasNotAccepted) {
    struct Case {
        const char* name;
        int finished;        // parts with a result, in session order
        int sentBefore;      // of these, the first n were sent before the break ...
        int refusedBefore;   // ... and this one of them (0: none) was refused
        bool startAgain;
        int stage;           // the inter-task scene's stage afterwards
        std::vector<int> sentNow;
    };
    const Case cases[] = {
        {"left after Spotter was refused", 2, 2, 2, false, 2, {2}},
        {"left after the questionnaire was accepted", 1, 1, 0, false, 1, {}},
        {"killed before the questionnaire was answered", 1, 0, 0, false, 1, {1}},
        {"all five there, Trails never answered", 5, 4, 0, false, 5, {5}},
        {"started again", 2, 2, 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edition e("WebIntro");
        // Frames without the participant: the test answers for it.
        // Each frame gives the network a real millisecond: on a busy machine the backend's answers
        // take real time however fast the app's clock runs.
        auto frame = [&] {
            testing_support::PumpNetwork(1);
            e.rt.loop().tick(1.0 / 60);
        };
        auto until = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 600 && !done(); ++i) frame();
            return done();
        };
        WebFlow::EnsureParticipant();
        MasterStorage& storage = MasterStorage::Instance();
        SessionStorage& s = storage.CreateNewSession();
        const DateTime started = s.TimeStarted;
        engine::Random::InitState(11);
        if (c.finished > 0) s.SetQuestionaire(DataStorageScript::RandomQuestionaire());
        if (c.finished > 1) s.SetCRT(DataStorageScript::RandomCRT(40, 40));
        if (c.finished > 2) s.SetNBack(DataStorageScript::RandomNBack(40, 40));
        if (c.finished > 3) s.SetDSST(DataStorageScript::RandomDSST(30, 30));
        if (c.finished > 4) s.SetTMT(DataStorageScript::RandomTMT(17, 17));
        s.stage = c.finished >= 5 ? Games::TMT : AppManager::FirstUnfinished(s).value_or(Games::TMT);
        if (c.refusedBefore) e.server.Fail(kParts[std::size_t(c.refusedBefore - 1)], 1);
        for (int part = 1; part <= c.sentBefore; ++part) WebFlow::SubmitPart(*WebSubmission::Instance(), s, part);
        ASSERT_TRUE(until([&] { return WebFlow::AcceptedParts(s) == (1 << c.sentBefore) - 1 - (c.refusedBefore ? 1 << (c.refusedBefore - 1) : 0); }));
        for (int i = 0; i < 10; ++i) frame();  // the refusal's answer too
        storage.SaveTemporarySession();
        const std::size_t before = e.server.received().size();
        ASSERT_EQ(before, std::size_t(c.sentBefore));

        // The app starts again.
        engine::PlayerPrefs::Reload();
        MasterStorage::NewInstance();
        InterGameScene::ResetSession();
        engine::SceneManager::LoadSceneNow("WebIntro");
        WebFlow::Begin();
        ASSERT_NE(ChoicePopup::Current(), nullptr);
        ChoicePopup::Current()->Choose(c.startAgain ? 0 : 1);
        ASSERT_TRUE(until([] { return engine::SceneManager::activeSceneName() == "WebInterGameScene"; }));
        // Until what is sent again has been answered (and a little longer, for anything else).
        until([&] {
            if (e.server.received().size() < before + c.sentNow.size()) return false;
            for (int part = 1; part <= (c.startAgain ? 0 : c.finished); ++part)
                if (InterGameScene::OutcomeOf(part).isNull()) return false;
            return true;
        });
        for (int i = 0; i < 10; ++i) frame();
        EXPECT_EQ(InterGameScene::Stage(), c.stage);
        std::vector<int> sentNow;
        for (std::size_t i = before; i < e.server.received().size(); ++i) sentNow.push_back(e.server.received()[i].path.right(1).toInt());
        EXPECT_EQ(sentNow, c.sentNow);
        const std::shared_ptr<SessionStorage> now = WebFlow::Session();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->TimeStarted == started, !c.startAgain);
        for (int part = 1; part <= 5; ++part) {
            SCOPED_TRACE(part);
            // Once the parts sent again are answered, every finished part is accepted; the others
            // have no outcome yet.
            const bool accepted = !c.startAgain && part <= c.finished;
            EXPECT_EQ(InterGameScene::OutcomeOf(part), accepted ? InterGameScene::dataSent : QString());
        }
        MasterStorage& reopened = MasterStorage::Instance();
        EXPECT_EQ(reopened.GetTotalSessionsCount(), c.finished == 5 ? 1 : 0);
        EXPECT_EQ(reopened.HasPendingSession(), c.finished < 5);
        EXPECT_EQ(now->Questionaire() != nullptr, !c.startAgain);
    }
}

// Left and continued without a restart, a part whose answer is still on its way is not sent a
// second time; its answer, when it comes, is the outcome.
TEST(EditionFlow, ContinuingInTheSameRunDoesNotSendAgainWhatIsStillOnItsWay) {
    Edition e("WebIntro");
    auto frame = [&] {
        testing_support::PumpNetwork(0);
        e.rt.loop().tick(1.0 / 60);
    };
    // Frames until `done`, the network waited on between them (bounded by real time, not a count).
    auto framesUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000) {
            engine::Http::PumpUntil(done, 0.05);
            e.rt.loop().tick(1.0 / 60);
        }
        return done();
    };
    // A backend that takes the request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    WebFlow::StartNew();
    frame();
    const std::shared_ptr<SessionStorage> s = WebFlow::Session();
    ASSERT_NE(s, nullptr);
    engine::Random::InitState(5);
    s->SetQuestionaire(DataStorageScript::RandomQuestionaire());
    s->SetCRT(DataStorageScript::RandomCRT(40, 40));
    s->stage = Games::NBack;
    WebSubmission& web = *WebSubmission::Instance();
    const QString backend = web.defaultSubmitURL;
    WebFlow::SubmitPart(web, *s, 1);
    web.defaultSubmitURL = "http://127.0.0.1:" + QString::number(silent.serverPort()) + "/";
    WebFlow::SubmitPart(web, *s, 2);
    web.defaultSubmitURL = backend;
    framesUntil([] { return !InterGameScene::OutcomeOf(1).isNull(); });
    ASSERT_EQ(InterGameScene::OutcomeOf(1), InterGameScene::dataSent);
    ASSERT_TRUE(InterGameScene::OutcomeOf(2).isNull());

    engine::SceneManager::LoadSceneNow("WebIntro");  // left
    WebFlow::Begin();
    ASSERT_NE(ChoicePopup::Current(), nullptr);
    ChoicePopup::Current()->Choose(1);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "WebInterGameScene");
    EXPECT_EQ(InterGameScene::Stage(), 2);
    EXPECT_EQ(e.server.paths(), std::vector<QString>{"/api/game/1"});
    EXPECT_EQ(InterGameScene::OutcomeOf(1), InterGameScene::dataSent);
    EXPECT_TRUE(InterGameScene::OutcomeOf(2).isNull());
    // The answer that comes at last stands.
    silent.close();
    for (auto* c : silent.findChildren<QTcpSocket*>()) c->abort();
    framesUntil([] { return !InterGameScene::OutcomeOf(2).isNull(); });
    EXPECT_EQ(InterGameScene::OutcomeOf(2), InterGameScene::dataSendFailed);
}

// A part sent as the participant plays holds the queue like the waiting ones, so a `web submit`
// run meanwhile cannot send it again; while another sender holds the queue the part is not sent,
// and the stage says why.
TEST(EditionFlow, APartSentDuringPlayHoldsTheQueue) {
    Edition e("WebIntro");
    WebFlow::StartNew();
    testing_support::PumpNetwork(0);
    e.rt.loop().tick(1.0 / 60);
    const std::shared_ptr<SessionStorage> s = WebFlow::Session();
    ASSERT_NE(s, nullptr);
    engine::Random::InitState(5);
    s->SetQuestionaire(DataStorageScript::RandomQuestionaire());
    WebSubmission& web = *WebSubmission::Instance();
    {
        const auto other = DeliveryLock::TryTake(MasterStorage::Instance());
        ASSERT_TRUE(other);
        WebFlow::SubmitPart(web, *s, 1);
        EXPECT_EQ(InterGameScene::OutcomeOf(1), InterGameScene::dataSendFailed);
        EXPECT_EQ(web.LastCause("/api/game/1").kind, DeliveryCause::Kind::Busy);
    }
    WebFlow::SubmitPart(web, *s, 1);
    EXPECT_FALSE(DeliveryLock::TryTake(MasterStorage::Instance()));  // on its way
    ASSERT_TRUE(e.PlayUntil([] { return InterGameScene::OutcomeOf(1) == InterGameScene::dataSent; }));
    EXPECT_TRUE(DeliveryLock::TryTake(MasterStorage::Instance()));
    EXPECT_EQ(e.server.paths(), std::vector<QString>{"/api/game/1"});
}

// Parts an earlier session never got through go when the participant begins again, each once
// however often the intro is passed while they are on their way.
TEST(EditionFlow, BeginningAgainSendsWhatEarlierSessionsStillOweOnce) {
    Edition e("WebIntro");
    WebFlow::EnsureParticipant();
    testing_support::GenerateSessions(MasterStorage::Instance(), 8);
    const auto earlier = MasterStorage::Instance().GetSessions(0, 1).front();
    WebFlow::NoteAccepted(*earlier, 1);
    WebFlow::NoteAccepted(*earlier, 4);
    {
        // A `web submit` holds the queue: nothing goes now, it goes the next time.
        const auto other = DeliveryLock::TryTake(MasterStorage::Instance());
        ASSERT_TRUE(other);
        EXPECT_EQ(WebFlow::SendWaiting(), 0);
    }

    EXPECT_EQ(WebFlow::SendWaiting(), 3);
    // Held while they are on their way.
    EXPECT_FALSE(DeliveryLock::TryTake(MasterStorage::Instance()));
    EXPECT_EQ(WebFlow::SendWaiting(), 0);  // still on their way
    ASSERT_TRUE(e.PlayUntil([&] { return WebFlow::AcceptedParts(*earlier) == 0x1f; }));
    std::vector<QString> paths = e.server.paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<QString>{"/api/game/2", "/api/game/3", "/api/game/5"}));
    EXPECT_EQ(WebFlow::SendWaiting(), 0);
    EXPECT_TRUE(DeliveryLock::TryTake(MasterStorage::Instance()));
}
