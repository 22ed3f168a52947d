// Trails driven through its real scene: whole games with touch and mouse paths, the wrong-node
// and lost-contact rules, the start of the clock, the layout table per screen and the labels.
#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "task_framework/animator_hashes.h"
#include "task_framework/pieces.h"
#include "tasks/trails/trails_layouts.h"
#include "trails_fixture.h"

using namespace veska;
using namespace trails_test;

namespace {

engine::Animator* animOf(engine::GameObject* g) { return g->GetComponent<engine::Animator>(); }

// A point beside the straight line between nodes a and b, half way, `offset` units off it.
QPointF besideSegment(const TrailsScene& s, int a, int b, double offset) {
    const QPointF pa = s.nodeWorld(a), pb = s.nodeWorld(b);
    const QPointF mid = (pa + pb) / 2;
    const QPointF d = pb - pa;
    const double len = std::hypot(d.x(), d.y());
    return mid + QPointF(-d.y() / len, d.x() / len) * offset;
}

class TrailsGame : public ::testing::TestWithParam<Pointer> {};

}  // namespace

// A whole game with one wrong node and one lost contact along the way: 17 trials, each with the
// record's layout number, the interruptions counted in their own segment, whose clock keeps
// running; the result is handed over and stored.
TEST_P(TrailsGame, CompleteGameWithAWrongNodeAndALostContact) {
    TrailsScene s(GetParam());
    ASSERT_TRUE(s.untilPlaying());
    const InputTypes kind = GetParam() == Pointer::Touch ? InputTypes::Touch : InputTypes::Mouse;
    const int incorrectBefore = engine::Audio::CountPlays("incorrect");

    s.press(s.node(0));
    ASSERT_TRUE(s.game->isGameStarted);
    ASSERT_TRUE(s.game->isDrawing);
    s.glide(s.node(1));
    ASSERT_EQ(s.trials(), 2);  // node 1 reached: segment 2 is open
    const double opened = s.game->transitionStarted;

    // Segment 2: off the straight line (drawn), then back onto node A, visited earlier.
    const QPointF aside = besideSegment(s, 0, 1, 0.3);
    s.glide(s.screenOf(aside));
    EXPECT_TRUE(SameRgb(s.surfaceAt(aside, true), Palette::trails));
    s.glide(s.node(0));
    EXPECT_FALSE(s.game->isDrawing);
    EXPECT_EQ(s.trial(1).WrongNodes, 1);
    EXPECT_TRUE(s.game->segments.back().withError);
    EXPECT_EQ(s.seq->nextNodeNum, 1);  // back to the node last reached
    EXPECT_TRUE(animOf(s.seq->nodeList[1])->GetBool(AnimatorHashes::HIGHLIGHT_LAST));
    EXPECT_FALSE(s.game->tracker->activeSelf());
    EXPECT_EQ(engine::Audio::CountPlays("incorrect"), incorrectBefore + 1);
    // The interrupted stroke is gone, segment 1 stays.
    EXPECT_TRUE(SameRgb(s.surfaceAt(aside, true), Palette::background, 10));
    EXPECT_TRUE(SameRgb(s.surfaceAt(besideSegment(s, 0, 1, 0.0)), Palette::trails));

    // Lifting now is no lost contact; touching anything but node 1 does nothing.
    s.release();
    s.frames(30);
    for (int k : {2, 3, 0}) {
        s.press(s.node(k));
        s.glide(s.node(k) + QPointF(30, 0));
        EXPECT_FALSE(s.game->isDrawing) << k;
        s.release();
    }
    EXPECT_EQ(s.trials(), 2);
    EXPECT_EQ(s.trial(1).LostContacts, 0);
    // Resuming from node 1 continues the same trial; its time includes the interruption.
    s.press(s.node(1));
    EXPECT_TRUE(s.game->isDrawing);
    EXPECT_EQ(s.trials(), 2);
    s.glide(s.node(2));
    ASSERT_EQ(s.trials(), 3);
    EXPECT_GT(s.trial(1).TransitionTimeInMilisecs, 1000);
    EXPECT_NEAR(s.trial(1).TransitionTimeInMilisecs, (s.game->transitionStarted - opened) * 1000, 1);

    // Segment 3: the finger leaves the screen half way.
    s.glide(s.screenOf(besideSegment(s, 2, 3, 0.0)));
    s.release();
    EXPECT_FALSE(s.game->isDrawing);
    EXPECT_EQ(s.trial(2).LostContacts, 1);
    EXPECT_EQ(s.trial(2).WrongNodes, 0);
    EXPECT_EQ(s.seq->nextNodeNum, 2);
    EXPECT_EQ(engine::Audio::CountPlays("incorrect"), incorrectBefore + 2);
    s.frames(5);
    EXPECT_EQ(s.trial(2).LostContacts, 1);
    s.press(s.node(2));
    s.glideThrough(3, 17);

    EXPECT_TRUE(s.game->isGameOver);
    EXPECT_TRUE(s.seq->reachedLastTarget);
    const auto record = s.game->metrics;
    ASSERT_EQ(record->Trials.size(), 17u);
    EXPECT_GE(record->GameVersion, 1);
    EXPECT_LE(record->GameVersion, 40);
    EXPECT_EQ(record->GameVersion, s.seq->GetGameVersion());
    int sum = 0;
    for (const TMTTrialStorage& t : record->Trials) {
        EXPECT_EQ(t.GameVersion, record->GameVersion);
        EXPECT_EQ(t.inputType, kind);
        EXPECT_GT(t.TransitionTimeInMilisecs, 0);
        sum += t.TransitionTimeInMilisecs;
    }
    EXPECT_EQ(record->CalculatedTotalWrongNodes(), 1);
    EXPECT_EQ(record->CalculatedLostContacts(), 1);
    // The clock ran from the first touch of A to the last node.
    EXPECT_NEAR(record->CalculatedTimeCompleteGameInMillisecs(), sum, 17);

    // The outro plays out, wipes the path, and the result lands in the free-play archive.
    s.release();
    ASSERT_TRUE(s.rt.loop().runUntil([] { return engine::SceneManager::activeSceneName() == "GamificationScene"; }, 10, kFrame));
    ASSERT_EQ(MasterStorage::Instance().GetGameDataCount<TMTStorage>(RetrievalId::Adhoc), 1);
    const auto stored = MasterStorage::Instance().GetGameData<TMTStorage>(0, 1, RetrievalId::Adhoc);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->Trials.size(), 17u);
    EXPECT_EQ(stored[0]->StoredErrorCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Pointers, TrailsGame, ::testing::Values(Pointer::Touch, Pointer::Mouse),
                         [](const auto& info) { return info.param == Pointer::Touch ? "Touch" : "Mouse"; });

