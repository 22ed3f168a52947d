// veska dev generate: bulk random results for one user (development and load testing).
#include <nlohmann/json.hpp>

#include "cli/verbs.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "storage/atomic_file.h"
#include "storage/test_data.h"

namespace {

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
        return cli::Fail("usage: veska dev generate --sessions N [--user ID] [--seed S]");
    int user = 0;
    if (const auto u = cli::Option(args, "--user")) {
        if (!parseInt(*u, 0, &user)) return cli::Fail("--user needs a user id (a whole number from 0)");
    } else if (engine::PlayerPrefs::HasKey("SelectedUser")) {
        user = engine::PlayerPrefs::GetInt("SelectedUser");
    } else {
        return cli::Fail("no user selected; give --user ID");
    }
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

int runDev(const QStringList& args) {
    if (!args.isEmpty() && args.first() == "generate") return runGenerate(args.mid(1));
    return cli::Fail("usage: veska dev generate --sessions N [--user ID] [--seed S]");
}

const bool registered = cli::RegisterVerb(
    {"dev", runDev,
     "dev generate --sessions N [--user ID] [--seed S]\n"
     "                                  random test results (5 free-play games per session)"});

}  // namespace
