/*
 * Checks that stored preferences outlast the process, stay closed to other users and can be
 * deleted. PlayerPrefs is reached through static calls and so shared between tests, which is why
 * each test sets up its TempHome before the first of them. Reload stands in for a restart between
 * writing and reading.
 */
#include <QFileInfo>
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/core/application.h"
#include "engine/core/prefs.h"

using engine::PlayerPrefs;

TEST(PlayerPrefs, ValuesSurviveARestartAndTheFileIsPrivate) {
    testing_support::TempHome home;
    PlayerPrefs::SetInt("SelectedUser", 3);
    PlayerPrefs::SetFloat("Volume", 0.5f);
    PlayerPrefs::SetString("Language", "German");
    PlayerPrefs::Reload();  // as a new process would
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedUser"), 3);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("Language"), "German");
    const auto perms = QFileInfo(engine::Application::preferencesFile()).permissions();
    // Masks out the group and other bits, which must all be clear.
    EXPECT_EQ(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // An empty permission set would pass the mask check too, so the owner's read bit has to be
    // there.
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
}

TEST(PlayerPrefs, DefaultsTypeMismatchAndDeletion) {
    testing_support::TempHome home;
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    PlayerPrefs::SetString("k", "text");
    EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);  // a string is not an int
    EXPECT_TRUE(PlayerPrefs::HasKey("k"));
    PlayerPrefs::DeleteKey("k");
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::DeleteAll();
    // Reading again after the deletion shows that the keys are gone from what was stored, not just
    // from memory.
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
}
