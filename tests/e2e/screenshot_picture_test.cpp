// A task's picture from the screenshot verb: a seed repeats its layout exactly, and the picture
// of frames drawn one after another is the one drawn afresh.
#include <QImage>
#include <gtest/gtest.h>

#include "common/test_support.h"

namespace {

QImage Shot(const testing_support::TempHome& home, const QString& name, const QStringList& extra) {
    const QString out = home.path() + "/" + name + ".png";
    const auto r = testing_support::RunVeska(QStringList{"--home", home.path(), "screenshot", "--scene", "TMT", "--frames",
                                                         "90", "--size", "960x600", "--out", out} +
                                             extra);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QImage(out);
}

}  // namespace

TEST(ScreenshotPicture, ASeedRepeatsTheLayoutAndFramesDrawnInTurnEndOnTheFreshPicture) {
    testing_support::TempHome home;
    const QImage a = Shot(home, "a", {"--seed", "5"});
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(Shot(home, "again", {"--seed", "5"}), a);
    EXPECT_NE(Shot(home, "other", {"--seed", "6"}), a) << "another seed lays the circles out elsewhere";
    EXPECT_EQ(Shot(home, "frames", {"--seed", "5", "--frame-report"}), a);

    const auto bad = testing_support::RunVeska({"--home", home.path(), "screenshot", "--scene", "TMT", "--seed", "soon",
                                                "--out", home.path() + "/x.png"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.startsWith("veska: --seed needs a whole number")) << bad.err.toStdString();
}