// Before the start node has been touched, the other nodes are inert and the clock stands still;
// sliding onto the start node from outside (no new press) starts the clock and segment 1.
TEST(Trails, NothingCountsBeforeTheStartNodeAndAGlideOntoItStartsTheClock) {
    TrailsScene s;
    ASSERT_TRUE(s.untilPlaying());
    // Only the start node's label shows until then.
    for (size_t k = 1; k < s.seq->nodeList.size(); ++k) {
        EXPECT_EQ(s.game->hiddenLabels.at(k - 1)->color.alpha(), 0);
        EXPECT_EQ(animOf(s.seq->nodeList[k])->GetInteger(AnimatorHashes::PLACEHOLDER), 5);
    }
    for (int k : {1, 2, 5, 17}) {
        s.press(s.node(k));
        s.glide(s.node(k) + QPointF(0, 40));
        s.release();
    }
    EXPECT_FALSE(s.game->isGameStarted);
    EXPECT_EQ(s.trials(), 0);
    EXPECT_EQ(s.game->metrics->TimeStarted, DateTime());
    // Lifting while not drawing is nothing either.
    EXPECT_EQ(engine::Audio::CountPlays("incorrect"), 0);

    // Press in empty space beside A, then slide onto it.
    const QPointF outside = s.screenOf(s.nodeWorld(0) + QPointF(0, 0.9));
    s.press(outside);
    EXPECT_FALSE(s.game->isGameStarted);
    s.frames(20);
    const DateTime beforeStart = DateTime::Now();
    s.glide(s.node(0), 10);
    EXPECT_TRUE(s.game->isGameStarted);
    EXPECT_TRUE(s.game->isDrawing);
    EXPECT_EQ(s.trials(), 1);
    EXPECT_GT(s.game->metrics->TimeStarted, beforeStart);
    for (engine::Text* t : s.game->hiddenLabels) EXPECT_EQ(t->color.alpha(), 255);
    for (size_t k = 1; k < s.seq->nodeList.size(); ++k)
        EXPECT_EQ(animOf(s.seq->nodeList[k])->GetInteger(AnimatorHashes::PLACEHOLDER), 0);
    EXPECT_EQ(s.seq->nextNodeNum, 1);
}

