#include "app/localisation/strings.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

#include "app/localisation/arabic_fixer.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace veska {
namespace {

#define VESKA_STRING_KEY_NAME(name) QStringLiteral(#name),
// The enum comes from the same key list, so a key's number is also its index here. More names than
// kKeyCount fail to compile, while fewer would leave empty names at the end, so the count has to
// change together with the list.
const std::array<QString, Strings::kKeyCount> kNames = {VESKA_STRING_KEYS(VESKA_STRING_KEY_NAME)};
#undef VESKA_STRING_KEY_NAME

// Live tables, newest last: the newest is the active one, and when it goes the one before it
// takes over again (a short-lived table, say for a command-line dump, must not leave the app's
// own table silenced).
std::vector<Strings*>& liveTables() {
    static std::vector<Strings*> tables;
    return tables;
}

}  // namespace

Strings::~Strings() {
    // The list holds plain pointers, so a table must leave it before it dies. One that never ran
    // Awake is not in it, and the erase then does nothing.
    auto& live = liveTables();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void Strings::Awake() {
    language_ = DefaultLanguage;
    if (keys.isEmpty() && values.isEmpty()) {
        if (auto table = LoadTable()) {
            keys = table->keys;
            values = table->values;
        }
    }
    BuildDictionary();
    auto& live = liveTables();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    live.push_back(this);
}

void Strings::BuildDictionary() {
    dictionary.clear();
    if (keys.size() != values.size())
        engine::Debug::LogError(QStringLiteral("Strings: %1 keys but %2 values; only the pairs are used")
                                    .arg(keys.size())
                                    .arg(values.size()));
    // With 5 keys and 4 values, the first four pairs are used and the fifth key is dropped.
    const qsizetype pairs = std::min(keys.size(), values.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        // A duplicate is an authoring error; the first entry stays so a later slip cannot
        // silently replace a reviewed text.
        if (dictionary.contains(keys[i])) {
            engine::Debug::LogError("Strings: duplicate key " + keys[i]);
            continue;
        }
        dictionary.insert(keys[i], values[i]);
    }
}

QString Strings::GetString(S key) const {
    const QString n = Name(key);
    QString value;
    if (auto it = dictionary.constFind(language_ + "_" + n); it != dictionary.cend()) {
        value = *it;
    } else if (auto en = dictionary.constFind("English_" + n); en != dictionary.cend()) {
        value = *en;
        engine::Debug::Log(n + " not translated to " + language_);
    } else {
        value = QStringLiteral("???");
        engine::Debug::Log(n + " no fallback found");
    }
    value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // Our renderer shapes and orders logical Arabic itself, so table texts stay logical; only
    // text authored already shaped needs holding in the order it was written.
    if (language_ == QLatin1String("Arabic")) value = ArabicFixer::ForDisplay(value);
    return value;
}

// The caller does not own the table, and the pointer is good only while that table exists.
Strings* Strings::Active() { return liveTables().empty() ? nullptr : liveTables().back(); }

QString Strings::ActiveString(S key) {
    const Strings* table = Active();
    return table ? table->GetString(key) : QString();
}

QString Strings::CurrentLanguage() {
    const Strings* table = Active();
    return table ? table->language() : QString();
}

QString Strings::Name(S key) {
    const auto i = static_cast<std::int32_t>(key);
    // A number out of range comes back as digits, 500 as "500", so the array is not read past its
    // end.
    if (i < 0 || i >= kKeyCount) return QString::number(i);
    return kNames[size_t(i)];
}

std::optional<Strings::S> Strings::FromName(const QString& name) {
    for (int i = 0; i < kKeyCount; ++i)
        if (kNames[size_t(i)] == name) return static_cast<S>(i);
    return std::nullopt;
}

QString Strings::TableKey(const QString& language, S key) { return language + "_" + Name(key); }

const QStringList& Strings::Languages() {
    // language_fonts.cpp compares against these same spellings, so a renamed language must change
    // in both places.
    static const QStringList languages = {
        QStringLiteral("English"),         QStringLiteral("German"),
        QStringLiteral("French"),          QStringLiteral("Italian"),
        QStringLiteral("Spanish(Spain)"),  QStringLiteral("Spanish(Mexico)"),
        QStringLiteral("Portuguese(Brazil)"), QStringLiteral("Korean"),
        QStringLiteral("Chinese"),         QStringLiteral("Dutch"),
        QStringLiteral("Danish"),          QStringLiteral("Polish"),
        QStringLiteral("Japanese"),        QStringLiteral("Arabic"),
        QStringLiteral("Hungarian")};
    return languages;
}

bool Strings::IsLanguage(const QString& name) { return Languages().contains(name); }

Strings::Table Strings::ParseTable(const QString& textIn) {
    Table table;
    QString text = textIn;
    // A byte order mark would otherwise stick to the first header cell, which would then not equal
    // "key".
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split('\n');

    QStringList columns;  // languages, in column order
    QSet<QString> seen;
    int lineNo = 0;
    for (QString line : lines) {
        // Comments and blank lines count too, so reported numbers match those in an editor.
        ++lineNo;
        // With Windows line ends the last cell would otherwise carry a carriage return.
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList cells = line.split('\t');
        if (columns.isEmpty()) {
            if (cells.value(0) != QLatin1String("key")) {
                table.problems << QStringLiteral("line %1: the header must start with \"key\"").arg(lineNo);
                return table;
            }
            columns = cells.mid(1);
            // An unknown language is reported but its column stays, because removing it would
            // shift the cells of the columns after it.
            for (const QString& lang : columns)
                if (!IsLanguage(lang))
                    table.problems << QStringLiteral("line %1: unknown language column \"%2\"").arg(lineNo).arg(lang);
            continue;
        }
        const QString& member = cells[0];
        // A row with an unknown key is only reported; its cells are still added to the table.
        if (!FromName(member))
            table.problems << QStringLiteral("line %1: \"%2\" is not a key").arg(lineNo).arg(member);
        if (cells.size() - 1 > columns.size())
            table.problems << QStringLiteral("line %1: %2 has more cells than languages").arg(lineNo).arg(member);
        if (seen.contains(member)) {
            table.problems << QStringLiteral("line %1: %2 appears twice").arg(lineNo).arg(member);
            // The whole later row is skipped, even cells that the first one left empty.
            continue;
        }
        seen.insert(member);
        // Cell c belongs to column c - 1, as cell 0 is the key. Under the header key, English,
        // German, a row for Save with an empty third cell yields only "English_Save".
        for (qsizetype c = 1; c < cells.size() && c - 1 < columns.size(); ++c) {
            if (cells[c].isEmpty()) continue;
            table.keys << columns[c - 1] + "_" + member;
            table.values << cells[c];
        }
    }
    if (columns.isEmpty()) table.problems << QStringLiteral("the table has no header");
    return table;
}

std::optional<Strings::Table> Strings::LoadTable() {
    const auto text = engine::Resources::LoadText(TableResource);
    if (!text) {
        engine::Debug::LogError("Strings: cannot read " + engine::Resources::path(TableResource));
        return std::nullopt;
    }
    Table table = ParseTable(*text);
    // Problems do not stop the load: they are logged, and the rows that could be read are
    // returned.
    for (const QString& problem : table.problems) engine::Debug::LogError("Strings: " + problem);
    return table;
}

}  // namespace veska
