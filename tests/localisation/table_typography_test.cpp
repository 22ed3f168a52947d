// The table's typography and words, language by language, over every key: what a reader notices
// at once when one text was written by another hand (a French question mark that wraps onto its
// own line, an ASCII comma in Chinese, English left in an Arabic sentence, a word the rest of the
// language's table does not use).
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <memory>

#include "app/localisation/strings.h"
#include "shipped_table.h"

using veska::Strings;
using S = veska::Strings::S;

namespace {

const QString kNoBreak = QStringLiteral("\u00A0\u202F");

// Rows of the first table that read well as they are although a rule below would flag them.
// Keep this short: a new text follows the rules.
const QSet<QString> kAllowed = {
    // The participant terms stay word for word as first written, a plain space before ";"
    // included.
    "French_NIMBOTerms",
};

// What may keep Latin letters and ASCII marks in any language: addresses, placeholders and the
// names the table never translates.
QString WithoutNames(QString t) {
    static const QRegularExpression address(R"((https?://|www\.)\S+|[\w.+-]+@[\w-]+(\.[\w-]+)+)");
    static const QRegularExpression placeholder(R"(\{\w*\}|%\d)");
    t.replace('\n', ' ');
    t.replace(address, " ");
    t.replace(placeholder, " ");
    for (const char* name : {"VESKA-it", "Symbol Check", "Code Breaker", "Spotter", "Trails"}) t.replace(name, " ");
    return t;
}

class TableTypography : public WithShippedTable {
protected:
    // The text as shown (line breaks expanded), as authored.
    QString text(const QString& language, S key) const {
        return strings_->dictionary.value(Strings::TableKey(language, key)).replace("\\n", "\n");
    }
    // Runs `check` over every key of `language` that has its own text; `check` returns what is
    // wrong ("" when nothing), and every finding is reported with its key.
    void eachKey(const QString& language, const std::function<QString(S, const QString&)>& check) const {
        QStringList findings;
        for (int i = 0; i < Strings::kKeyCount; ++i) {
            const auto key = static_cast<S>(i);
            const QString t = text(language, key);
            if (t.isEmpty() || kAllowed.contains(Strings::TableKey(language, key))) continue;
            if (const QString what = check(key, t); !what.isEmpty())
                findings << language + "_" + Strings::Name(key) + ": " + what;
        }
        EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    }
};

// The marks around `i` in `t`, for a finding.
QString around(const QString& t, qsizetype i) { return "\"" + t.mid(qMax<qsizetype>(0, i - 12), 16) + "\""; }

TEST_F(TableTypography, FrenchKeepsItsMarksWithTheirWords) {
    eachKey("French", [](S, const QString& raw) {
        const QString t = WithoutNames(raw);
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t[i];
            if (QStringLiteral(":;?!»").contains(c) && (i == 0 || !kNoBreak.contains(t[i - 1])))
                return "no no-break space before " + QString(c) + " in " + around(t, i);
            if (c == u'«' && (i + 1 == t.size() || !kNoBreak.contains(t[i + 1])))
                return "no no-break space after « in " + around(t, i);
        }
        return QString();
    });
}

TEST_F(TableTypography, ChineseAndJapaneseUseFullWidthPunctuation) {
    for (const char* language : {"Chinese", "Japanese"}) {
        eachKey(language, [](S, const QString& raw) {
            const QString t = WithoutNames(raw);
            for (qsizetype i = 0; i < t.size(); ++i) {
                if (!QStringLiteral(",.?!:;()").contains(t[i])) continue;
                // Inside a number (a decimal, a time of day) the ASCII mark is the right one.
                if (i > 0 && i + 1 < t.size() && t[i - 1].isDigit() && t[i + 1].isDigit()) continue;
                return "ASCII " + QString(t[i]) + " in " + around(t, i);
            }
            return QString();
        });
    }
}

// A number or a Latin name stands apart from the characters around it ("共 40 轮", "5 つの質問",
// "VESKA-it の結果"), as everywhere in these two tables.
TEST_F(TableTypography, ChineseAndJapaneseSpaceNumbersAndLatin) {
    // Ideographs and kana only: the script classes also take in the shared punctuation (、（）).
    static const QString letter = R"([\x{3041}-\x{3096}\x{30A1}-\x{30FA}\x{30FC}\x{3400}-\x{4DBF}\x{4E00}-\x{9FFF}])";
    static const QRegularExpression touching(letter + "[0-9A-Za-z]|[0-9A-Za-z]" + letter);
    for (const char* language : {"Chinese", "Japanese"}) {
        eachKey(language, [](S, const QString& t) {
            const auto m = touching.match(t);
            return m.hasMatch() ? "no space in " + around(t, m.capturedStart() + 1) : QString();
        });
    }
}

TEST_F(TableTypography, ArabicUsesArabicPunctuation) {
    eachKey("Arabic", [](S, const QString& raw) {
        const QString t = WithoutNames(raw);
        const qsizetype i = t.indexOf(QRegularExpression("[,?;]"));
        return i < 0 ? QString() : "ASCII " + QString(t[i]) + " (، ؟ ؛) in " + around(t, i);
    });
}

