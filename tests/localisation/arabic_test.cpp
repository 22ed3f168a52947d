// Arabic on its way to the screen: the shaping step, and what our renderer makes of logical and
// of pre-shaped text (joined letters, right-to-left order, wrapping, nothing shaped twice).
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

#include "app/localisation/arabic_fixer.h"
#include "app/localisation/language_fonts.h"
#include "app/localisation/strings.h"

using veska::ArabicFixer;

namespace {

// The pre-shaped middle answer of the questionnaire, exactly as the questionnaire carries it.
const QString kPreShapedSometimes = QString::fromUtf8("ثﺪﺤﻳ ﺎﻣ ﺎﻧﺎﻴﺣأ");
const QString kPreShapedTimes = QString::fromUtf8("(تاﺮﻣ 5-3)");

QString Ucs(std::initializer_list<char32_t> cps) {
    QString s;
    for (char32_t c : cps) s.append(QString::fromUcs4(&c, 1));
    return s;
}

// Base letters and their isolated presentation forms are the same shape to a renderer that does
// not shape; compare shaped strings with that difference taken out.
QString IsolatedAsBase(const QString& s) {
    QString out;
    for (char32_t c : s.toUcs4()) {
        if (QChar::decompositionTag(c) == QChar::Isolated && QChar::decomposition(c).size() == 1)
            out += QChar::decomposition(c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    std::vector<QTextLine> lines;
};

// Lays `text` out as our Text component does: line breaks as line separators, wrapped to `width`.
Laid Layout(const QString& text, const QFont& font, double width, Qt::LayoutDirection dir) {
    Laid l;
    QString t = text;
    t.replace('\n', QChar::LineSeparator);
    l.layout = std::make_unique<QTextLayout>(t, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setTextDirection(dir);
    l.layout->setTextOption(opt);
    l.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = l.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
        l.lines.push_back(line);
    }
    l.layout->endLayout();
    return l;
}

// What the screen shows of a one-line layout, left to right: the outline of every glyph drawn
// from the Arabic face (a font may hold the same shape under two glyph ids), spaces and glyphs
// taken from a fallback face (punctuation the Arabic face lacks) left out.
std::vector<QPainterPath> ShapesLeftToRight(const QTextLayout& layout, const QRawFont& face) {
    std::vector<std::pair<double, QPainterPath>> placed;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().familyName() != face.familyName()) continue;
        const auto ids = run.glyphIndexes();
        const auto pos = run.positions();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QPainterPath path = face.pathForGlyph(ids[i]);
            if (!path.isEmpty()) placed.emplace_back(pos[i].x(), path);
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<QPainterPath> out;
    for (auto& [x, path] : placed) out.push_back(path);
    return out;
}

// The outlines the face holds for each character of `text`, in string order, as a renderer that
// draws characters one by one from left to right would show them.
std::vector<QPainterPath> ShapesAsWritten(const QString& text, const QRawFont& face) {
    std::vector<QPainterPath> out;
    for (char32_t c : text.toUcs4()) {
        if (!face.supportsCharacter(c)) continue;
        const auto ids = face.glyphIndexesForString(QString::fromUcs4(&c, 1));
        QPainterPath path = face.pathForGlyph(ids.value(0));
        if (!path.isEmpty()) out.push_back(path);
    }
    return out;
}

class ArabicDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = veska::FontFor("Arabic", 48);
        raw_ = QRawFont::fromFont(font_, QFontDatabase::Arabic);
        ASSERT_TRUE(raw_.isValid());
        ASSERT_EQ(raw_.familyName(), "Noto Sans Arabic");
    }
    QFont font_;
    QRawFont raw_;
};

TEST(ArabicFixer, ShapesLogicalTextIntoTheFormsAndOrderOfThePreShapedLiteral) {
    // The questionnaire's literal is this phrase shaped for a renderer without shaping.
    const QString logical = QString::fromUtf8("أحيانا ما يحدث");
    EXPECT_EQ(IsolatedAsBase(ArabicFixer::Fix(logical)), kPreShapedSometimes);

    // beh-yeh-teh: initial, medial, final, shown right to left.
    EXPECT_EQ(ArabicFixer::Fix(QString::fromUtf8("بيت")), Ucs({0xFE96, 0xFEF4, 0xFE91}));
    // lam-alef becomes one ligature and leaves no filler behind.
    const QString fixedLa = ArabicFixer::Fix(QString::fromUtf8("لا"));
    EXPECT_EQ(fixedLa.size(), 1);
    EXPECT_EQ(fixedLa.at(0).unicode(), 0xFEFB);
    // Each line on its own; lines without Arabic stay as they are.
    const QString twoLines = ArabicFixer::Fix(QString::fromUtf8("بيت\nSpotter"));
    EXPECT_EQ(twoLines, Ucs({0xFE96, 0xFEF4, 0xFE91}) + "\nSpotter");
    EXPECT_EQ(ArabicFixer::Fix("Code Breaker (2)"), "Code Breaker (2)");
}

