#include "platform_link/nimbo_queue.h"

#include <QFileInfo>
#include <QStringList>
#include <exception>

#include "app/app_manager.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/world.h"
#include "platform_link/nimbo_data.h"
#include "platform_link/nimbo_prefs.h"
#include "storage/master_storage.h"

namespace veska {

namespace {

constexpr const char* kSentCountKey = "NimboSentSessionsCount";

bool hasLegacyPartKeys() {
    for (NimboPart p : NimboPartPrefs::All)
        if (engine::PlayerPrefs::HasKey(NimboPartPrefs::Key(p))) return true;
    return false;
}

// Why a part of the session cannot become a record, or "" when it can.
QString buildProblem(const SessionStorage& s, NimboPart part) {
    try {
        switch (part) {
            case NimboPart::Questionnaire: NimboData::QuestionnaireData(s); break;
            case NimboPart::Spotter: NimboData::CRTData(s); break;
            case NimboPart::SymbolCheck: NimboData::NBackData(s); break;
            case NimboPart::CodeBreaker: NimboData::DSSTData(s); break;
            case NimboPart::Trails: NimboData::TMTData(s); break;
        }
    } catch (const NimboDataError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// False (and why, in `problem`) when the state could not be stored.
bool save(const NimboQueue::Entry& e, QString* problem = nullptr) {
    try {
        e.record.Save(e.path);
        return true;
    } catch (const std::exception& ex) {
        engine::Debug::LogError("NIMBO: could not store the delivery state " + e.path + ": " + ex.what());
        if (problem) *problem = QString::fromUtf8(ex.what());
        return false;
    }
}

}  // namespace

bool NimboQueue::IsStuck(const Entry& e) {
    for (std::size_t i = 0; i < 5; ++i)
        if (!e.record.platform[i] && !e.cannotBuild[i].isEmpty()) return true;
    return false;
}

bool NimboQueue::IsWaiting(const Entry& e) {
    for (std::size_t i = 0; i < 5; ++i)
        if (!e.record.platform[i] && e.cannotBuild[i].isEmpty()) return true;
    return false;
}

std::vector<NimboQueue::Entry> NimboQueue::Waiting(MasterStorage& storage, std::optional<int> onlyNumber) {
    std::vector<Entry> out;
    if (!storage.HasUser()) return out;
    const int total = storage.GetTotalSessionsCount();
    if (total == 0) return out;
    std::vector<std::shared_ptr<SessionStorage>> sessions;
    try {
        sessions = storage.GetSessions(0, total);
    } catch (const std::exception& e) {
        engine::Debug::LogError(QString("NIMBO: the stored sessions cannot be read: ") + e.what());
        return out;
    }
    const int sentCount = engine::PlayerPrefs::GetInt(kSentCountKey, 0);
    const bool legacyParts = hasLegacyPartKeys();
    const DeliveryKey enrolment{NimboPrefs::ProjectId(), NimboPrefs::UserID(), NimboPrefs::SourceId()};
    for (int i = 0; i < int(sessions.size()); ++i) {
        const std::shared_ptr<SessionStorage>& s = sessions[std::size_t(i)];
        Entry e;
        e.session = s;
        bool ok = false;
        e.number = s->SessionFileId.value_or(QString()).toInt(&ok);
        if (!ok) e.number = i;
        if (onlyNumber && *onlyNumber != e.number) continue;
        e.path = DeliveryRecord::PathFor(storage, *s);
        bool changed = false;
        if (auto kept = DeliveryRecord::Load(e.path)) {
            e.record = *kept;
        } else {
            // First met: what an older version of the app knew about it.
            e.record.sessionStarted = s->TimeStarted.Ticks();
            const bool newest = i == int(sessions.size()) - 1;
            if (i < sentCount) {
                e.record.platform.fill(true);
            } else if (newest && legacyParts) {
                // Part flags of an attempt cut short; all at 1 belong to an earlier session.
                bool allOne = true;
                for (NimboPart p : NimboPartPrefs::All) allOne = allOne && NimboPartPrefs::Sent(p, 1);
                if (!allOne)
                    for (NimboPart p : NimboPartPrefs::All) e.record.platform[std::size_t(p)] = NimboPartPrefs::Sent(p, 0);
            }
            changed = true;
        }
        if (e.record.key.empty() && !e.record.PlatformDone() && !enrolment.empty()) {
            e.record.key = enrolment;
            changed = true;
        }
        if (changed) save(e);
        for (NimboPart p : NimboPartPrefs::All)
            if (!e.record.platform[std::size_t(p)]) e.cannotBuild[std::size_t(p)] = buildProblem(*s, p);
        if (onlyNumber || IsWaiting(e) || IsStuck(e)) out.push_back(std::move(e));
    }
    if (legacyParts) {
        // Read once: from now on the flags would only be taken for a later session's.
        for (NimboPart p : NimboPartPrefs::All) engine::PlayerPrefs::DeleteKey(NimboPartPrefs::Key(p));
        engine::PlayerPrefs::Save();
    }
    return out;
}

NimboQueue::Counts NimboQueue::Count(MasterStorage& storage) {
    Counts c;
    for (const Entry& e : Waiting(storage)) {
        c.waiting += IsWaiting(e) ? 1 : 0;
        c.stuck += IsStuck(e) ? 1 : 0;
    }
    return c;
}

int NimboQueue::WaitingCount(MasterStorage& storage) { return Count(storage).waiting; }

QString NimboQueue::WaitingLine(int count) { return veska::WaitingLine(count); }
QString NimboQueue::CannotBeSentLine(int count) { return veska::CannotBeSentLine(count); }
QString NimboQueue::CountLines(const Counts& counts) { return veska::CountLines(counts.waiting, counts.stuck); }

void NimboQueue::InstallWaitingCheck() {
    if (AppManager* app = AppManager::Ensure())
        app->editionFlow.unsentData = [] { return WaitingCount(MasterStorage::Instance()) > 0; };
}

// ---- the run

NimboDelivery* NimboDelivery::Create() {
    engine::World* w = engine::World::current();
    if (!w) return nullptr;
    return w->Create("NimboDelivery")->AddComponent<NimboDelivery>();
}

const char* NimboDelivery::Name(PartOutcome o) {
    switch (o) {
        case PartOutcome::AlreadySent: return "already sent";
        case PartOutcome::Sent: return "sent";
        case PartOutcome::Failed: return "failed";
        case PartOutcome::NotAttempted: return "not attempted";
        case PartOutcome::CannotBeSent: return "cannot be sent";
    }
    return "";
}

void NimboDelivery::OnDestroy() {
    if (handler_) engine::Destroy(handler_->gameObject());
    handler_ = nullptr;
    lock_.reset();
}

int NimboDelivery::remaining() const {
    int n = 0;
    for (const NimboQueue::Entry& e : entries_) n += NimboQueue::IsWaiting(e) ? 1 : 0;
    return n;
}

int NimboDelivery::stuck() const {
    int n = 0;
    for (const NimboQueue::Entry& e : entries_) n += NimboQueue::IsStuck(e) ? 1 : 0;
    return n;
}

void NimboDelivery::Send(std::vector<NimboQueue::Entry> entries, int totalStoredSessions) {
    StopAllCoroutines();
    if (handler_) {
        // A run cut short must not report into the new one's entries.
        handler_->onPartAccepted = nullptr;
        handler_->onFinished = nullptr;
        handler_->StopAllCoroutines();
    }
    totalStored_ = totalStoredSessions;
    entries_ = std::move(entries);
    reports_.clear();
    cause_ = {};
    state_ = NimboSubmissionHandler::State::SUBMITTING;
    running_ = true;
    if (!handler_) handler_ = NimboSubmissionHandler::GetNimboSubmissionHandler();
    lockProblem_ = {};
    noteProblem_.clear();
    if (!lock_ && !entries_.empty()) {
        QString problem;
        lock_ = DeliveryLock::TryTakeIn(QFileInfo(entries_.front().path).path(), &problem);
        if (!lock_) lockProblem_ = problem.isEmpty() ? DeliveryCause::Of(DeliveryCause::Kind::Busy) : DeliveryCause::Of(DeliveryCause::Kind::NotNoted, problem);
    }
    if (lock_) {
        // The queue may have been read before another sender finished: what it noted counts.
        for (NimboQueue::Entry& e : entries_) {
            if (const auto now = DeliveryRecord::Load(e.path)) {
                for (std::size_t i = 0; i < e.record.platform.size(); ++i) e.record.platform[i] = e.record.platform[i] || now->platform[i];
                if (e.record.key.empty()) e.record.key = now->key;
            }
        }
    }
    StartCoroutine(Run_CR());
}

engine::Routine NimboDelivery::Run_CR() {
    using State = NimboSubmissionHandler::State;
    using namespace NimboSchemas;
    for (const NimboQueue::Entry& e : entries_) {
        SessionReport r;
        r.number = e.number;
        for (NimboPart p : NimboPartPrefs::All) {
            const std::size_t i = std::size_t(p);
            r.parts[i] = e.record.platform[i] ? PartOutcome::AlreadySent
                         : e.cannotBuild[i].isEmpty() ? PartOutcome::NotAttempted
                                                      : PartOutcome::CannotBeSent;
            r.reasons[i] = e.cannotBuild[i];
        }
        reports_.push_back(r);
    }
    state_ = State::DONE;
    if (!lockProblem_.empty()) {
        state_ = State::ERROR_OTHER;
        cause_ = lockProblem_;
        running_ = false;
        if (onFinished) onFinished();
        co_return;
    }
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        NimboQueue::Entry& e = entries_[k];
        if (!NimboQueue::IsWaiting(e) || !handler_) continue;
        auto pending = [&e](NimboPart p) { return !e.record.platform[std::size_t(p)] && e.cannotBuild[std::size_t(p)].isEmpty(); };
        const SessionStorage& s = *e.session;
        std::optional<PDQ_Data> pdq;
        std::optional<CodeBreaker_Data> codeBreaker;
        std::optional<Spotter_Data> spotter;
        std::optional<Trails_Data> trails;
        std::optional<SymbolCheck_Data> symbolCheck;
        if (pending(NimboPart::Questionnaire)) pdq = NimboData::QuestionnaireData(s);
        if (pending(NimboPart::CodeBreaker)) codeBreaker = NimboData::DSSTData(s);
        if (pending(NimboPart::Spotter)) spotter = NimboData::CRTData(s);
        if (pending(NimboPart::Trails)) trails = NimboData::TMTData(s);
        if (pending(NimboPart::SymbolCheck)) symbolCheck = NimboData::NBackData(s);

        handler_->recordKey.reset();
        if (!e.record.key.empty()) handler_->recordKey = DataSubmissionSchema_RecordKey{e.record.key.project, e.record.key.subject, e.record.key.source};
        SessionReport& report = reports_[k];
        handler_->onPartAccepted = [this, &e, &report](const PostSettings& settings) {
            const auto part = NimboPartPrefs::OfTopic(settings.topicName);
            if (!part) return true;
            e.record.platform[std::size_t(*part)] = true;
            report.parts[std::size_t(*part)] = PartOutcome::Sent;
            // Before the next part goes: a crash now must not send this one again. Not noted,
            // it goes again next time, so nothing more is sent now.
            return save(e, &noteProblem_);
        };
        auto finished = std::make_shared<bool>(false);
        handler_->onFinished = [finished](State) { *finished = true; };
        handler_->SubmitData(std::move(pdq), std::move(codeBreaker), std::move(spotter), std::move(trails), std::move(symbolCheck));
        const bool* isFinished = finished.get();
        co_await engine::Until{[isFinished] { return *isFinished; }};
        handler_->onPartAccepted = nullptr;
        const State st = handler_->GetState();
        if (st == State::DONE) continue;
        state_ = st;
        cause_ = handler_->lastCause();
        if (cause_.kind == DeliveryCause::Kind::NotNoted) cause_.message = noteProblem_;
        const auto failedPart = NimboPartPrefs::OfTopic(handler_->failedTopic());
        if (failedPart) {
            report.parts[std::size_t(*failedPart)] = PartOutcome::Failed;
            report.reasons[std::size_t(*failedPart)] = cause_.Describe();
        }
        break;
    }
    if (state_ == State::DONE) {
        // Kept for older readers of the preferences: every stored session is now sent.
        if (totalStored_ >= 0) engine::PlayerPrefs::SetInt(kSentCountKey, totalStored_);
    }
    lock_.reset();
    running_ = false;
    if (onFinished) onFinished();
}

}  // namespace veska
