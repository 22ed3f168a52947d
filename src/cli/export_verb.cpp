// veska export csv | report: the CSV text an export button writes, or the RTF document of the
// e-mailed report (graph drawn off screen), for one user and one selection, on stdout or into a file.
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

#include "cli/verbs.h"
#include "engine/core/application.h"
#include "engine/core/durable_file.h"
#include "engine/core/prefs.h"
#include "app/editions.h"
#include "engine/runtime.h"
#include "reports/csv_export.h"
#include "reports/email_report.h"
#include "reports/report_generator.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace {

const char* kUsage =
    "usage: veska export csv|report|summary [--user ID] (--full | --context NAME [--negative-index N] [--game G]) [--out FILE]";

// Writes *out only on success, so a default already in the scope survives bad text. Text that is
// not a whole number and values below min both give false.
bool parseInt(const QString& text, int min, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min) return false;
    *out = v;
    return true;
}

// The users that have a folder in the data folder.
QStringList userFolders() {
    // Only folder names made wholly of digits count as users, so other folders beside them are
    // passed over.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QStringList ids;
    for (const QString& name : QDir(engine::Application::persistentDataPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (number.match(name).hasMatch()) ids << name;
    return ids;
}

// --user, else the selected user, else the only one there is.
bool resolveUser(const QStringList& args, int* user, QString* error) {
    // The folders are read even when --user is given, because the chosen id is checked against
    // them at the end.
    const QStringList ids = userFolders();
    if (const auto u = cli::Option(args, "--user")) {
        if (!parseInt(*u, 0, user)) {
            *error = "--user needs a user id (a whole number from 0)";
            return false;
        }
    } else if (engine::PlayerPrefs::HasKey("SelectedUser")) {
        *user = engine::PlayerPrefs::GetInt("SelectedUser");
    } else if (ids.size() == 1) {
        *user = ids.first().toInt();
    } else {
        *error = ids.isEmpty() ? QStringLiteral("no user has any data here")
                               : "no user selected and several users have data (" + ids.join(", ") + "); give --user ID";
        return false;
    }
    // Applies to all three ways of choosing, so a selected user whose folder is gone is reported
    // here instead of giving an empty export.
    if (!ids.contains(QString::number(*user))) {
        *error = "user " + QString::number(*user) + " has no data here";
        return false;
    }
    return true;
}

bool parseScope(const QStringList& args, veska::ReportScope* scope, QString* error) {
    scope->full = cli::Flag(args, "--full");
    const auto context = cli::Option(args, "--context");
    if (scope->full && context) {
        *error = "give either --full or --context, not both";
        return false;
    }
    // What the export covers is always said: the whole history or one screen's window.
    static const QStringList kContexts = {"SevenSession", "SingleSession", "IndividualGameReport"};
    if (!scope->full && !context) {
        *error = "give --full or --context NAME (one of " + kContexts.join(", ") + ")";
        return false;
    }
    if (context && !kContexts.contains(*context)) {
        *error = "unknown context '" + *context + "' (one of " + kContexts.join(", ") + ")";
        return false;
    }
    if (context) scope->context = *context;
    if (const auto n = cli::Option(args, "--negative-index")) {
        if (!parseInt(*n, 0, &scope->negativeIndex)) {
            *error = "--negative-index needs a whole number from 0";
            return false;
        }
    }
    if (const auto g = cli::Option(args, "--game")) {
        const auto game = veska::GamesFromString(*g);
        if (!game) {
            *error = "unknown game '" + *g + "' (one of CRT, NBack, DSST, TMT, Questionnaire)";
            return false;
        }
        scope->specificGame = *game;
    }
    return true;
}

// What an export into FILE cut short (killed) can leave beside it, holding the patient's details:
// "FILE.XXXXXX" or, from an older summary, "FILE.part". Exports are made in an unnamed file and
// named only once complete, so only an older version, or a kill in the instant between naming
// the new file beside an older FILE and putting it over it, leaves one. Removed before the next
// export into FILE.
void removeCutShort(const QString& file) {
    const QFileInfo info(file);
    const QDir dir = info.absoluteDir();
    QStringList names;
    for (const QString& name : dir.entryList({info.fileName() + ".??????"}, QDir::Files | QDir::Hidden))
        if (engine::IsTemporaryFileOf(name, info.fileName())) names << dir.filePath(name);
    if (QFileInfo(file + ".part").isFile()) names << file + ".part";
    engine::RemoveFilesDurably(names);
}

int writeOut(const QStringList& args, const QByteArray& bytes) {
    if (const auto out = cli::Option(args, "--out")) {
        removeCutShort(*out);
        try {
            veska::WriteExportFile(*out, bytes);
        } catch (const std::exception& e) {
            return cli::Fail(QString::fromUtf8(e.what()));
        }
        return 0;
    }
    cli::OutRaw(bytes);
    return 0;
}

// Said on stderr; the export itself names each one at its end.
void warnLeftOut(int count) {
    if (count <= 0) return;
    std::fprintf(stderr, "veska: warning: %d stored result%s could not be read and %s not in the export\n", count,
                 count == 1 ? "" : "s", count == 1 ? "is" : "are");
}

// The user and what the export covers; the exit code of a bad request instead.
std::optional<int> readRequest(const QStringList& args, int* user, veska::ReportScope* scope) {
    if (!cli::Positional(args, {"--user", "--context", "--negative-index", "--game", "--out"}).isEmpty())
        return cli::Fail(kUsage);
    QString error;
    if (!resolveUser(args, user, &error) || !parseScope(args, scope, &error)) return cli::Fail(error);
    if (const auto out = cli::Option(args, "--out"); out && QFileInfo(*out).isDir())
        return cli::Fail(*out + " is a folder; give --out a file name");
    return std::nullopt;
}

int runCsv(const QStringList& args) {
    int user = 0;
    veska::ReportScope scope;
    if (const std::optional<int> bad = readRequest(args, &user, &scope)) return *bad;
    try {
        veska::MasterStorage storage(user);
        // Written as it is made: a long history is never held whole.
        int leftOut = 0;
        if (const auto out = cli::Option(args, "--out")) {
            removeCutShort(*out);
            engine::DurableFileWriter file(*out, true, engine::Temporary::Unnamed);
            leftOut = veska::csv::Write(storage, scope, veska::AppManager::PlatformType,
                                        [&file](const QString& piece) { file.Append(piece.toUtf8()); });
            file.Commit();
        } else {
            leftOut = veska::csv::Write(storage, scope, veska::AppManager::PlatformType,
                                        [](const QString& piece) { cli::OutRaw(piece.toUtf8()); });
        }
        warnLeftOut(leftOut);
        return 0;
    } catch (const std::out_of_range&) {
        return cli::Fail("the window asked for lies outside the stored results (check --negative-index)");
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
}

// The report's text built straight through (no pacing over frames), with what its summary needs.
struct BuiltReport {
    std::unique_ptr<veska::ReportBuilder> builder;
    veska::SummaryCollector collector;
};

std::optional<int> buildReport(const veska::MasterStorage& storage, const veska::ReportScope& scope, BuiltReport* out) {
    out->builder = std::make_unique<veska::ReportBuilder>(storage, scope, veska::AppManager::PlatformType);
    if (!veska::ReportBuilder::IsRoutine(out->builder->routine()))
        return cli::Fail("unknown report '" + out->builder->routine() +
                         "' (DetailedReport, SevenSession, SingleSession or IndividualGameReport)");
    out->builder->SetCollector(&out->collector);
    while (out->builder->Step()) {
    }
    if (out->builder->empty()) return cli::Fail("nothing is stored for this report");
    return std::nullopt;
}

using MakeFromReport = std::function<int(const veska::MasterStorage&, const veska::ReportScope&, const BuiltReport&)>;

// What the report verbs share: the request, the user's storage with the app's strings (and --lang),
// and the report text; `make` writes what the verb makes of it.
int withReport(const QStringList& args, bool needsOut, const MakeFromReport& make) {
    int user = 0;
    veska::ReportScope scope;
    if (const std::optional<int> bad = readRequest(args, &user, &scope)) return *bad;
    if (needsOut && !cli::Option(args, "--out")) return cli::Fail("export summary needs --out FILE.pdf");
    try {
        engine::Runtime rt;  // the strings table (and --lang) come with the app manager
        veska::AppManager::Ensure();
        veska::MasterStorage storage(user);
        BuiltReport r;
        if (const std::optional<int> bad = buildReport(storage, scope, &r)) return *bad;
        const int code = make(storage, scope, r);
        if (code == 0) warnLeftOut(int(storage.UnreadableFiles().size()));
        return code;
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
}

// The same document the report button saves.
int runReport(const QStringList& args) {
    return withReport(args, false, [&](const veska::MasterStorage&, const veska::ReportScope& scope, const BuiltReport& r) {
        const QImage picture = veska::ReportPicture(r.collector, scope, veska::ReportChartTexts(scope));
        const QString rtf = veska::report::ToRtf(r.builder->text(), veska::EmailReport::PictureBytes(picture));
        return writeOut(args, rtf.toLatin1());
    });
}

// The PDF summary the report button saves beside the document, in the app's language.
int runSummary(const QStringList& args) {
    return withReport(args, true, [&](const veska::MasterStorage& storage, const veska::ReportScope& scope, const BuiltReport& r) {
        const veska::SummaryContext context =
            veska::EmailReport::ContextFor(storage.userData, scope, *r.builder, veska::AppManager::PlatformType);
        QString error;
        removeCutShort(*cli::Option(args, "--out"));
        if (!veska::WriteSummaryPdf(*cli::Option(args, "--out"), storage, context, r.collector, r.builder->text(), &error))
            return cli::Fail(error);
        return 0;
    });
}

int runExport(const QStringList& args) {
    if (!args.isEmpty() && args.first() == "csv") return runCsv(args.mid(1));
    if (!args.isEmpty() && args.first() == "report") return runReport(args.mid(1));
    if (!args.isEmpty() && args.first() == "summary") return runSummary(args.mid(1));
    return cli::Fail(kUsage);
}

const bool registered = cli::RegisterVerb(
    {"export", runExport,
     "export csv|report|summary [--user ID] (--full | --context NAME [--negative-index N] [--game G]) [--out FILE]\n"
     "                                  the CSV text or the RTF report of an export (stdout unless --out),\n"
     "                                  or the report's PDF summary (--out F.pdf)",
     true,
     {"--user", "--context", "--negative-index", "--game", "--out"},
     {"--full"}});

}  // namespace
