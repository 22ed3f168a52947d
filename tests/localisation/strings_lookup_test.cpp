// Lookup rules of the localisation table, on small hand-made tables.
#include <gtest/gtest.h>

#include <QSet>

#include <memory>

#include "app/localisation/strings.h"
#include "engine/core/log.h"

using veska::Strings;
using S = veska::Strings::S;

namespace {

class StringsLookup : public ::testing::Test {
protected:
    // A table built from explicit pairs, as the owner would hand them over.
    static std::unique_ptr<Strings> Table(const QList<QPair<QString, QString>>& pairs) {
        // Keys and values are parallel lists matched by position, so both grow together. Awake has
        // to come last because it reads the filled lists and makes this table the active one.
        auto s = std::make_unique<Strings>();
        for (const auto& [k, v] : pairs) {
            s->keys << k;
            s->values << v;
        }
        s->Awake();
        return s;
    }
};

TEST_F(StringsLookup, CurrentLanguageFallbackAndMissingKey) {
    auto s = Table({{"English_OK", "OK"},
                    {"German_Next", "Weiter"},
                    {"English_Next", "Next"},
                    {"English_Save", "Save"},
                    {"French_Save", "Enregistrer"}});
    struct Case {
        const char* language;
        S key;
        const char* text;
        const char* logLine;  // "" = nothing logged
    };
    const Case cases[] = {
        {"German", S::Next, "Weiter", ""},
        {"German", S::OK, "OK", "OK not translated to German"},
        {"German", S::Save, "Save", "Save not translated to German"},
        {"French", S::Save, "Enregistrer", ""},
        {"English", S::Next, "Next", ""},
        {"German", S::BeginTest, "???", "BeginTest no fallback found"},
        {"English", S::NIMBOReRegistered, "???", "NIMBOReRegistered no fallback found"},
        // A language the table does not know at all falls back like any other.
        {"Klingon", S::Next, "Next", "Next not translated to Klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + Strings::Name(c.key).toStdString());
        s->SetLanguage(c.language);
        engine::LogCapture log;
        EXPECT_EQ(s->GetString(c.key), QString(c.text));
        if (*c.logLine)
            EXPECT_EQ(log.lines(), QStringList{c.logLine});
        else
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
    }
}

TEST_F(StringsLookup, BackslashNBecomesALineBreakAlsoInFallbacks) {
    auto s = Table({{"English_SymbolCheck_MultiLine", "Symbol\\nCheck"},
                    {"German_Sometimes", "Manchmal\\n(3- bis 5-mal)\\n"},
                    {"English_DataBlurb", "a \\\\n b"}});
    s->SetLanguage("German");
    EXPECT_EQ(s->GetString(S::SymbolCheck_MultiLine), "Symbol\nCheck");
    EXPECT_EQ(s->GetString(S::Sometimes), "Manchmal\n(3- bis 5-mal)\n");
    // Every backslash-n pair is a break, even after another backslash.
    EXPECT_EQ(s->GetString(S::DataBlurb), "a \\\n b");
}

TEST_F(StringsLookup, NoTextBeforeTheTableExistsNorAfterItIsGone) {
    ASSERT_EQ(Strings::Active(), nullptr);
    EXPECT_EQ(Strings::ActiveString(S::OK), "");
    EXPECT_TRUE(Strings::CurrentLanguage().isEmpty());
    {
        auto s = Table({{"English_OK", "OK"}, {"German_OK", "Okay"}});
        EXPECT_EQ(Strings::Active(), s.get());
        EXPECT_EQ(Strings::CurrentLanguage(), "English");
        EXPECT_EQ(Strings::ActiveString(S::OK), "OK");
        s->SetLanguage("German");
        EXPECT_EQ(Strings::CurrentLanguage(), "German");
        EXPECT_EQ(Strings::ActiveString(S::OK), "Okay");
    }
    EXPECT_EQ(Strings::Active(), nullptr);
    EXPECT_TRUE(Strings::CurrentLanguage().isEmpty());
    EXPECT_EQ(Strings::ActiveString(S::OK), "");
}

TEST_F(StringsLookup, AShortLivedSecondTableDoesNotSilenceTheFirst) {
    auto app = Table({{"English_OK", "OK"}, {"German_OK", "Okay"}});
    app->SetLanguage("German");
    {
        // A dump in another language neither silences the app's table nor changes its language.
        auto dump = Table({{"English_OK", "Okay then"}});
        EXPECT_EQ(Strings::ActiveString(S::OK), "Okay then");
    }
    EXPECT_EQ(Strings::Active(), app.get());
    EXPECT_EQ(Strings::CurrentLanguage(), "German");
    EXPECT_EQ(Strings::ActiveString(S::OK), "Okay");
    auto newer = Table({{"English_OK", "Newer"}});
    app.reset();
    EXPECT_EQ(Strings::ActiveString(S::OK), "Newer");
}

TEST_F(StringsLookup, ARestartBeginsInEnglishAgain) {
    auto first = Table({{"English_OK", "OK"}, {"German_OK", "Okay"}});
    first->SetLanguage("German");
    first.reset();
    auto second = Table({{"English_OK", "OK"}, {"German_OK", "Okay"}});
    EXPECT_EQ(Strings::CurrentLanguage(), "English");
    EXPECT_EQ(second->GetString(S::OK), "OK");
}

TEST_F(StringsLookup, AuthoringErrorsKeepTheFirstEntryAndOnlyWholePairs) {
    // Filled by hand because Table() can only produce equal lists. Of the four keys, three have a
    // value; the second English_OK is dropped as a duplicate, which leaves two entries, and
    // English_Save ends up without text.
    auto s = std::make_unique<Strings>();
    s->keys = {"English_OK", "English_OK", "English_Next", "English_Save"};
    s->values = {"OK", "Later", "Next"};  // one value short
    // Must exist before Awake, which is where both problems are logged.
    engine::LogCapture log;
    s->Awake();
    EXPECT_EQ(s->dictionary.size(), 2);
    EXPECT_EQ(s->GetString(S::OK), "OK");
    EXPECT_EQ(s->GetString(S::Next), "Next");
    EXPECT_EQ(s->GetString(S::Save), "???");
    EXPECT_TRUE(log.contains("Strings: duplicate key English_OK"));
    EXPECT_TRUE(log.anyContains("4 keys but 3 values"));
}

// Keys are looked up by member and by name; nothing stores a member's number, so only the names
// and their one-to-one match with the members are held here (new keys go next to related ones).
TEST(StringsKeys, EveryMemberHasItsOwnName) {
    QSet<QString> names;
    for (int i = 0; i < Strings::kKeyCount; ++i) {
        const QString name = Strings::Name(static_cast<S>(i));
        EXPECT_FALSE(name.isEmpty()) << i;
        EXPECT_TRUE(!names.contains(name)) << "twice: " << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(Strings::Name(S::SymbolCheck_MultiLine), "SymbolCheck_MultiLine");
    EXPECT_EQ(Strings::Name(S::NIMBOCode410), "NIMBOCode410");
    EXPECT_EQ(Strings::TableKey("German", S::BeginTest), "German_BeginTest");
    for (int i = 0; i < Strings::kKeyCount; ++i) {
        const auto key = static_cast<S>(i);
        EXPECT_EQ(Strings::FromName(Strings::Name(key)), key) << i;
    }
    EXPECT_FALSE(Strings::FromName("Begintest").has_value());
    EXPECT_EQ(Strings::Languages().size(), 15);
    for (const char* name : {"Spanish(Spain)", "Spanish(Mexico)", "Portuguese(Brazil)", "Dutch", "Danish"})
        EXPECT_TRUE(Strings::IsLanguage(name)) << name;
    EXPECT_FALSE(Strings::IsLanguage("Spanish (Spain)"));
}

TEST(StringsTable, ParsesRowsPerKeyAndReportsAuthoringErrors) {
    const QString text = QString(QChar(0xFEFF)) +
                         "# comment line\r\n"
                         "key\tEnglish\tGerman\tArabic\r\n"
                         "OK\tOK\t\tموافق\r\n"
                         "\n"
                         "Next\tNext\tWeiter\n"
                         "Nexxt\tTypo\n"
                         "Next\tAgain\n"
                         "Save\tSave\tSpeichern\tحفظ\tExtra\n";
    const Strings::Table t = Strings::ParseTable(text);
    // The empty German cell of OK yields no entry, which leaves that text to the English fallback.
    // The unknown key Nexxt is reported yet kept, while the repeated Next row and the surplus cell
    // of Save are reported and dropped.
    EXPECT_EQ(t.keys, (QStringList{"English_OK", "Arabic_OK", "English_Next", "German_Next", "English_Nexxt",
                                   "English_Save", "German_Save", "Arabic_Save"}));
    EXPECT_EQ(t.values, (QStringList{"OK", "موافق", "Next", "Weiter", "Typo", "Save", "Speichern", "حفظ"}));
    EXPECT_EQ(t.problems, (QStringList{"line 6: \"Nexxt\" is not a key", "line 7: Next appears twice",
                                       "line 8: Save has more cells than languages"}));

    // value(0) gives an empty string if no problem was reported, so the check fails instead of
    // reading past the list.
    EXPECT_EQ(Strings::ParseTable("OK\tOK\n").problems.value(0), "line 1: the header must start with \"key\"");
    EXPECT_EQ(Strings::ParseTable("key\tEnglish\tKlingon\n").problems,
              QStringList{"line 1: unknown language column \"Klingon\""});
}

}  // namespace
