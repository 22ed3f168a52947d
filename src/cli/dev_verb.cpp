// veska dev generate: bulk random results for one user (development and load testing).
// veska dev platform-server / web-server: the local peers in the foreground, for demos and checks.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "app/menu/user_select.h"
#include "cli/verbs.h"
#include "devservers/platform_server.h"
#include "devservers/web_server.h"
#include "engine/core/application.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "storage/atomic_file.h"
#include "storage/test_data.h"

namespace {

// Offers three development tools behind one verb, with runDev choosing by the first argument. The
// generator fills one user's storage with random results and makes that user visible in the
// preferences. The two servers follow one path: serverOptions reads what they share, the runner
// adds its own failure settings and binds the port, and serve prints the announcement and handles
// requests. Binding has to come before serve, because the settings and the announcement are taken
// from the bound server. The small parser here writes its output only when the number is valid and
// not below the minimum.
bool parseInt(const QString& text, int min, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min) return false;
    *out = v;
    return true;
}

int runGenerate(const QStringList& args) {
    veska::DataStorageScript::Options options;
    const auto sessions = cli::Option(args, "--sessions");
    if (!sessions || !parseInt(*sessions, 0, &options.sessions))
        return cli::Fail("usage: veska dev generate --sessions N [--user ID] [--seed S] [--trials N | --part-generator]");
    int user = 0;
    if (const auto u = cli::Option(args, "--user")) {
        if (!parseInt(*u, 0, &user)) return cli::Fail("--user needs a user id (a whole number from 0)");
    } else if (engine::PlayerPrefs::HasKey("SelectedUser")) {
        user = engine::PlayerPrefs::GetInt("SelectedUser");
    } else {
        return cli::Fail("no user selected; give --user ID");
    }
    // Complete, realistic games unless a fixed trial count or the 10 to 14 trials of the
    // original generator are asked for.
    options.complete = true;
    const bool partGenerator = cli::Flag(args, "--part-generator");
    if (const auto trials = cli::Option(args, "--trials")) {
        if (partGenerator) return cli::Fail("--trials and --part-generator do not go together");
        // A fixed trial count per task record (17 gives Trails results with a whole path).
        int n = 0;
        if (!parseInt(*trials, 1, &n)) return cli::Fail("--trials needs a whole number from 1");
        options.minTrials = options.maxTrials = n;
        options.complete = false;
    }
    if (partGenerator) options.complete = false;
    if (const auto seed = cli::Option(args, "--seed")) {
        bool ok = false;
        const qulonglong s = seed->toULongLong(&ok);
        if (!ok) return cli::Fail("--seed needs a whole number");
        engine::Random::InitState(s);
    }
    try {
        // Disposable data: files are still written whole, without waiting for the device.
        veska::SetFlushToDevice(false);
        veska::MasterStorage storage(user);
        const auto totals = veska::DataStorageScript::Generate(storage, options);
        // The user the results went to is one the app lists, and the selected one when none was,
        // so the history, exports and screenshots of this home show them at once.
        std::vector<int> ids = veska::UserSelectController::GetUserIDs();
        if (std::find(ids.begin(), ids.end(), user) == ids.end()) {
            ids.push_back(user);
            veska::UserSelectController::SaveUserIds(ids);
        }
        if (!engine::PlayerPrefs::HasKey("SelectedUser")) engine::PlayerPrefs::SetInt("SelectedUser", user);
        engine::PlayerPrefs::Save();
        nlohmann::ordered_json j;
        j["user"] = user;
        j["totalSessions"] = totals.totalSessions;
        j["CRTGAMESCOUNT_both"] = totals.crtGamesBoth;
        cli::Out(QString::fromStdString(j.dump()));
    } catch (const std::exception& e) {
        return cli::Fail(QString::fromUtf8(e.what()));
    }
    return 0;
}

// Both usage texts must begin with "usage: ", as runDev cuts off those seven characters when it
// joins them into one message.
const char* kPlatformUsage =
    "usage: veska dev platform-server [--port P] [--configure] [--fail-topic NAME [--fail-times N]] [--meta-status 409|410]";
const char* kWebUsage = "usage: veska dev web-server [--port P] [--configure] [--fail-path PATH [--fail-times N]]";

// --port and --fail-times; false with a message on stderr already written.
bool serverOptions(const QStringList& args, const QString& failOption, int* port, int* failTimes, int* rc) {
    *port = 0;
    *failTimes = -1;
    // Port 0 stays the default and leaves the choice to the system. A value such as 70000 passes
    // parseInt and is already in *port when the upper limit refuses it, so callers must not use
    // the outputs after a false return.
    if (const auto p = cli::Option(args, "--port")) {
        if (!parseInt(*p, 0, port) || *port > 65535) {
            *rc = cli::Fail("--port needs a port number from 0 to 65535 (0: any free port)");
            return false;
        }
    }
    if (const auto n = cli::Option(args, "--fail-times")) {
        // A failure count means nothing without the thing that is to fail, so it is refused alone.
        // When --fail-times is left out, failTimes keeps its -1.
        if (!cli::Option(args, failOption)) {
            *rc = cli::Fail("--fail-times needs " + failOption);
            return false;
        }
        if (!parseInt(*n, 1, failTimes)) {
            *rc = cli::Fail("--fail-times needs a whole number from 1");
            return false;
        }
    }
    return true;
}