TEST(ArabicFixer, NothingIsShapedTwice) {
    const QString once = ArabicFixer::Fix(QString::fromUtf8("ابدأ الاختبار"));
    EXPECT_TRUE(ArabicFixer::IsPreShaped(once));
    EXPECT_EQ(ArabicFixer::Fix(once), once);
    EXPECT_EQ(ArabicFixer::Fix(kPreShapedSometimes), kPreShapedSometimes);

    // Logical text is what our renderer wants: the display step leaves it alone.
    const QString logical = QString::fromUtf8("ابدأ الاختبار");
    EXPECT_EQ(ArabicFixer::ForDisplay(logical), logical);
    const QString held = ArabicFixer::ForDisplay(kPreShapedSometimes + "\n" + kPreShapedTimes);
    EXPECT_NE(held, kPreShapedSometimes + "\n" + kPreShapedTimes);
    EXPECT_EQ(ArabicFixer::ForDisplay(held), held);
    EXPECT_EQ(held.count('\n'), 1);
    for (const QString& line : held.split('\n')) {
        EXPECT_EQ(line.front().unicode(), 0x202D) << "held left to right";
        EXPECT_EQ(line.back().unicode(), 0x202C);
    }
}

TEST(ArabicFixer, TheTableHandsOutLogicalArabicInArabicAndHoldsPreShapedEntries) {
    veska::Strings s;
    s.keys = {"Arabic_BeginTest", "Arabic_Sometimes", "English_OK"};
    s.values = {QString::fromUtf8("ابدأ الاختبار"), kPreShapedSometimes + "\\n" + kPreShapedTimes, "OK"};
    s.Awake();
    s.SetLanguage("Arabic");
    EXPECT_EQ(s.GetString(veska::Strings::S::BeginTest), QString::fromUtf8("ابدأ الاختبار"));
    EXPECT_EQ(s.GetString(veska::Strings::S::OK), "OK");  // English fallback, untouched
    EXPECT_EQ(s.GetString(veska::Strings::S::Sometimes),
              ArabicFixer::ForDisplay(kPreShapedSometimes + "\n" + kPreShapedTimes));
}

// Logical Arabic comes out joined and right to left: the renderer's glyphs, read left to right on
// the screen, are exactly the presentation forms FriBidi puts in visual order.
TEST_F(ArabicDisplay, LogicalTextIsJoinedAndRightToLeft) {
    for (const char* phrase : {"بيت", "ابدأ الاختبار", "أحيانا ما يحدث", "الإجابات الصحيحة"}) {
        const QString logical = QString::fromUtf8(phrase);
        SCOPED_TRACE(phrase);
        Laid l = Layout(logical, font_, 4000, Qt::RightToLeft);
        ASSERT_EQ(l.lines.size(), 1u);
        const auto shown = ShapesLeftToRight(*l.layout, raw_);
        EXPECT_EQ(shown, ShapesAsWritten(ArabicFixer::Fix(logical), raw_));
        // ...which is not the letters standing apart, right to left.
        QString apart = logical;
        std::reverse(apart.begin(), apart.end());
        EXPECT_NE(shown, ShapesAsWritten(apart, raw_));
        // The first letter sits at the right end of the line.
        EXPECT_GT(l.lines[0].cursorToX(0), l.lines[0].cursorToX(logical.size()));
    }
}

// Pre-shaped text shows exactly as written: same glyphs in the same order, not reversed and not
// joined again.
TEST_F(ArabicDisplay, PreShapedTextShowsExactlyAsWritten) {
    for (const QString& written : {kPreShapedSometimes, kPreShapedTimes}) {
        SCOPED_TRACE(written.toStdString());
        Laid l = Layout(veska::ArabicFixer::ForDisplay(written), font_, 4000, Qt::RightToLeft);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_EQ(ShapesLeftToRight(*l.layout, raw_), ShapesAsWritten(written, raw_));
        // Without the display step the renderer would have reversed it.
        Laid raw = Layout(written, font_, 4000, Qt::RightToLeft);
        EXPECT_NE(ShapesLeftToRight(*raw.layout, raw_), ShapesAsWritten(written, raw_));
    }
}

// A long Arabic paragraph wraps at word boundaries and its first line starts with its first words
// at the right-hand edge.
TEST_F(ArabicDisplay, LongTextWrapsInReadingOrder) {
    veska::Strings s;
    s.Awake();
    s.SetLanguage("Arabic");
    const QString text = s.GetString(veska::Strings::S::QuestionnaireIntroBlurb);

    const double width = 700;
    Laid l = Layout(text, font_, width, Qt::RightToLeft);
    ASSERT_GE(l.lines.size(), 3u);
    int next = 0;
    for (const QTextLine& line : l.lines) {
        EXPECT_EQ(line.textStart(), next) << "lines follow the logical order";
        EXPECT_LE(line.naturalTextWidth(), width + 0.5);
        const int end = line.textStart() + line.textLength();
        if (end < text.size()) {
            EXPECT_TRUE(text.at(end - 1).isSpace()) << "broken inside a word";
        }
        next = end;
    }
    EXPECT_EQ(next, text.size());
    const QTextLine& first = l.lines.front();
    EXPECT_NEAR(first.cursorToX(0), first.naturalTextRect().right(), 1.0)
        << "the first word starts at the right end of the line";
}

}  // namespace
