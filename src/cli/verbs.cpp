#include "cli/verbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/core/prefs.h"

namespace cli {
namespace {
std::map<QString, Verb>& registry() {
    // Being local to the function, the map is built on first use, so it exists for static
    // initialisers in other files whatever order they run in.
    static std::map<QString, Verb> r;
    return r;
}
}  // namespace

bool RegisterVerb(const Verb& verb) {
    // A second verb with the same name replaces the first.
    registry()[verb.name] = verb;
    return true;
}
const Verb* FindVerb(const QString& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}
std::vector<Verb> AllVerbs() {
    std::vector<Verb> v;
    for (const auto& [k, verb] : registry()) v.push_back(verb);
    return v;
}

QString OptionProblem(const Verb& verb, const QStringList& args) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") return QStringLiteral("--help");
        if (!a.startsWith("--")) continue;
        const int eq = a.indexOf('=');
        const QString name = eq < 0 ? a : a.left(eq);
        if (verb.valueOptions.contains(name)) {
            if (eq < 0) {
                if (i + 1 >= args.size()) return name + " needs a value";
                // Skips the value, so one that itself starts with "--" is not checked as an
                // option.
                ++i;
            }
        } else if (verb.flags.contains(name)) {
            if (eq >= 0) return name + " takes no value";
        } else {
            return "unknown option '" + name + "' for " + verb.name;
        }
    }
    return {};
}

int Usage(const Verb& verb, const QString& problem) {
    QString text = "usage:";
    for (const QString& line : verb.usage.split('\n'))
        text += (line.startsWith(verb.name + " ") || line == verb.name ? "\n  veska " : "\n        ") + line;
    const QByteArray usage = text.toUtf8();
    if (problem == "--help") {
        std::fprintf(stdout, "%s\n", usage.constData());
    } else {
        Fail(problem);
        std::fprintf(stderr, "%s\n", usage.constData());
    }
    return 2;
}

int Finish(int code) {
    errno = 0;
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        const int error = errno ? errno : EIO;
        Fail(QString("the output could not be written: ") + std::strerror(error));
        return code ? code : 1;
    }
    if (const engine::FileError* e = engine::PlayerPrefs::LastSaveError()) {
        Fail(QString("the preferences could not be saved: ") + e->what());
        return code ? code : 1;
    }
    return code;
}

int Fail(const QString& message) {
    QString line = message;
    // Keeps every message on one line, even a usage text of several lines.
    line.replace('\n', ' ');
    std::fprintf(stderr, "veska: %s\n", line.toUtf8().constData());
    return 1;
}
void Out(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}
void OutRaw(const QByteArray& b) { std::fwrite(b.constData(), 1, size_t(b.size()), stdout); }

std::optional<QString> Option(const QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) return args[i + 1];
        if (args[i].startsWith(name + "=")) return args[i].mid(name.size() + 1);
    }
    return std::nullopt;
}
bool Flag(const QStringList& args, const QString& name) { return args.contains(name); }
bool SessionOption(const QStringList& args, std::optional<int>* session) {
    const auto n = Option(args, "--session");
    if (!n) return true;
    bool ok = false;
    *session = n->toInt(&ok);
    return ok && **session >= 0;
}
QStringList Positional(const QStringList& args, const QStringList& withValue) {
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith("--")) {
            if (withValue.contains(a)) ++i;
            continue;
        }
        out << a;
    }
    return out;
}

}  // namespace cli
