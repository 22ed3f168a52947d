// veska web body --part N: the body of a part of the newest stored session, as it would be sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/test_support.h"
#include "engine/core/prefs.h"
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
