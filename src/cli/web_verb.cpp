// veska web body --part N: the exact JSON body the web backend would receive for part N of the
// newest stored session of the selected user (nothing is sent).
#include <exception>

#include "cli/verbs.h"
#include "storage/master_storage.h"
#include "web/kivra_data.h"
#include "web/web_submission.h"

namespace {

int runWeb(const QStringList& args) {
    const QStringList pos = cli::Positional(args, {"--part"});
    if (pos.value(0) != "body" || pos.size() != 1) return cli::Fail("usage: web body --part N");
    bool ok = false;
    const int part = cli::Option(args, "--part").value_or("").toInt(&ok);
    if (!ok || part < 1 || part > 5) return cli::Fail("--part needs 1 (questionnaire) to 5 (Trails)");
    try {
        veska::MasterStorage& storage = veska::MasterStorage::Instance();
        if (!storage.HasUser()) return cli::Fail("no user is selected in this home");
        const int total = storage.GetTotalSessionsCount();
        if (total == 0) return cli::Fail("no completed session is stored for the selected user");
        const auto sessions = storage.GetSessions(total - 1, 1);
        if (sessions.empty()) return cli::Fail("the newest session could not be read");
        cli::Out(veska::WebSubmission::RequestBody(veska::KivraData::Part(*sessions.front(), part)));
        return 0;
    } catch (const std::exception& e) {
        return cli::Fail(QString("cannot build part ") + QString::number(part) + ": " + e.what());
    }
}

const bool registered = cli::RegisterVerb(
    {"web", runWeb, "web body --part N   the JSON body of part N (1-5) of the newest session, as it would be sent", false, {"--part"}});

}  // namespace
