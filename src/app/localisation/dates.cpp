#include "app/localisation/dates.h"

#include <utility>
#include <vector>

namespace veska::dates {

namespace {

struct Token {
    enum Kind { Field, Quoted, Other } kind;
    QString text;
};

// A date format split into fields ("dd", "MMMM"), quoted words ("'de'") and everything else.
std::vector<Token> tokenise(const QString& format) {
    std::vector<Token> out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out.push_back({Token::Quoted, format.mid(i, stop - i)});
            i = stop;
        } else if (QStringLiteral("dMyh").contains(c)) {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == c) ++j;
            out.push_back({Token::Field, format.mid(i, j - i)});
            i = j;
        } else {
            out.push_back({Token::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isYear(const Token& t) { return t.kind == Token::Field && t.text.startsWith(u'y'); }
bool isWeekday(const Token& t) { return t.kind == Token::Field && t.text.startsWith(u'd') && t.text.size() >= 3; }
// What may be left at the ends once the year or weekday went: spaces, commas, quoted words, and
// at the start also the dot that followed a year ("yyyy. MMMM d.").
bool looseAtStart(const Token& t) {
    return t.kind == Token::Quoted || (t.kind == Token::Other && QStringLiteral(" ,.\u060c\u200f\u00a0").contains(t.text));
}
bool looseAtEnd(const Token& t) {
    return t.kind == Token::Quoted || (t.kind == Token::Other && QStringLiteral(" ,\u060c\u200f\u00a0").contains(t.text));
}

QString join(const std::vector<Token>& tokens) {
    QString out;
    for (const Token& t : tokens) out += t.text;
    return out;
}

// The long date format without the parts in `drop`, loose ends trimmed.
std::vector<Token> without(const QLocale& locale, bool (*drop)(const Token&)) {
    std::vector<Token> in = tokenise(locale.dateFormat(QLocale::LongFormat)), out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (!drop(in[i])) {
            out.push_back(in[i]);
            continue;
        }
        // The year's own mark in Chinese, Japanese and Korean ("yyyy年", "yyyy년").
        if (isYear(in[i]) && i + 1 < in.size() && in[i + 1].kind == Token::Other && (in[i + 1].text == u"年" || in[i + 1].text == u"년"))
            ++i;
    }
    while (!out.empty() && looseAtStart(out.front())) out.erase(out.begin());
    while (!out.empty() && looseAtEnd(out.back())) out.pop_back();
    return out;
}

}  // namespace

QLocale LocaleFor(const QString& language) {
    static const std::pair<const char*, const char*> table[] = {
        {"English", "en_US"},        {"German", "de_DE"},          {"French", "fr_FR"}, {"Italian", "it_IT"},
        {"Spanish(Spain)", "es_ES"}, {"Spanish(Mexico)", "es_MX"}, {"Portuguese(Brazil)", "pt_BR"},
        {"Korean", "ko_KR"},         {"Chinese", "zh_CN"},         {"Dutch", "nl_NL"},  {"Danish", "da_DK"},
        {"Polish", "pl_PL"},         {"Japanese", "ja_JP"},        {"Arabic", "ar_EG"}, {"Hungarian", "hu_HU"}};
    for (auto [name, locale] : table)
        if (language == QLatin1String(name)) return QLocale(QString::fromLatin1(locale));
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString DayPattern(const QLocale& locale, bool abbreviated) {
    std::vector<Token> tokens = without(locale, [](const Token& t) { return isYear(t) || isWeekday(t); });
    if (abbreviated) {
        std::vector<Token> shortened;
        for (Token t : tokens) {
            if (t.kind == Token::Quoted) continue;  // "5 de enero" → "5 ene"
            if (t.kind == Token::Field && t.text == QLatin1String("MMMM")) t.text = QStringLiteral("MMM");
            if (t.kind == Token::Other && t.text == u" " && !shortened.empty() && shortened.back().text == u" ") continue;
            shortened.push_back(t);
        }
        tokens = std::move(shortened);
    }
    return join(tokens);
}

QString DatePattern(const QLocale& locale) { return join(without(locale, isWeekday)); }

QString Day(const QDate& day, const QString& language, bool fullMonth) {
    if (!day.isValid()) return {};
    const QLocale locale = LocaleFor(language);
    return locale.toString(day, DayPattern(locale, !fullMonth));
}

QString Date(const QDate& day, const QString& language) {
    if (!day.isValid()) return {};
    const QLocale locale = LocaleFor(language);
    return locale.toString(day, DatePattern(locale));
}

QString Time(const QTime& time, const QString& language) {
    if (!time.isValid()) return {};
    const QLocale locale = LocaleFor(language);
    return locale.toString(time, locale.timeFormat(QLocale::ShortFormat));
}

}  // namespace veska::dates
