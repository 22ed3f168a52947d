// veska strings dump: every key's resolved text as JSON, in key order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/localisation/strings.h"
#include "common/test_support.h"

using testing_support::RunVeska;
using veska::Strings;

namespace {

// Keeps just the stderr lines that begin with "veska: ", so warnings printed by a library don't
// count as error messages. For "veska: a\nnoise\n" the result is the single entry "veska: a"; the
// empty piece after the last line break is dropped too.
QStringList ErrorLines(const QByteArray& err) {
    QStringList out;
    for (const QString& l : QString::fromUtf8(err).split('\n'))
        if (l.startsWith("veska: ")) out << l;
    return out;
}

TEST(StringsVerb, DumpsEveryKeyAsTheScreensGetIt) {
    Strings table;
    table.Awake();
    // The language both as the verb's option and as the global option before the verb.
    const std::vector<std::pair<QString, QStringList>> runs = {
        {"German", {"strings", "dump", "--lang", "German"}},
        {"Arabic", {"strings", "dump", "--lang=Arabic"}},
        {"Japanese", {"--lang", "Japanese", "strings", "dump"}},
        {"English", {"strings", "dump"}},
    };
    for (const auto& [language, args] : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = RunVeska(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto json = nlohmann::ordered_json::parse(r.out.toStdString());
        ASSERT_TRUE(json.is_object());
        ASSERT_EQ(json.size(), size_t(Strings::kKeyCount));
        table.SetLanguage(language);
        int i = 0;
        for (const auto& [name, text] : json.items()) {
            const auto key = static_cast<Strings::S>(i++);
            EXPECT_EQ(QString::fromStdString(name), Strings::Name(key));
            EXPECT_EQ(QString::fromStdString(text.get<std::string>()), table.GetString(key)) << name;
        }
    }

    const auto german = nlohmann::ordered_json::parse(RunVeska({"strings", "dump", "--lang", "German"}).out.toStdString());
    EXPECT_EQ(german["BeginTest"], "Test starten");
    EXPECT_EQ(german["SymbolCheck_MultiLine"], "Symbol\nCheck");  // a real line break
}

TEST(StringsVerb, BadInputIsOneLineAndExitOne) {
    struct Case {
        QStringList args;
        const char* message;
    };
    // Messages are compared as prefixes, so the first case need not repeat the whole language
    // list. The second differs from a real name in letter case alone, which shows that names are
    // matched exactly.
    const Case cases[] = {
        {{"strings", "dump", "--lang", "Klingon"}, "veska: unknown language 'Klingon' (one of: English, German,"},
        {{"strings", "dump", "--lang", "spanish(spain)"}, "veska: unknown language 'spanish(spain)'"},
        {{"strings"}, "veska: usage: veska strings dump --lang NAME"},
        {{"strings", "list"}, "veska: usage: veska strings dump --lang NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = RunVeska(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        const QStringList errors = ErrorLines(r.err);
        ASSERT_EQ(errors.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(errors[0].startsWith(c.message)) << errors[0].toStdString();
    }
}

}  // namespace