// Passing over the node just reached, or back and forth inside the target, is never a wrong
// node; any other node, earlier ones included, is.
TEST(Trails, OnlyNodesOtherThanTheLastReachedAndTheTargetAreWrong) {
    TrailsScene s;
    ASSERT_TRUE(s.untilPlaying());
    s.press(s.node(0));
    s.glideThrough(1, 2);
    // Back over node 1 (reached before the one just reached): wrong.
    s.glide(s.node(1));
    EXPECT_EQ(s.trial(2).WrongNodes, 1);
    s.release();
    // Node 2 again, then wander inside it and out and back in: fine.
    s.press(s.node(2));
    for (QPointF d : {QPointF(20, 0), QPointF(0, 20), QPointF(-20, -20), QPointF(0, 0)}) s.glide(s.node(2) + d);
    EXPECT_TRUE(s.game->isDrawing);
    EXPECT_EQ(s.trial(2).WrongNodes, 1);
    s.glide(s.node(3));
    EXPECT_EQ(s.trials(), 4);
    EXPECT_EQ(s.trial(2).WrongNodes, 1);
    EXPECT_EQ(s.trial(3).WrongNodes, 0);
}

// 4:3, 3:2 and 1.59 take the first table, 16:10 (1.6) and 16:9 the second; the nodes sit at the
// positions of the chosen level and the whole board is in view.
TEST(Trails, TheScreensAspectChoosesTheLayoutTable) {
    const auto layouts = TrailsLayouts::Load();
    ASSERT_TRUE(layouts);
    struct Case {
        QSize screen;
        TrailsLayouts::Table table;
    };
    for (const Case& c : {Case{{1024, 768}, TrailsLayouts::Table::Standard}, Case{{1620, 1080}, TrailsLayouts::Table::Standard},
                          Case{{1590, 1000}, TrailsLayouts::Table::Standard}, Case{{1600, 1000}, TrailsLayouts::Table::Wide},
                          Case{{1920, 1080}, TrailsLayouts::Table::Wide}}) {
        TrailsScene s(Pointer::Touch, c.screen);
        EXPECT_EQ(s.seq->table, c.table) << c.screen.width();
        const TMTLevel& level = layouts->table(c.table).levels[size_t(s.seq->gameVersion)];
        for (int k = 0; k < 18; ++k) {
            EXPECT_NEAR(s.nodeWorld(k).x(), level.positions[size_t(k)].x(), 1e-5);
            EXPECT_NEAR(s.nodeWorld(k).y(), level.positions[size_t(k)].y(), 1e-5);
            const QPointF p = s.node(k);
            EXPECT_GT(p.x(), 0);
            EXPECT_LT(p.x(), c.screen.width());
        }
    }
}

// Each language's 18 single-character labels; Korean never shows the two-digit numbers of its
// longer label string.
TEST(Trails, NodesCarryTheLanguagesSingleCharacterLabels) {
    struct Case {
        const char* language;
        QString labels;
    };
    const Case cases[] = {
        {"Korean", QStringLiteral("가1나2다3라4마5바6사7아8자9")},
        {"Chinese", QStringLiteral("壹1贰2叁3肆4伍5陆6柒7捌8玖9")},
        {"Japanese", QStringLiteral("あ1い2う3え4お5か6き7く8け9")},
        {"Arabic", QStringLiteral("أ١ب٢ت٣ث٤ج٥ح٦خ٧د٨ذ٩")},
        {"German", QStringLiteral("A1B2C3D4E5F6G7H8I9")},
    };
    for (const Case& c : cases) {
        TrailsScene s(Pointer::Touch, {1920, 1080}, c.language);
        ASSERT_EQ(s.seq->nodeList.size(), 18u) << c.language;
        EXPECT_EQ(s.seq->labels, c.labels) << c.language;
        EXPECT_EQ(s.seq->GetFirstLetter(), c.labels.left(1));
        for (int k = 0; k < 18; ++k) {
            engine::GameObject* n = s.seq->nodeList[size_t(k)];
            EXPECT_EQ(n->name(), c.labels.mid(k, 1)) << c.language << k;
            EXPECT_EQ(s.seq->nodes.at(c.labels.mid(k, 1)), n);
            EXPECT_EQ(n->GetComponentInChildren<engine::Text>(true)->text(), c.labels.mid(k, 1));
        }
    }
}