// Configures the installation if asked, prints the announcement line and serves until killed.
int serve(devservers::LocalServer& server, const QStringList& args, const std::string& section,
          const devservers::Json& settings, const devservers::Json& announce) {
    // The settings are merged into the home's settings.json before the announcement is printed, so
    // whoever waits for that line finds the file already written. If the merge fails, nothing is
    // announced or served.
    if (cli::Flag(args, "--configure")) {
        QString error;
        if (!devservers::MergeSettings(engine::Application::home() + "/settings.json", section, settings, &error))
            return cli::Fail(error);
    }
    cli::Out(QString::fromStdString(announce.dump()));
    // Output to a pipe is buffered and ServeHere keeps the process busy, so without the flush a
    // program waiting for the announcement might not see it.
    std::fflush(stdout);
    server.SetLogRequests(true);
    server.ServeHere();
    return 0;
}

// Checks all options before the server is built, then binds and hands over to serve. When
// serverOptions returns false it has already reported the error, and rc carries the exit code.
int runPlatformServer(const QStringList& args) {
    int port = 0, rc = 0;
    devservers::PlatformServer::Options options;
    if (!serverOptions(args, "--fail-topic", &port, &options.failTimes, &rc)) return rc;
    if (const auto topic = cli::Option(args, "--fail-topic")) {
        // The topic is compared with the server's own list, so a misspelt name is refused instead
        // of quietly failing nothing.
        const auto& topics = devservers::PlatformServer::Topics();
        if (std::find(topics.begin(), topics.end(), topic->toStdString()) == topics.end())
            return cli::Fail("--fail-topic needs one of the topics veskait_pdq5, veskait_spotter, veskait_symbol_check, "
                             "veskait_code_breaker, veskait_trails");
        options.failTopic = *topic;
    }
    if (const auto status = cli::Option(args, "--meta-status")) {
        // The text itself is compared, so the later toInt cannot fail and needs no check.
        if (*status != "409" && *status != "410") return cli::Fail("--meta-status needs 409 or 410");
        options.metaStatus = status->toInt();
    }
    devservers::PlatformServer server(options);
    QString error;
    if (!server.Bind(port, &error)) return cli::Fail(error);
    return serve(server, args, "nimbo", server.settings(), server.announcement());
}

// Takes the same steps as runPlatformServer, with a request path in place of a topic and the
// settings stored under "web".
int runWebServer(const QStringList& args) {
    int port = 0, rc = 0;
    devservers::WebServer::Options options;
    if (!serverOptions(args, "--fail-path", &port, &options.failTimes, &rc)) return rc;
    if (const auto path = cli::Option(args, "--fail-path")) {
        // The path must match one of these exactly; "/api/game/1/" with a trailing slash is
        // refused.
        static const QStringList paths = {"/api/game/1", "/api/game/2", "/api/game/3", "/api/game/4", "/api/game/5", "/echo"};
        if (!paths.contains(*path)) return cli::Fail("--fail-path needs one of " + paths.join(", "));
        options.failPath = *path;
    }
    devservers::WebServer server(options);
    QString error;
    if (!server.Bind(port, &error)) return cli::Fail(error);
    return serve(server, args, "web", server.settings(), server.announcement());
}

int runDev(const QStringList& args) {
    const QString sub = args.value(0);
    if (sub == "generate") return runGenerate(args.mid(1));
    if (sub == "platform-server") return runPlatformServer(args.mid(1));
    if (sub == "web-server") return runWebServer(args.mid(1));
    return cli::Fail(QString("usage: veska dev generate --sessions N [--user ID] [--seed S] [--trials N | --part-generator]\n       ") +
                     QString(kPlatformUsage).mid(7) + "\n       " + QString(kWebUsage).mid(7));
}

const bool registered = cli::RegisterVerb(
    {"dev", runDev,
     "dev generate --sessions N [--user ID] [--seed S] [--trials N | --part-generator]\n"
     "                                  plausible test results: complete games (Spotter 40 trials, Trails 17\n"
     "                                  segments, ...) by a different person each session, 5 free-play games\n"
     "                                  per session; --trials N a fixed count, --part-generator 10 to 14 trials\n"
     "dev platform-server [--port P] [--configure] [--fail-topic NAME [--fail-times N]] [--meta-status 409|410]\n"
     "                                  a local research platform (portal, OAuth, Kafka REST proxy)\n"
     "dev web-server [--port P] [--configure] [--fail-path PATH [--fail-times N]]\n"
     "                                  a local web results backend and echo service",
     false,
     {"--sessions", "--user", "--seed", "--trials", "--port", "--fail-path", "--fail-times", "--fail-topic", "--meta-status"},
     {"--configure", "--part-generator"}});

}  // namespace
