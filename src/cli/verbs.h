#pragma once
// Command-line verbs of the `veska` binary. Each verb file registers itself:
//   static const bool registered = cli::RegisterVerb({"records", runRecords, "records dump FILE ..."});
// A verb gets the arguments after its name, prints its product on stdout and returns the exit code.
// Bad input: one line on stderr (use cli::Fail) and a non-zero code, never a crash.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cli {

struct Verb {
    QString name;
    int (*run)(const QStringList& args);
    QString usage;          // one or more lines for --help
    bool needsGui = false;  // runs with a (possibly off-screen) QApplication
    // Every option the verb takes after its name (the global ones aside): those followed by a
    // value, and flags. Anything else starting with "--" is refused before the verb runs.
    QStringList valueOptions = {};
    QStringList flags = {};
};

bool RegisterVerb(const Verb& verb);
const Verb* FindVerb(const QString& name);
std::vector<Verb> AllVerbs();

// Why `args` cannot be given to `verb` (an option it does not take, a missing value, or a call
// for help), or "" when they can.
QString OptionProblem(const Verb& verb, const QStringList& args);
// The verb's usage: on stdout when asked for with --help, else after `problem` on stderr.
// Returns 2: the verb did not run.
int Usage(const Verb& verb, const QString& problem);

// A verb's exit code, made 1 (with one line on stderr) when its output could not be written in
// full or the preferences it changed could not be saved.
int Finish(int code);

// Writes "veska: <message>" to stderr and returns 1.
int Fail(const QString& message);
void Out(const QString& text);     // text + newline to stdout
void OutRaw(const QByteArray& b);  // bytes to stdout, as they are

// Small argument helpers: value of "--name V", presence of "--flag", positional arguments.
std::optional<QString> Option(const QStringList& args, const QString& name);
bool Flag(const QStringList& args, const QString& name);
// "--session N" of the submit verbs: unset, a stored session's number, or (false) bad input.
bool SessionOption(const QStringList& args, std::optional<int>* session);
QStringList Positional(const QStringList& args, const QStringList& optionsWithValue);

}  // namespace cli
