// Every language's texts have their glyphs in the face chosen for that language, and render
// without a single missing-glyph box.
//
// Set VESKA_STRINGS_CHECK_DIR to a folder to also get one PNG per language with the tutorial
// texts, for a look by eye.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <memory>

#include "app/localisation/language_fonts.h"
#include "app/localisation/strings.h"
#include "shipped_table.h"

using veska::Strings;
using S = veska::Strings::S;

namespace {

bool Invisible(char32_t c) {
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format || c == QChar::LineSeparator;
}

bool ArabicScript(char32_t c) { return QChar::script(c) == QChar::Script_Arabic; }

QRawFont Face(const QString& family) {
    QFont f(family);
    f.setPixelSize(40);
    return QRawFont::fromFont(f);
}

class LanguageFonts : public WithShippedTable {
protected:
    // Everything a screen can show in `language`: every key's text and the language's own name.
    QStringList Texts(const QString& language) const {
        strings_->SetLanguage(language);
        QStringList out{veska::NativeLanguageName(language)};
        for (int i = 0; i < Strings::kKeyCount; ++i) out << strings_->GetString(static_cast<S>(i));
        return out;
    }
};

TEST_F(LanguageFonts, EachLanguageGetsItsOwnInstalledFace) {
    const QHash<QString, QString> primary = {{"Arabic", "Noto Sans Arabic"},
                                             {"Japanese", "Noto Sans CJK JP"},
                                             {"Korean", "Noto Sans CJK KR"},
                                             {"Chinese", "Noto Sans CJK SC"}};
    for (const QString& language : Strings::Languages()) {
        const QStringList families = veska::FontFamiliesFor(language);
        ASSERT_FALSE(families.isEmpty());
        EXPECT_EQ(families.front(), primary.value(language, "Noto Sans")) << language.toStdString();
        EXPECT_EQ(families.back(), "Noto Sans");
        for (const QString& family : families)
            EXPECT_EQ(Face(family).familyName(), family) << family.toStdString() << " is not installed";
        EXPECT_EQ(veska::FontFor(language, 30).families(), families);
        EXPECT_EQ(veska::TextDirectionFor(language), language == "Arabic" ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_NE(veska::NativeLanguageName(language), QString()) << language.toStdString();
    }
    EXPECT_EQ(veska::FontFamiliesFor("Klingon"), QStringList{"Noto Sans"});
}

// The language's own face holds every character of its texts; Arabic texts take only the Latin
// of the task names and keys from Noto Sans.
TEST_F(LanguageFonts, EveryCharacterIsInTheChosenFace) {
    const QRawFont sans = Face("Noto Sans");
    for (const QString& language : Strings::Languages()) {
        const QRawFont own = Face(veska::FontFamiliesFor(language).front());
        QString missing;
        for (const QString& text : Texts(language)) {
            for (char32_t c : text.toUcs4()) {
                if (Invisible(c) || own.supportsCharacter(c)) continue;
                if (language == "Arabic" && !ArabicScript(c) && sans.supportsCharacter(c)) continue;
                if (!missing.contains(QString::fromUcs4(&c, 1))) missing += QString::fromUcs4(&c, 1);
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << language.toStdString() << " lacks: " << missing.toStdString();
    }
}

// Laid out as the screens lay them out, no text of any language produces the missing-glyph box,
// whichever face the renderer ends up using for a character.
TEST_F(LanguageFonts, RenderedTextsShowNoMissingGlyphBoxes) {
    const QString dir = qEnvironmentVariable("VESKA_STRINGS_CHECK_DIR");
    if (!dir.isEmpty()) QDir().mkpath(dir);
    const QList<S> sample = {S::CRT1, S::CRT2Touch, S::CRT3ATouch, S::CRT3BTouch, S::TBT1, S::TBT2, S::TBT3,
                             S::TBT4A, S::TBT4B, S::TBT5A, S::TBT5B, S::DSS1, S::DSS2Touch, S::DSS3A,
                             S::TMT1Touch, S::TMT2Touch, S::TMT3, S::TMT4, S::TMT5Touch, S::Sometimes,
                             S::QuestionZero, S::QuestionFour, S::NIMBOLastResultsSubmittedAt};
    const int width = 1400;
    for (const QString& language : Strings::Languages()) {
        SCOPED_TRACE(language.toStdString());
        const QFont font = veska::FontFor(language, 34);
        const Qt::LayoutDirection dir_ = veska::TextDirectionFor(language);
        QImage image(width + 80, 2600, QImage::Format_RGB32);
        image.fill(QColor(0x10, 0x1c, 0x3a));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        double y = 30;
        const QStringList texts = Texts(language);
        for (int i = 0; i < texts.size(); ++i) {
            QString t = texts[i];
            t.replace('\n', QChar::LineSeparator);
            QTextLayout layout(t, font);
            QTextOption opt;
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            opt.setTextDirection(dir_);
            opt.setAlignment(dir_ == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
            layout.setTextOption(opt);
            layout.beginLayout();
            double h = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                line.setPosition({0, h});
                h += line.height();
            }
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns())
                for (quint32 g : run.glyphIndexes())
                    EXPECT_NE(g, 0u) << "missing glyph in " << t.toStdString() << " (" << run.rawFont().familyName().toStdString() << ")";
            // The sheet for the eye: the tutorial texts and a few tricky ones (i = 0 is the name).
            const bool onSheet = i == 0 || sample.contains(static_cast<S>(i - 1));
            if (onSheet && y + h < image.height()) {
                layout.draw(&painter, {40, y});
                y += h + 18;
            }
        }
        painter.end();
        // Something was drawn: the sheet is not just background.
        const QRgb background = image.pixel(0, 0);
        qsizetype inked = 0;
        for (int row = 0; row < int(y); ++row) {
            const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int x = 0; x < image.width(); ++x) inked += px[x] != background;
        }
        EXPECT_GT(inked, 10000) << "nothing painted?";
        if (!dir.isEmpty()) image.copy(0, 0, image.width(), int(y) + 20).save(dir + "/" + language + ".png");
    }
}

}  // namespace
