// veska strings dump --lang NAME: every key's text in one language, as the screens would get it
// (English fallback and line breaks applied), as a JSON object in key order.
#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "app/localisation/strings.h"
#include "cli/verbs.h"

namespace {

// --lang is also a global option that the launcher takes out of the verb's arguments, so look
// for it on the whole command line as well.
std::optional<QString> languageOption(const QStringList& args) {
    if (auto lang = cli::Option(args, "--lang")) return lang;
    return cli::Option(QCoreApplication::arguments().mid(1), "--lang");
}

int runStrings(const QStringList& args) {
    const QStringList positional = cli::Positional(args, {"--lang"});
    if (positional.value(0) != QLatin1String("dump"))
        return cli::Fail("usage: veska strings dump --lang NAME");

    const QString language = languageOption(args).value_or(veska::Strings::DefaultLanguage);
    if (!veska::Strings::IsLanguage(language))
        return cli::Fail("unknown language '" + language + "' (one of: " +
                         veska::Strings::Languages().join(", ") + ")");

    veska::Strings strings;
    strings.Awake();
    if (strings.dictionary.isEmpty())
        return cli::Fail("the strings table " + veska::Strings::TableResource + " could not be read");
    strings.SetLanguage(language);

    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int i = 0; i < veska::Strings::kKeyCount; ++i) {
        const auto key = static_cast<veska::Strings::S>(i);
        out[veska::Strings::Name(key).toStdString()] = strings.GetString(key).toStdString();
    }
    cli::Out(QString::fromStdString(out.dump(2)));
    return 0;
}

const bool registered = cli::RegisterVerb(
    {"strings", runStrings, "strings dump --lang NAME   every interface text in one language, as JSON", false, {"--lang"}});

}  // namespace
