#pragma once
// One assessment session: its header is persisted in the session file; the five task records
// it holds live in files of their own (task folders, or Temp while the session is pending).
#include <memory>
#include <optional>

#include "storage/abstract_storage.h"
#include "storage/crt_storage.h"
#include "storage/date_time.h"
#include "storage/dsst_storage.h"
#include "storage/game_types.h"
#include "storage/nback_storage.h"
#include "storage/questionaire_storage.h"
#include "storage/tmt_storage.h"

namespace veska {

class SessionStorage : public AbstractStorage {
    VESKA_RECORD(SessionStorage, AbstractStorage)
public:
    DateTime TimeStarted;
    DateTime TimeCompleted;                // zero ticks until completed
    std::optional<QString> SessionFileId;  // the session number, assigned at completion
    Games stage = Games::CRT;
    bool tmtSkipped = false;

    // The task records (not part of the session file).
    const std::shared_ptr<CRTStorage>& CRT() const { return crt_; }
    const std::shared_ptr<QuestionaireStorage>& Questionaire() const { return questionaire_; }
    const std::shared_ptr<DSSTStorage>& DSST() const { return dsst_; }
    const std::shared_ptr<NBackStorage>& NBack() const { return nback_; }
    const std::shared_ptr<TMTStorage>& TMT() const { return tmt_; }
    void SetCRT(std::shared_ptr<CRTStorage> r) { crt_ = std::move(r); }
    void SetQuestionaire(std::shared_ptr<QuestionaireStorage> r) { questionaire_ = std::move(r); }
    void SetDSST(std::shared_ptr<DSSTStorage> r) { dsst_ = std::move(r); }
    void SetNBack(std::shared_ptr<NBackStorage> r) { nback_ = std::move(r); }
    void SetTMT(std::shared_ptr<TMTStorage> r) { tmt_ = std::move(r); }
    bool HasAllTaskRecords() const { return crt_ && questionaire_ && dsst_ && nback_ && tmt_; }

private:
    std::shared_ptr<CRTStorage> crt_;
    std::shared_ptr<QuestionaireStorage> questionaire_;
    std::shared_ptr<DSSTStorage> dsst_;
    std::shared_ptr<NBackStorage> nback_;
    std::shared_ptr<TMTStorage> tmt_;
};

// Lists of finished modules per task. Part of the record set, though nothing saves or loads
// it: free-play games are stored one file per game.
class AdHocStorage : public AbstractStorage {
    VESKA_RECORD(AdHocStorage, AbstractStorage)
public:
    std::vector<CRTStorage> CRTModulesCompleted;
    std::vector<NBackStorage> NBackModulesCompleted;
    std::vector<DSSTStorage> DSSTModulesCompleted;
    std::vector<TMTStorage> TMTModulesCompleted;
    std::vector<QuestionaireStorage> QuestionaireModulesCompleted;
};

}  // namespace veska
