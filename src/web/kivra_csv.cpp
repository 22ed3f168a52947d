// The CSV text of one task of a session, as the partner study receives it: the export's task
// block of that result (no user block, no session header).
#include "app/app_manager.h"
#include "reports/csv_export.h"
#include "storage/session_storage.h"
#include "web/kivra_data.h"

namespace veska {

namespace {
template <class R>
const R& Need(const std::shared_ptr<R>& r, const char* task) {
    if (!r) throw MissingResult(std::string("the session holds no ") + task + " result");
    return *r;
}
}  // namespace

QString KivraData::CsvText(const SessionStorage& session, Games game) {
    constexpr PlatformTypes platform = AppManager::PlatformType;
    switch (game) {
        case Games::CRT: return csv::TaskBlock(Need(session.CRT(), "Spotter"), platform);
        case Games::NBack: return csv::TaskBlock(Need(session.NBack(), "Symbol Check"), platform);
        case Games::DSST: return csv::TaskBlock(Need(session.DSST(), "Code Breaker"), platform);
        case Games::TMT: return csv::TaskBlock(Need(session.TMT(), "Trails"), platform);
        case Games::Questionnaire: return csv::TaskBlock(Need(session.Questionaire(), "questionnaire"), platform);
    }
    return QString();
}

}  // namespace veska
