// The authored table as it ships: complete in every language, and consistent with the English
// source where a screen or a caller depends on its shape.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <memory>

#include "app/localisation/arabic_fixer.h"
#include "app/localisation/strings.h"
#include "engine/core/log.h"
#include "shipped_table.h"

using veska::Strings;
using S = veska::Strings::S;

namespace {

QString Raw(const Strings& s, const QString& language, S key) {
    return s.dictionary.value(Strings::TableKey(language, key));
}

class ShippedTable : public WithShippedTable {
protected:
    void SetUp() override {
        engine::LogCapture log;
        WithShippedTable::SetUp();
        loadLog_ = log.lines();
    }
    QStringList loadLog_;
};

TEST_F(ShippedTable, LoadsWithoutAuthoringErrors) {
    EXPECT_TRUE(loadLog_.isEmpty()) << loadLog_.join("\n").toStdString();
    const auto table = Strings::LoadTable();
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(table->problems.isEmpty()) << table->problems.join("\n").toStdString();
    EXPECT_EQ(strings_->dictionary.size(), Strings::kKeyCount * Strings::Languages().size());
}

// Every key resolves in every language from that language's own entry: no "???", no fallback,
// nothing blank and nothing left as a placeholder.
TEST_F(ShippedTable, EveryKeyHasItsOwnTextInEveryLanguage) {
    static const QRegularExpression placeholder(
        R"(\?\?\?|\bTODO\b|\bTBD\b|\bFIXME\b|XXX|[Ll]orem ipsum|\{\d\}|%\d|\[\[|\]\])");
    for (const QString& language : Strings::Languages()) {
        strings_->SetLanguage(language);
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            SCOPED_TRACE((language + "_" + Strings::Name(key)).toStdString());
            engine::LogCapture log;
            const QString text = strings_->GetString(key);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
            EXPECT_FALSE(text.trimmed().isEmpty());
            EXPECT_FALSE(placeholder.match(text).hasMatch()) << text.toStdString();
            EXPECT_FALSE(text.contains("\\n")) << "unexpanded line break";
        }
    }
}

// A translation identical to English is a forgotten cell, except for the names that stay in
// English everywhere and a few words that are the same in many languages.
TEST_F(ShippedTable, TranslationsAreNotCopiesOfTheEnglish) {
    const QSet<S> sameEverywhere = {S::Spotter, S::SymbolCheck, S::SymbolCheck_MultiLine, S::Trails,
                                    S::CodeBreaker, S::CodeBreaker_MultiLine};
    const QSet<QString> sharedWords = {"OK", "Start", "Index", "Tutorial", "Token", "Audio", "Data",
                                       "Questionnaire", "Page"};
    for (const QString& language : Strings::Languages()) {
        if (language == "English") continue;
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            const QString en = Raw(*strings_, "English", key);
            const QString text = Raw(*strings_, language, key);
            if (sameEverywhere.contains(key)) {
                EXPECT_EQ(text, en) << (language + "_" + Strings::Name(key)).toStdString()
                                    << ": task names stay as in English";
            } else if (text == en) {
                EXPECT_TRUE(sharedWords.contains(en))
                    << (language + "_" + Strings::Name(key)).toStdString() << " is the English text \""
                    << en.toStdString() << "\"";
            }
        }
    }
}

TEST_F(ShippedTable, ShapeThatScreensAndCallersRelyOn) {
    static const QRegularExpression edges(R"(^(\s*).*?(\s*)$)",
                                          QRegularExpression::DotMatchesEverythingOption);
    for (const QString& language : Strings::Languages()) {
        strings_->SetLanguage(language);
        auto text = [&](S key) { return strings_->GetString(key); };
        SCOPED_TRACE(language.toStdString());

        // Line breaks the layouts count on.
        EXPECT_TRUE(text(S::SymbolCheck_MultiLine).contains('\n'));
        EXPECT_TRUE(text(S::CodeBreaker_MultiLine).contains('\n'));
        // The list of missing details follows on its own line; the patient code follows the
        // subject directly.
        EXPECT_TRUE(text(S::MissingUserInformation).endsWith('\n'));
        const QString subject = text(S::EmailSubject);
        EXPECT_TRUE(subject.endsWith(' ') || subject.endsWith(QChar(0xFF1A))) << subject.toStdString();
        // Everything else has no stray space at either end.
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            if (key == S::EmailSubject || key == S::MissingUserInformation) continue;
            const QString t = text(key);
            EXPECT_EQ(t, t.trimmed()) << Strings::Name(key).toStdString();
        }
        // The product's name is never translated away.
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            if (Raw(*strings_, "English", key).contains("VESKA-it")) {
                EXPECT_TRUE(text(key).contains("VESKA-it")) << Strings::Name(key).toStdString();
            }
        }
    }
}

// Numbers in the English text (rounds, minutes, seconds, the answer scale, the Code Breaker
// digits and keys) appear in every translation too.
TEST_F(ShippedTable, NumbersSurviveTranslation) {
    static const QRegularExpression number(R"(\d+)");
    auto numbers = [](QString t) {
        for (QChar& c : t)
            if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669) c = QChar('0' + (c.unicode() - 0x0660));
        QStringList found;
        for (auto it = number.globalMatch(t); it.hasNext();) found << it.next().captured();
        return found;
    };
    // Arabic says "two" with the dual ("ثانيتان", "دقيقتين") instead of the digit.
    const QSet<S> arabicDuals = {S::TBT5B, S::DSS3A, S::CRTSplashTrialsInfo, S::TBTSplashTrialsInfo,
                                 S::DSSSplashTrialsInfo};
    for (const QString& language : Strings::Languages()) {
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            if (language == "Arabic" && arabicDuals.contains(key)) continue;
            QStringList have = numbers(Raw(*strings_, language, key));
            for (const QString& n : numbers(Raw(*strings_, "English", key))) {
                EXPECT_TRUE(have.removeOne(n)) << (language + "_" + Strings::Name(key)).toStdString()
                                               << " lacks the number " << n.toStdString();
            }
        }
    }
}

// The Trails tutorial names the start node as the task labels it in that language.
TEST_F(ShippedTable, TrailsTutorialNamesTheLanguagesOwnStartLabel) {
    const QHash<QString, QString> firstLabel = {
        {"Korean", "가"}, {"Chinese", "壹"}, {"Japanese", "あ"}, {"Arabic", QString(QChar(0x0623))}};
    for (const QString& language : Strings::Languages()) {
        const QString label = firstLabel.value(language, "A");
        for (S key : {S::TMT2Touch, S::TMT2KBM})
            EXPECT_TRUE(Raw(*strings_, language, key).contains(label))
                << (language + "_" + Strings::Name(key)).toStdString();
    }
}

// Arabic is stored in logical order (our renderer shapes it), and each text opens with an Arabic
// letter so that it runs right to left even where a renderer picks the direction itself.
TEST_F(ShippedTable, ArabicIsLogicalAndRightToLeft) {
    for (int i = 0; i < Strings::kKeyCount; ++i) {
        const auto key = static_cast<S>(i);
        const QString t = Raw(*strings_, "Arabic", key);
        SCOPED_TRACE(Strings::Name(key).toStdString());
        EXPECT_FALSE(veska::ArabicFixer::IsPreShaped(t));
        if (!veska::ArabicFixer::ContainsArabic(t)) continue;  // the task names
        QChar::Direction first = QChar::DirON;
        for (QChar c : t) {
            const auto d = c.direction();
            if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) {
                first = d;
                break;
            }
        }
        EXPECT_TRUE(first == QChar::DirAL || first == QChar::DirR) << t.toStdString();
    }
}

}  // namespace