// Every language quotes with its own marks („…“, « … », “…”, 「…」, «…»), never the typewriter's.
TEST_F(TableTypography, QuotesAreTheLanguagesOwn) {
    for (const QString& language : Strings::Languages()) {
        if (language == "English") continue;
        eachKey(language, [](S, const QString& raw) {
            const QString t = WithoutNames(raw);
            const qsizetype i = t.indexOf(u'"');
            return i < 0 ? QString() : "typewriter quote in " + around(t, i);
        });
    }
}

// The tanween of an accusative sits on the letter before the alif ("كاملًا"), as everywhere in
// the table, not on the alif.
TEST_F(TableTypography, ArabicTanweenSitsBeforeTheAlif) {
    eachKey("Arabic", [](S, const QString& t) {
        const qsizetype i = t.indexOf(QStringLiteral("\u0627\u064B"));
        return i < 0 ? QString() : "tanween on the alif in " + around(t, i);
    });
}

// A layout made for the English line breaks (two-line task names, a list that follows on its own
// line, the paragraphs of the terms) gets the same breaks in every language.
TEST_F(TableTypography, LineBreaksAsInEnglish) {
    for (const QString& language : Strings::Languages()) {
        if (language == "English") continue;
        eachKey(language, [&](S key, const QString& t) {
            const qsizetype want = text("English", key).count('\n');
            return t.count('\n') == want ? QString() : QString("%1 line breaks, English has %2").arg(t.count('\n')).arg(want);
        });
    }
}

TEST_F(TableTypography, NoEnglishLeftInCjkAndArabic) {
    static const QRegularExpression word("[A-Za-z]{2,}");
    static const QSet<QString> kept = {"OK", "QR", "CSV", "PDF", "RTF"};
    for (const char* language : {"Korean", "Chinese", "Japanese", "Arabic"}) {
        // Korean writes milliseconds as "ms", as in "최고 반응 시간(ms)"; the others spell the unit
        // out (毫秒, ミリ秒, ملّي ثانية).
        const bool msKept = QString(language) == "Korean";
        eachKey(language, [msKept](S, const QString& raw) {
            for (auto it = word.globalMatch(WithoutNames(raw)); it.hasNext();) {
                const QString w = it.next().captured();
                if (!kept.contains(w) && !(msKept && w == "ms")) return "\"" + w + "\"";
            }
            return QString();
        });
    }
}

// Spanish opens every question and exclamation. The questionnaire's questions continue the
// opening line ("¿con qué frecuencia…"), so they are read after it.
TEST_F(TableTypography, SpanishOpensQuestionsAndExclamations) {
    const QSet<S> continuesQuestionZero = {S::QuestionOne, S::QuestionTwo, S::QuestionThree, S::QuestionFour,
                                           S::QuestionFive};
    for (const char* language : {"Spanish(Spain)", "Spanish(Mexico)"}) {
        const QString opening = text(language, S::QuestionZero);
        eachKey(language, [&](S key, const QString& t) {
            if (key == S::QuestionZero) return QString();  // read with each question
            const QString shown = continuesQuestionZero.contains(key) ? opening + t : t;
            if (shown.count(u'¿') != shown.count(u'?')) return "¿ and ? do not pair up: " + shown;
            if (shown.count(u'¡') != shown.count(u'!')) return "¡ and ! do not pair up: " + shown;
            return QString();
        });
    }
}

// Words each language's table settled on; a text with the other word reads as another hand's.
TEST_F(TableTypography, EachLanguageKeepsItsOwnWords) {
    struct Word {
        const char* language;
        const char* pattern;  // what must not appear
        const char* instead;
    };
    const Word words[] = {
        {"German", "angehalten", "abgebrochen (a stopped task starts again)"},
        {"French", R"(\bsessions?\b)", "séance"},
        {"French", "Réglages", "Paramètres (the settings screen)"},
        {"Italian", "non (sono|è) interessat", "restano invariati"},
        {"Portuguese(Brazil)", "deixad[oa]s de fora", "omitidos"},
        {"Dutch", R"(\b[Dd]ruk\b[^.]*\bOK\b)", "Tik op OK"},
        {"Dutch", "verzond", "verstuurd"},
        {"Polish", "naruszon", "Nie ma to wpływu na …"},
        {"Hungarian", "munkamenet", "teszt (the session, as in Teszt indítása)"},
        {"Korean", "(?<!내)보내|보냅", "전송"},
        {"Chinese", "按“确定”", "点击“确定”"},
        // The OK button by name, in the language's own quotes.
        {"Japanese", "(?<!「)OK|OK(?!」)", "「OK」"},
        {"Chinese", "(?<!“)确定|确定(?!”)", "“确定”"},
        {"Arabic", R"((?<![\p{Arabic}«])موافق(?![\p{Arabic}»]))", "«موافق»"},
    };
    for (const Word& w : words) {
        const QRegularExpression pattern(QString::fromUtf8(w.pattern), QRegularExpression::UseUnicodePropertiesOption);
        ASSERT_TRUE(pattern.isValid()) << w.pattern;
        eachKey(w.language, [&](S key, const QString& t) {
            if (key == S::OK) return QString();  // the button's own caption
            const auto m = pattern.match(t);
            return m.hasMatch() ? "\"" + m.captured() + "\", the table says " + QString::fromUtf8(w.instead) : QString();
        });
    }
}

}  // namespace
