// veska web body --part N: the body of a part of the newest stored session, as it would be sent;
// veska web submit: every part the backend has not accepted, once.
#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

#include "common/test_support.h"
#include "devservers/web_server.h"
#include "engine/core/prefs.h"
#include "storage/delivery_record.h"
#include "storage/master_storage.h"
#include "storage/test_data.h"
#include "web/kivra_data.h"
#include "web/web_submission.h"

using namespace veska;

// Compares what the command line prints with the body RequestBody builds here from the same stored
// session. The steps depend on their order: the first run needs a home that is still empty, then a
// user is selected and saved, sessions are generated, and only then can parts 1 to 5 be printed.
// Bad arguments are tried last, with valid data present, so a refusal can only come from the
// arguments.
TEST(WebVerb, PrintsTheBodyOfEachPartOfTheNewestSessionAndRefusesBadInput) {
    testing_support::TempHome home;
    // Without a user, or without a completed session, there is nothing to print.
    EXPECT_NE(testing_support::RunVeska({"--home", home.path(), "web", "body", "--part", "1"}).exitCode, 0);

    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    engine::PlayerPrefs::Save();
    MasterStorage& storage = MasterStorage::NewInstance();
    DataStorageScript::Options options;
    options.sessions = 3;
    options.freePlayPerSession = 0;
    options.minTrials = 17;
    options.maxTrials = 20;
    DataStorageScript::Generate(storage, options);
    // With a count of 3 this asks for one session from index 2, the last.
    const auto newest = storage.GetSessions(storage.GetTotalSessionsCount() - 1, 1).front();

    for (int part = 1; part <= 5; ++part) {
        SCOPED_TRACE(part);
        const auto r = testing_support::RunVeska({"--home", home.path(), "web", "body", "--part", QString::number(part)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), WebSubmission::RequestBody(KivraData::Part(*newest, part)));
        EXPECT_TRUE(nlohmann::json::parse(r.out.toStdString()).is_object());
    }
    for (const QStringList& bad : {QStringList{"body", "--part", "6"}, QStringList{"body", "--part", "x"}, QStringList{"body"},
                                   QStringList{"send", "--part", "1"}}) {
        const auto r = testing_support::RunVeska(QStringList{"--home", home.path(), "web"} + bad);
        EXPECT_NE(r.exitCode, 0) << bad.join(' ').toStdString();
        // Nothing on standard output, so a refusal cannot be mistaken for a body.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(WebVerb, SubmitSendsEveryWaitingPartOnceAndSaysWhenNothingWaits) {
    testing_support::TempHome home;
    devservers::WebServer backend({.failPath = "/api/game/3", .failTimes = 1});
    QString error;
    ASSERT_TRUE(backend.Start(0, &error)) << error.toStdString();
    ASSERT_TRUE(devservers::MergeSettings(home.path() + "/settings.json", "web", backend.settings(), &error));
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    engine::PlayerPrefs::Save();
    DataStorageScript::Options options;
    options.sessions = 2;
    options.freePlayPerSession = 0;
    options.minTrials = options.maxTrials = 17;
    DataStorageScript::Generate(MasterStorage::NewInstance(), options);

    {
        // Another sender holds the queue: this one sends nothing and says so.
        const auto other = DeliveryLock::TryTake(MasterStorage::Instance());
        ASSERT_TRUE(other);
        const auto busy = testing_support::RunVeska({"--home", home.path(), "web", "submit"});
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_EQ(nlohmann::json::parse(busy.out.toStdString(), nullptr, false)["state"], "BUSY") << busy.out.toStdString();
        EXPECT_TRUE(backend.received().empty());
    }

    auto r = testing_support::RunVeska({"--home", home.path(), "web", "submit"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    auto out = nlohmann::json::parse(r.out.toStdString(), nullptr, false);
    EXPECT_EQ(out["state"], "FAILED");
    ASSERT_EQ(out["sessions"].size(), 2u);
    EXPECT_EQ(out["sessions"][0]["parts"][2]["outcome"], "failed");
    EXPECT_NE(out["sessions"][0]["parts"][2]["reason"].get<std::string>().find("with status 500"), std::string::npos);
    for (int part : {0, 1, 3, 4}) EXPECT_EQ(out["sessions"][0]["parts"][part]["outcome"], "sent");
    for (const auto& p : out["sessions"][1]["parts"]) EXPECT_EQ(p["outcome"], "sent");
    EXPECT_EQ(out["waiting"], 1);
    EXPECT_EQ(backend.received().size(), 9u);

    r = testing_support::RunVeska({"--home", home.path(), "web", "submit"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    out = nlohmann::json::parse(r.out.toStdString(), nullptr, false);
    ASSERT_EQ(out["sessions"].size(), 1u);
    EXPECT_EQ(out["sessions"][0]["parts"][2]["outcome"], "sent");
    EXPECT_EQ(out["sessions"][0]["parts"][0]["outcome"], "already sent");
    std::set<std::string> distinct;
    for (const auto& e : backend.received()) distinct.insert(e.dump());
    EXPECT_EQ(distinct.size(), 10u);  // ten records, none twice

    r = testing_support::RunVeska({"--home", home.path(), "web", "submit"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out.toStdString(), nullptr, false)["state"], "NOTHING_WAITING");
    EXPECT_EQ(backend.received().size(), 10u);
}

TEST(WebVerb, APartThatCannotBeBuiltIsSaidOnEverySubmitAndNeverMakesNothingWaiting) {
    testing_support::TempHome home;
    devservers::WebServer backend;
    QString error;
    ASSERT_TRUE(backend.Start(0, &error)) << error.toStdString();
    ASSERT_TRUE(devservers::MergeSettings(home.path() + "/settings.json", "web", backend.settings(), &error));
    engine::PlayerPrefs::SetInt("SelectedUser", 0);
    engine::PlayerPrefs::Save();
    DataStorageScript::Options options;
    options.sessions = 1;
    options.freePlayPerSession = 0;
    options.minTrials = options.maxTrials = 17;
    DataStorageScript::Generate(MasterStorage::NewInstance(), options);
    // The session's Trails result is gone from the device: that part can never be sent.
    ASSERT_TRUE(QFile::remove(home.path() + "/data/0/TMT/_session_0.veska"));

    for (const char* state : {"DONE", "CANNOT_BE_SENT"}) {
        const auto r = testing_support::RunVeska({"--home", home.path(), "web", "submit"});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        const auto out = nlohmann::json::parse(r.out.toStdString(), nullptr, false);
        EXPECT_EQ(out["state"], state);
        EXPECT_EQ(out["waiting"], 0);
        EXPECT_EQ(out["cannot_be_sent"], 1);
        ASSERT_EQ(out["sessions"].size(), 1u);
        EXPECT_EQ(out["sessions"][0]["parts"][4]["outcome"], "cannot be sent");
        EXPECT_EQ(out["sessions"][0]["parts"][4]["reason"], "the session holds no Trails result");
        EXPECT_EQ(backend.received().size(), 4u);  // the other parts, once
    }
}
