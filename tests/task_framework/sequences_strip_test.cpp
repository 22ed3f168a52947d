// The recycling strip, on plain pieces: a piece's world x is the strip object's x plus (or, for a
// mirrored object, minus) its local x.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "task_framework/sequences/dss_sequence.h"
#include "task_framework/sequences/sequence_strip.h"
#include "task_framework/sequences/strip_piece_look.h"

namespace {

struct Piece {
    float x = 0, y = 0;
    QString label;
    int setups = 0;
    bool discarded = false;
};

class Strip : public veska::SequenceStrip<Piece> {
public:
    using SequenceStrip::SetupStrip;
    float objectX = 0;       // world x of the strip's object
    float mirror = 1;        // -1: the object is mirrored
    int failAtPiece = -1;    // the template fails on this piece
    std::vector<std::unique_ptr<Piece>> made;

protected:
    Piece* MakePiece() override {
        if (int(made.size()) == failAtPiece) return nullptr;
        made.push_back(std::make_unique<Piece>());
        return made.back().get();
    }
    void DiscardPiece(Piece* p) override { p->discarded = true; }
    float PieceWorldX(const Piece* p) const override { return objectX + mirror * p->x; }
    void PlacePiece(Piece* p, float x, float y) override {
        p->x = x;
        p->y = y;
    }
    void SetupNode(Piece* p, const QString& id) override {
        p->label = id;
        ++p->setups;
    }
};

// The window holds exactly FirstIndex..LastIndex, each piece at its slot with its stimulus.
void expectWindow(Strip& s, veska::DSSSequence& seq, int head) {
    engine::LogCapture quiet;
    ASSERT_EQ(s.FirstIndex(), head);
    ASSERT_EQ(s.LastIndex() - s.FirstIndex() + 1, s.NodeCount());
    for (int i = s.FirstIndex(); i <= s.LastIndex(); ++i) {
        Piece* p = s.GetIndex(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_FLOAT_EQ(p->x, s.XSpacing() * float(i)) << i;
        EXPECT_EQ(p->y, s.YPos()) << i;
        EXPECT_EQ(p->label, seq.GetIndex(i)) << i;
    }
    EXPECT_EQ(s.First(), s.GetIndex(s.FirstIndex()));
    EXPECT_EQ(s.Last(), s.GetIndex(s.LastIndex()));
    EXPECT_EQ(quiet.lines().size(), 0);
}

}  // namespace

TEST(SequenceStrip, SetupLaysOutTwentyPiecesWithTheirStimuli) {
    veska::DSSSequence seq(1);
    Strip s;
    ASSERT_TRUE(s.SetupStrip(&seq, 20, 2.22f, -2.72f));
    EXPECT_EQ(s.NodeCount(), 20);
    EXPECT_EQ(s.XLeft(), -22.2f);
    EXPECT_EQ(s.XRight(), 22.2f);
    EXPECT_EQ(s.LastIndex(), 19);
    expectWindow(s, seq, 0);
}

TEST(SequenceStrip, OneCheckRecyclesEveryHeadPieceThatHasCrossedTheLeftLimit) {
    struct Case {
        float objectX;
        int recycled;
    };
    const Case cases[] = {
        {-22.19f, 0},
        {-22.2f, 1},  // exactly on the limit counts as crossed
        {-22.2f - 2 * 2.22f - 0.01f, 3},  // three pieces crossed in one frame
        {-200.0f, 81},  // farther than the whole strip: pieces go round again (2.22 * 80 <= 177.8)
    };
    for (const Case& c : cases) {
        veska::DSSSequence seq(17);
        Strip s;
        ASSERT_TRUE(s.SetupStrip(&seq, 20, 2.22f, 0));
        s.objectX = c.objectX;
        s.CheckBounds();
        EXPECT_EQ(s.FirstIndex(), c.recycled) << c.objectX;
        EXPECT_GT(s.objectX + s.First()->x, s.XLeft());
        EXPECT_EQ(s.made.size(), 20u);  // recycled, never created
        expectWindow(s, seq, c.recycled);
        s.CheckBounds();  // nothing more to do
        EXPECT_EQ(s.FirstIndex(), c.recycled);
    }
}

TEST(SequenceStrip, RecycledPiecesTakeDigitsTwentyTwentyOneAndSoOn) {
    veska::DSSSequence seq(1);
    Strip s;
    ASSERT_TRUE(s.SetupStrip(&seq, 20, 2.22f, 0));
    Piece* first = s.First();
    // The task slides the strip one spacing per solved digit.
    for (int solved = 1; solved <= 15; ++solved) {
        s.objectX = -10.0f - 2.22f * float(solved);
        s.CheckBounds();
    }
    // 10 + 2.22 * 15 = 43.3: pieces 0..9 have passed -22.2.
    EXPECT_EQ(s.FirstIndex(), 10);
    EXPECT_EQ(s.LastIndex(), 29);
    EXPECT_EQ(s.GetIndex(20), first);
    EXPECT_EQ(first->label, seq.GetIndex(20));
    EXPECT_EQ(first->setups, 2);
    EXPECT_FLOAT_EQ(first->x, 2.22f * 20);
    expectWindow(s, seq, 10);
}

TEST(SequenceStrip, AskingOutsideTheLiveWindowLogsAndGivesNothing) {
    veska::DSSSequence seq(1);
    Strip s;
    ASSERT_TRUE(s.SetupStrip(&seq, 20, 2.22f, 0));
    s.objectX = -22.2f - 2.22f * 2;
    s.CheckBounds();
    ASSERT_EQ(s.FirstIndex(), 3);
    engine::LogCapture log;
    EXPECT_EQ(s.GetIndex(2), nullptr);
    EXPECT_EQ(s.GetIndex(23), nullptr);
    EXPECT_NE(s.GetIndex(22), nullptr);
    EXPECT_EQ(log.lines(), QStringList({"trying to access index out of bounds: 2, index head: 3, index tail: 22",
                                        "trying to access index out of bounds: 23, index head: 3, index tail: 22"}));
}

TEST(SequenceStrip, BadSetupsCreateNothing) {
    veska::DSSSequence seq(1);
    struct Case {
        const char* what;
        bool withSequence;
        int count;
        float spacing;
        int failAt;
    };
    const Case cases[] = {
        {"no sequence", false, 20, 2.22f, -1},
        {"no pieces", true, 0, 2.22f, -1},
        {"zero spacing", true, 20, 0.0f, -1},
        {"negative spacing", true, 20, -2.22f, -1},
        {"template fails half way", true, 20, 2.22f, 5},
    };
    for (const Case& c : cases) {
        Strip s;
        s.failAtPiece = c.failAt;
        engine::LogCapture log;
        EXPECT_FALSE(s.SetupStrip(c.withSequence ? &seq : nullptr, c.count, c.spacing, 0)) << c.what;
        EXPECT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_EQ(s.NodeCount(), 0) << c.what;
        EXPECT_EQ(s.First(), nullptr) << c.what;
        for (const auto& p : s.made) EXPECT_TRUE(p->discarded) << c.what;
        s.objectX = -100;
        s.CheckBounds();  // a strip without pieces has nothing to recycle
        EXPECT_EQ(s.FirstIndex(), 0) << c.what;
    }
    Strip twice;
    ASSERT_TRUE(twice.SetupStrip(&seq, 3, 1.0f, 0));
    engine::LogCapture log;
    EXPECT_FALSE(twice.SetupStrip(&seq, 3, 1.0f, 0));
    EXPECT_TRUE(log.contains("sequence pool is already set up"));
    EXPECT_EQ(twice.made.size(), 3u);
}

TEST(SequenceStrip, AMirroredStripStopsInsteadOfRecyclingForever) {
    veska::DSSSequence seq(1);
    Strip s;
    ASSERT_TRUE(s.SetupStrip(&seq, 20, 2.22f, 0));
    s.mirror = -1;
    s.objectX = -100;
    engine::LogCapture log;
    s.CheckBounds();
    EXPECT_EQ(s.FirstIndex(), 1);
    EXPECT_TRUE(log.anyContains("did not move right"));
    expectWindow(s, seq, 1);
}

TEST(StripPieceLook, DigitsShowTextAndAnswerSlotsStartEmpty) {
    const veska::StripPieceLook digit = veska::DigitPieceLook("4");
    EXPECT_EQ(digit.game, 3);
    EXPECT_EQ(digit.text, true);
    EXPECT_EQ(digit.label, "4");
    EXPECT_FALSE(digit.placeholder.has_value());
    EXPECT_FALSE(digit.colliderEnabled);
    EXPECT_TRUE(digit.wanderer);

    const veska::StripPieceLook slot = veska::AnswerSlotLook("4");
    EXPECT_EQ(slot.game, 3);
    EXPECT_EQ(slot.placeholder, 1);
    EXPECT_EQ(slot.symbol, 0);
    EXPECT_EQ(slot.symbolVisible, false);
    EXPECT_EQ(slot.overlayVisible, true);
    EXPECT_FALSE(slot.text.has_value());
    EXPECT_FALSE(slot.colliderEnabled);
    EXPECT_TRUE(slot.wanderer);
}
