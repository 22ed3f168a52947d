// veska export csv | report: the CSV text an export button writes, or the RTF document of the
// e-mailed report (graph drawn off screen), for one user and one selection, on stdout or into a file.
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <exception>
#include <optional>

#include "cli/verbs.h"
#include "engine/core/application.h"
#include "engine/core/prefs.h"
#include "engine/runtime.h"
#include "reports/csv_export.h"
#include "reports/email_report.h"
#include "reports/report_generator.h"
#include "storage/atomic_file.h"
#include "storage/master_storage.h"

namespace {

const char* kUsage =
    "usage: veska export csv|report [--user ID] (--full | --context NAME [--negative-index N] [--game G]) [--out FILE]";

bool parseInt(const QString& text, int min, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min) return false;
    *out = v;
    return true;
}

// The users that have a folder in the data folder.
QStringList userFolders() {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QStringList ids;
    for (const QString& name : QDir(engine::Application::persistentDataPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (number.match(name).hasMatch()) ids << name;
    return ids;
}

// --user, else the selected user, else the only one there is.
bool resolveUser(const QStringList& args, int* user, QString* error) {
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

int writeOut(const QStringList& args, const QByteArray& bytes) {
    if (const auto out = cli::Option(args, "--out")) {
        if (QFileInfo(*out).isDir()) return cli::Fail(*out + " is a folder; give --out a file name");
        try {
            veska::WriteFileAtomically(*out, bytes);
        } catch (const std::exception& e) {
            return cli::Fail(QString::fromUtf8(e.what()));
        }
        return 0;
    }
    cli::OutRaw(bytes);
    return 0;
}

// The user and what the export covers; the exit code of a bad request instead.
std::optional<int> readRequest(const QStringList& args, int* user, veska::ReportScope* scope) {
    if (!cli::Positional(args, {"--user", "--context", "--negative-index", "--game", "--out"}).isEmpty())
        return cli::Fail(kUsage);
    QString error;
    if (!resolveUser(args, user, &error) || !parseScope(args, scope, &error)) return cli::Fail(error);
    return std::nullopt;
}

int runCsv(const QStringList& args) {
    int user = 0;
    veska::ReportScope scope;
    if (const std::optional<int> bad = readRequest(args, &user, &scope)) return *bad;
    try {
        veska::MasterStorage storage(user);
        const QString text = veska::csv::Build(storage, scope, veska::ReportGenerator::platformType);
        return writeOut(args, text.toUtf8());
    } catch (const std::out_of_range&) {
        return cli::Fail("the window asked for lies outside the stored results (check --negative-index)");
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
}

// The report's graph drawn off screen. The graphs read the selected user's results, so the report's
// user is selected for the picture (in memory only) and the selection put back afterwards.
QImage renderGraph(int user, const veska::ReportScope& scope) {
    const bool hadSelected = engine::PlayerPrefs::HasKey("SelectedUser");
    const int selected = engine::PlayerPrefs::GetInt("SelectedUser");
    engine::PlayerPrefs::SetInt("SelectedUser", user);
    veska::MasterStorage::NewInstance();
    engine::Runtime rt;
    veska::AppManager::Ensure();
    const QImage picture = veska::RenderReportGraph(scope, rt.world());
    if (hadSelected) engine::PlayerPrefs::SetInt("SelectedUser", selected);
    else engine::PlayerPrefs::DeleteKey("SelectedUser");
    veska::MasterStorage::NewInstance();
    return picture;
}

// The same document the report button saves, built straight through (no pacing over frames).
int runReport(const QStringList& args) {
    int user = 0;
    veska::ReportScope scope;
    if (const std::optional<int> bad = readRequest(args, &user, &scope)) return *bad;
    try {
        veska::MasterStorage storage(user);
        veska::ReportBuilder builder(storage, scope, veska::ReportGenerator::platformType);
        if (!veska::ReportBuilder::IsRoutine(builder.routine()))
            return cli::Fail("unknown report '" + builder.routine() +
                             "' (DetailedReport, SevenSession, SingleSession or IndividualGameReport)");
        while (builder.Step()) {
        }
        if (builder.empty()) return cli::Fail("nothing is stored for this report");
        const QImage picture = renderGraph(user, scope);
        const QString rtf = veska::report::ToRtf(builder.text(), veska::EmailReport::PictureBytes(picture));
        return writeOut(args, rtf.toLatin1());
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
}

int runExport(const QStringList& args) {
    if (!args.isEmpty() && args.first() == "csv") return runCsv(args.mid(1));
    if (!args.isEmpty() && args.first() == "report") return runReport(args.mid(1));
    return cli::Fail(kUsage);
}

const bool registered = cli::RegisterVerb(
    {"export", runExport,
     "export csv|report [--user ID] (--full | --context NAME [--negative-index N] [--game G]) [--out FILE]\n"
     "                                  the CSV text or the RTF report of an export (stdout unless --out)",
     true,
     {"--user", "--context", "--negative-index", "--game", "--out"},
     {"--full"}});

}  // namespace
