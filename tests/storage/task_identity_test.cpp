// The one table of who each task is: the names it goes by must agree with the stored layout, the
// strings table, the artwork and the gauges.
#include <gtest/gtest.h>

#include "app/localisation/strings.h"
#include "engine/core/resources.h"
#include "results/gauge_assets.h"
#include "storage/master_storage.h"
#include "storage/task_identity.h"
#include "task_framework/pieces.h"
#include "common/test_support.h"

namespace veska {
namespace {

TEST(TaskIdentity, EveryTasksNamesFolderAccentAndIconAgree) {
    const struct {
        Games game;
        const char* prefix;
        const char* folder;
    } cases[] = {{Games::CRT, "CRT", "CRT"},
                 {Games::NBack, "TBT", "NBACK"},
                 {Games::DSST, "DSS", "DSST"},
                 {Games::TMT, "TMT", "TMT"},
                 {Games::Questionnaire, "Questionnaire", "QUESTIONAIRE"}};
    testing_support::TempHome home;
    MasterStorage storage(1);
    for (const auto& c : cases) {
        const TaskIdentity& id = Identity(c.game);
        SCOPED_TRACE(id.productName);
        EXPECT_EQ(id.game, c.game);
        EXPECT_STREQ(id.recordPrefix, c.prefix);
        EXPECT_EQ(IdentityByPrefix(QString(c.prefix)), &id);
        // Stored results live where earlier versions put them.
        EXPECT_EQ(storage.TaskFolder(c.game), storage.baseFolder + "/" + c.folder);
        EXPECT_TRUE(Strings::FromName(id.nameKey).has_value()) << id.nameKey;
        EXPECT_TRUE(engine::Resources::exists(id.icon)) << id.icon;
        EXPECT_EQ(GaugeAssets::Accent(c.prefix), Palette::Accent(c.game));
    }
    EXPECT_EQ(IdentityByPrefix(u"NBack"), nullptr) << "a Games name is not a record prefix";
    // A piece's GAME parameter counts the timed tasks from 1.
    EXPECT_EQ(Palette::ForGame(2), Palette::symbolCheck);
    EXPECT_EQ(Palette::ForGame(0), Palette::questionnaire);
}

}  // namespace
}  // namespace veska
