// veska records dump|encode|metrics: result files as JSON and back, and the metrics of a task
// result, for support, tests and data checks.
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "cli/verbs.h"
#include "engine/core/log.h"
#include "storage/record_json.h"
#include "storage/game_types.h"
#include "storage/record_types.h"

namespace {

using nlohmann::ordered_json;
using veska::RecordType;

QString typeNames() {
    QStringList names;
    for (const RecordType& t : veska::AllRecordTypes()) names << t.name;
    return names.join(", ");
}

const RecordType* typeFromArgs(const QStringList& args, QString* error) {
    const auto name = cli::Option(args, "--type");
    if (!name) return nullptr;
    if (const RecordType* t = veska::FindRecordType(*name)) return t;
    for (const RecordType& t : veska::AllRecordTypes())
        if (t.name.compare(*name, Qt::CaseInsensitive) == 0) return &t;
    // The task names the other verbs take (CRT, NBack, DSST, TMT, Questionnaire) name their results.
    static const std::pair<veska::Games, const char*> kTaskRecords[] = {{veska::Games::CRT, "CRTStorage"},
                                                                        {veska::Games::NBack, "NBackStorage"},
                                                                        {veska::Games::DSST, "DSSTStorage"},
                                                                        {veska::Games::TMT, "TMTStorage"},
                                                                        {veska::Games::Questionnaire, "QuestionaireStorage"}};
    for (const auto& [game, record] : kTaskRecords)
        if (veska::ToString(game).compare(*name, Qt::CaseInsensitive) == 0) return veska::FindRecordType(record);
    *error = "unknown record type '" + *name + "' (one of " + typeNames() + ", or a task: CRT, NBack, DSST, TMT, Questionnaire)";
    return nullptr;
}

bool readFile(const QString& path, QByteArray* bytes, QString* error) {
    const QFileInfo info(path);
    QString why;
    QFile f(path);
    // The checks run from the most specific cause to the least, and opening the file is the last
    // of them. An empty `why` therefore means that the file is open for reading.
    if (!info.exists()) why = "no such file";
    else if (info.isDir()) why = "is a directory";
    else if (!info.isFile()) why = "not a regular file";
    else if (!f.open(QIODevice::ReadOnly)) why = f.errorString();
    if (!why.isEmpty()) {
        *error = "cannot read " + path + ": " + why;
        return false;
    }
    *bytes = f.readAll();
    // readAll has no failure result of its own and returns whatever it could read, so the error
    // state is checked afterwards. When this returns false here, `bytes` may hold part of the
    // file.
    if (f.error() != QFileDevice::NoError) {
        *error = "cannot read " + path + ": " + f.errorString();
        return false;
    }
    return true;
}

QString dumpJson(const ordered_json& j) {
    // Indents by two spaces and leaves non-ASCII text unescaped. The replace handler puts U+FFFD
    // in place of invalid UTF-8, where the default handler would throw.
    return QString::fromStdString(j.dump(2, ' ', false, ordered_json::error_handler_t::replace));
}

// Warnings met while decoding (entries the type does not know) go to stderr, not into the JSON.
void echoWarnings(const engine::LogCapture& log) {
    for (const QString& line : log.lines()) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

int runDump(const QStringList& args) {
    // Positional is told that --type takes a value, so "FILE --type T" counts as one file and not
    // two.
    const QStringList files = cli::Positional(args, {"--type"});
    if (files.size() != 1) return cli::Fail("usage: veska records dump FILE [--type T]");
    QString error;
    const RecordType* type = typeFromArgs(args, &error);
    if (!error.isEmpty()) return cli::Fail(error);
    QByteArray bytes;
    if (!readFile(files[0], &bytes, &error)) return cli::Fail(error);
    // The guess from file name and content is made only without --type; a type that was given is
    // used even if the content looks different.
    if (!type) type = veska::GuessRecordType(files[0], bytes);
    if (!type) return cli::Fail("cannot tell the record type of " + files[0] + "; give --type (" + typeNames() + ")");
    // The capture must exist before decoding starts, or the warnings would not be in it. They are
    // echoed only once decoding has succeeded.
    engine::LogCapture log;
    try {
        const ordered_json j = veska::FileToJson(type->fields(), bytes);
        echoWarnings(log);
        cli::Out(dumpJson(j));
    } catch (const veska::RecordFormatError& e) {
        return cli::Fail(files[0] + ": not a readable " + type->name + " record: " + QString::fromUtf8(e.what()));
    }
    return 0;
}

int runEncode(const QStringList& args) {
    QString error;
    const RecordType* type = typeFromArgs(args, &error);
    if (!error.isEmpty()) return cli::Fail(error);
    // There is no file name to guess from here, so a missing --type is an error, unlike in dump.
    if (!type) return cli::Fail("usage: veska records encode --type T  (JSON on stdin)");
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return cli::Fail("cannot read standard input");
    const QByteArray text = in.readAll();
    ordered_json j;
    try {
        // The text is parsed as a pointer range, so its length comes from the array and not from a
        // terminating zero.
        j = ordered_json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::parse_error& e) {
        return cli::Fail("input is not JSON: " + QString::fromUtf8(e.what()));
    } catch (const nlohmann::json::out_of_range& e) {
        // Valid JSON, but a number beyond what any field can hold (1e400).
        return cli::Fail("input is not a " + type->name + ": " + QString::fromUtf8(e.what()).section("] ", 1));
    } catch (const std::exception& e) {
        return cli::Fail("cannot read the input: " + QString::fromUtf8(e.what()));
    }
    // Valid JSON such as 3 or [1] parses without error and is stopped here, before a record is
    // created.
    if (!j.is_object()) return cli::Fail("input must be one JSON object");
    std::unique_ptr<veska::AbstractStorage> record = type->create();
    try {
        veska::RecordFromJson(*record, j);
    } catch (const veska::RecordJsonError& e) {
        return cli::Fail("input is not a " + type->name + ": " + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return cli::Fail("input is not a " + type->name + ": " + QString::fromUtf8(e.what()));
    }
    engine::LogCapture log;
    QByteArray bytes;
    try {
        // The whole file is built in memory before anything is written, so a failed encoding
        // leaves stdout empty.
        bytes = record->FileBytes();
    } catch (const std::exception& e) {
        return cli::Fail("cannot encode the " + type->name + ": " + QString::fromUtf8(e.what()));
    }
    echoWarnings(log);
    cli::OutRaw(bytes);
    // Pushes the record out of the stdio buffer before the verb returns.
    std::fflush(stdout);
    return 0;
}

int runMetrics(const QStringList& args) {
    const QStringList files = cli::Positional(args, {"--type"});
    if (files.size() != 1) return cli::Fail("usage: veska records metrics FILE --type T");
    QString error;
    const RecordType* type = typeFromArgs(args, &error);
    if (!error.isEmpty()) return cli::Fail(error);
    // Metrics never guess the type, so --type is required even for a file that dump could
    // recognise.
    if (!type) return cli::Fail("usage: veska records metrics FILE --type T");
    QByteArray bytes;
    if (!readFile(files[0], &bytes, &error)) return cli::Fail(error);
    std::unique_ptr<veska::AbstractStorage> record = type->create();
    engine::LogCapture log;
    try {
        record->LoadFileBytes(bytes);
    } catch (const veska::RecordFormatError& e) {
        return cli::Fail(files[0] + ": not a readable " + type->name + " record: " + QString::fromUtf8(e.what()));
    }
    // A record can load correctly and still have no metrics, because only the task results named
    // in the message have them.
    const auto metrics = veska::RecordMetrics(*record);
    if (!metrics) return cli::Fail(type->name + " is not a task result; metrics exist for CRTStorage, NBackStorage, "
                                                "DSSTStorage, TMTStorage and QuestionaireStorage");
    echoWarnings(log);
    cli::Out(dumpJson(*metrics));
    return 0;
}

int runRecords(const QStringList& args) {
    if (args.isEmpty()) return cli::Fail("usage: veska records dump|encode|metrics ...");
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (sub == "dump") return runDump(rest);
    if (sub == "encode") return runEncode(rest);
    if (sub == "metrics") return runMetrics(rest);
    return cli::Fail("unknown records command '" + sub + "' (dump, encode or metrics)");
}

const bool registered = cli::RegisterVerb(
    {"records", runRecords,
     "records dump FILE [--type T]      a result file as JSON (entries in file order)\n"
     "records encode --type T           JSON on stdin -> record file bytes on stdout\n"
     "records metrics FILE --type T     computed metrics and score of a task result",
     false,
     {"--type"}});

}  // namespace
