// veska: opens the app (no verb) or runs one command-line verb. Global options come first or
// anywhere: --home DIR, --edition clinic|nimbo|kivra|web, --lang NAME, --help, --version.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <unistd.h>

#include "cli/app_main.h"
#include "app/editions.h"
#include "cli/verbs.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "platform_link/nimbo_link.h"
#include "web/web_flow.h"

namespace {

// The one usage text: --help prints it, and the manual page is made from it at build time.
void printHelp() {
    std::printf(
        "VESKA-it %s - cognitive assessment\n\n"
        "usage: veska [--home DIR] [--edition clinic|nimbo|kivra|web] [--lang NAME]\n"
        "       veska [--home DIR] VERB ...\n"
        "       veska --help | --version | VERB --help\n\n"
        "options:\n"
        "  --home DIR        keep results (DIR/data) and preferences (DIR/prefs) in DIR;\n"
        "                    default ~/.local/share/veska-it\n"
        "  --edition E       clinic (default), nimbo, kivra or web\n"
        "  --lang NAME       interface language, e.g. English, German, Arabic\n\n"
        "verbs:\n",
        VESKA_VERSION);
    for (const cli::Verb& v : cli::AllVerbs()) {
        for (const QString& line : v.usage.split('\n'))
            std::printf("  %s\n", line.toUtf8().constData());
    }
    std::printf(
        "\nenvironment:\n"
        "  VESKA_ASSETS=DIR  the app's assets (default: share/veska-it beside the installed binary)\n"
        "  VESKA_LOG=1       echo the log on stderr while a verb runs\n"
        "  QT_QPA_PLATFORM   the Qt platform of the window (offscreen for verbs)\n");
}

// Where a window could open: an X or Wayland session, or a Qt platform chosen by hand.
bool HasDisplay() {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

int NoDisplay() {
    std::fprintf(stderr,
                 "veska: the app needs a display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); the verbs run "
                 "without one, e.g. veska --home DIR autoplay (see veska --help)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt wants a private runtime folder; without a session (CI, off screen) make our own quietly.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString dir = QDir::tempPath() + "/runtime-veska-" + QString::number(getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

    // Global options, taken out wherever they stand.
    AppOptions options;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) -> bool {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--home") {
            if (!value(options.home)) return cli::Fail("--home needs a folder");
        } else if (a == "--edition") {
            if (!value(options.edition)) return cli::Fail("--edition needs clinic, nimbo, kivra or web");
        } else if (a == "--lang") {
            if (!value(options.language)) return cli::Fail("--lang needs a language name");
        } else if (a == "--help" || a == "-h") {
            if (rest.isEmpty()) {
                printHelp();
                return 0;
            }
            rest << a;
        } else if (a == "--version") {
            std::printf("veska %s\n", VESKA_VERSION);
            return 0;
        } else {
            rest << a;
        }
    }
    // Every verb that opens scenes opens them as this edition.
    if (veska::EntrySceneFor(options.edition).isEmpty())
        return cli::Fail("unknown edition '" + options.edition + "' (clinic, nimbo, kivra or web)");
    if (!options.home.isEmpty()) engine::Application::SetHome(options.home);
    // The research-platform link and the web editions' flow of this run: the app's or the verb's.
    veska::NimboLink platformLink;
    veska::WebFlowContext webFlow;

    if (rest.isEmpty()) {
        if (!HasDisplay()) return NoDisplay();
        if (const QString problem = engine::Application::assetsProblem(); !problem.isEmpty()) return cli::Fail(problem);
        return RunApp(argc, argv, options);
    }

    const QString verbName = rest.takeFirst();
    const cli::Verb* verb = cli::FindVerb(verbName);
    if (!verb) return cli::Fail("unknown command '" + verbName + "' (see veska --help)");
    // Asked for help, or given an option it does not take, a verb shows how to call it and does
    // not run.
    if (const QString problem = cli::OptionProblem(*verb, rest); !problem.isEmpty()) return cli::Usage(*verb, problem);
    if (verb->needsGui && rest.contains("--realtime") && !HasDisplay()) return NoDisplay();
    // Every verb reads the shipped assets (strings, artwork, schemas): without them it would
    // print or draw nothing true.
    if (const QString problem = engine::Application::assetsProblem(); !problem.isEmpty()) return cli::Fail(problem);

    // Verbs print their product on stdout; the log stays out of the way unless asked for.
    engine::Debug::SetEcho(qEnvironmentVariableIsSet("VESKA_LOG"));
    if (verb->needsGui && !rest.contains("--realtime") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!verb->needsGui) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetupApplicationServices(options);
    return cli::Finish(verb->run(rest));
}
