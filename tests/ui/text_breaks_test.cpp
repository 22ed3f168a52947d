// Where wrapped text breaks its lines: only where the language's line-breaking rules allow, a word
// is never cut while a smaller size keeps it whole, and a short CJK phrase in brackets stays on
// one line when it fits.
#include <QTextBoundaryFinder>

#include "ui_fixture.h"

using namespace engine;
using uitest::UiTest;

namespace {

class TextBreaks : public UiTest {
protected:
    Text* answer(const QString& s, float width, float minSize = 24) {
        GameObject* g = canvasObj->CreateChild("Answer");
        g->setRect({0.5f, 0.5f}, {0, 0}, {width, 230});
        auto* t = g->AddComponent<Text>();
        t->setFontSize(40);
        t->setBold(true);
        t->setWrap(true);
        t->setBestFit(true, minSize);
        t->setText(s);
        return t;
    }
    // Every break between two lines is one the line-breaking rules allow.
    static bool breaksAllowed(const Text* t) {
        const QStringList lines = t->lines();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, t->text());
        qsizetype at = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            at += lines[i].size();
            finder.setPosition(at);
            if (!lines[i].endsWith('\n') && !finder.isAtBoundary()) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(TextBreaks, NeverInsideAWordNorInsideAShortCjkPhrase) {
    const struct {
        const char* text;
        const char* family;
        const char* whole;  // must stay on one line
    } cases[] = {
        {"Sehr oft\n(mehrmals täglich)", "Noto Sans", "(mehrmals"},
        {"Oft\n(etwa einmal täglich)", "Noto Sans", "einmal"},
        {"よく\n（1 日 1 回程度）", "Noto Sans CJK JP", "（1 日 1 回程度）"},
        {"とてもよく\n（1 日に何度も）", "Noto Sans CJK JP", "（1 日に何度も）"},
        {"非常频繁\n（每天多次）", "Noto Sans CJK SC", "（每天多次）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Text* t = answer(QString::fromUtf8(c.text), 300);
        t->setFamily(c.family);
        ASSERT_GE(t->lines().size(), 2);
        EXPECT_TRUE(breaksAllowed(t)) << t->lines().join('|').toStdString();
        bool oneLine = false;
        for (QString l : t->lines()) oneLine = oneLine || l.replace(QChar(0x00A0), ' ').contains(QString::fromUtf8(c.whole));
        EXPECT_TRUE(oneLine) << t->lines().join('|').toStdString();
        EXPECT_TRUE(t->fitsBox());
        Destroy(t->gameObject());
    }
}

TEST_F(TextBreaks, AWordWiderThanTheBoxIsCutOnlyAsTheLastResort) {
    // Even at the smallest size the word does not fit: then, and only then, it is cut.
    Text* t = answer("Donaudampfschifffahrtsgesellschaft", 120, 30);
    EXPECT_EQ(t->breaks(), Text::Breaks::Anywhere);
    EXPECT_TRUE(t->fitsBox());
    // With room to shrink, it shrinks instead.
    Text* u = answer("Donaudampfschifffahrtsgesellschaft", 300, 10);
    EXPECT_NE(u->breaks(), Text::Breaks::Anywhere);
    EXPECT_EQ(u->lines().size(), 1);
}