// A game in progress as the participant sees it, in English, Arabic and Korean (kept for a look
// with VESKA_TEST_PICTURES).
TEST(Trails, AGameInProgressRenders) {
    for (const char* language : {"English", "Arabic", "Korean"}) {
        TrailsScene s(Pointer::Touch, {1920, 1080}, language);
        ASSERT_TRUE(s.untilPlaying());
        testing_support::KeepPicture(s.rt.render(QSize(1920, 1080)), QString("trails_before_%1").arg(language));
        s.press(s.node(0));
        s.glideThrough(1, 6);
        s.glide(s.screenOf(besideSegment(s, 6, 7, 0.0)));
        const QImage img = s.rt.render(QSize(1920, 1080));
        testing_support::KeepPicture(img, QString("trails_%1").arg(language));
        // The drawn path shows between nodes, the tracker sits on the finger.
        const QPointF mid = s.screenOf(besideSegment(s, 2, 3, 0.0));
        EXPECT_TRUE(SameRgb(img.pixelColor(int(mid.x()), 1079 - int(mid.y())), Palette::trails)) << language;
        EXPECT_TRUE(s.game->tracker->activeInHierarchy());
        // Back over 6 onto 5: a wrong node; 6 is the node to resume from.
        s.glide(s.node(6));
        s.glide(s.node(5));
        ASSERT_FALSE(s.game->isDrawing);
        s.frames(3);
        testing_support::KeepPicture(s.rt.render(QSize(1920, 1080)), QString("trails_wrong_%1").arg(language));
    }
}

// A palm resting on the screen (the first touch the screen reports) neither blocks the start nor
// steers the path: the path follows the finger that touched the start node.
TEST(Trails, ThePathFollowsTheFingerOnTheStartNodeNotARestingOne) {
    TrailsScene s;
    ASSERT_TRUE(s.untilPlaying());
    const QPointF palm(6, 6);
    engine::Input::QueueTouch(0, engine::TouchPhase::Began, palm);
    s.frame();
    s.press(s.node(0));
    EXPECT_TRUE(s.game->isGameStarted);
    EXPECT_TRUE(s.game->isDrawing);
    // The palm shifts while the finger draws on through 1, B and 2.
    for (int k = 1; k <= 3; ++k) {
        engine::Input::QueueTouch(0, engine::TouchPhase::Moved, palm + QPointF(k, k));
        s.glide(s.node(k));
    }
    EXPECT_EQ(s.seq->nextNodeNum, 4);
    EXPECT_EQ(s.trials(), 4);  // three segments done, the fourth open
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.game->metrics->Trials[size_t(i)].WrongNodes, 0);
        EXPECT_EQ(s.game->metrics->Trials[size_t(i)].LostContacts, 0);
    }
    // Lifting the drawing finger is a lost contact even though the palm stays down.
    s.release();
    EXPECT_FALSE(s.game->isDrawing);
    EXPECT_EQ(s.game->metrics->Trials.back().LostContacts, 1);
}

// A segment is timed by the events themselves: from the touch that reached one node to the move
// that reached the next, between frames; a freeze on the way stays in the time.
TEST(Trails, SegmentsAreTimedByTheirEventsAndKeepAFreeze) {
    TrailsScene s;
    ASSERT_TRUE(s.untilPlaying());
    const double t0 = engine::Time::realtimeSinceStartup + 0.0043;
    engine::Input::QueueTouch(1, engine::TouchPhase::Began, s.node(0), t0);
    s.frame();
    ASSERT_TRUE(s.game->isDrawing);
    s.frames(10);
    const double t1 = engine::Time::realtimeSinceStartup + 0.0121;
    engine::Input::QueueTouch(1, engine::TouchPhase::Moved, s.node(1), t1);
    s.frame();
    ASSERT_EQ(s.trials(), 2);
    EXPECT_EQ(s.trial(0).TransitionTimeInMilisecs, std::lround((t1 - t0) * 1000));

    const int spikes = s.game->fpsdata.RatingCritical();
    s.rt.loop().tick(1.0);  // the device freezes
    EXPECT_EQ(s.game->fpsdata.RatingCritical(), spikes + 1);
    const double t2 = engine::Time::realtimeSinceStartup + 0.002;
    engine::Input::QueueTouch(1, engine::TouchPhase::Moved, s.node(2), t2);
    s.frame();
    ASSERT_EQ(s.trials(), 3);
    EXPECT_EQ(s.trial(1).TransitionTimeInMilisecs, std::lround((t2 - t1) * 1000));
    EXPECT_GT(s.trial(1).TransitionTimeInMilisecs, 1000);
    s.release();
}
