#include "storage/master_storage.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"

namespace veska {
namespace {

std::unique_ptr<MasterStorage>& instanceSlot() {
    static std::unique_ptr<MasterStorage> instance;
    return instance;
}

const QString kVeskaPattern = QStringLiteral("*.veska");
const QString kSessionTag = QStringLiteral("_session_");
const QString kAdhocTag = QStringLiteral("_adhoc");

bool IsSessionNumber(const QString& id) {
    if (id.isEmpty() || id.size() > 9) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::string Std(const QString& s) { return s.toStdString(); }

// Files are written once, so their modification time is the time of their first write. A file
// system's clock may tick more coarsely than results are written (generated data, tests), so a
// new result is stamped at least a millisecond after every other result in its folder: the
// listing order then always is the order of writing.
void StampAsNewest(const QString& path, const QFileInfoList& others) {
    QDateTime newest;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const QFileInfo& f : others) {
        if (f.absoluteFilePath() == absolute) continue;
        const QDateTime m = f.lastModified();
        if (!newest.isValid() || m > newest) newest = m;
    }
    if (!newest.isValid()) return;
    QFileInfo mine(path);
    if (mine.lastModified() > newest) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        !file.setFileTime(newest.addMSecs(1), QFileDevice::FileModificationTime))
        engine::Debug::LogWarning("Could not set the time stamp of " + path + ": " + file.errorString());
}

}  // namespace

// ---- instance

MasterStorage& MasterStorage::Instance() {
    if (!instanceSlot()) instanceSlot() = std::make_unique<MasterStorage>();
    return *instanceSlot();
}

MasterStorage& MasterStorage::NewInstance() {
    auto fresh = std::make_unique<MasterStorage>();
    instanceSlot() = std::move(fresh);
    return *instanceSlot();
}

MasterStorage::MasterStorage() {
    const QString key = QStringLiteral("SelectedUser");
    // Only an integer preference names a user.
    const bool isInt = engine::PlayerPrefs::HasKey(key) &&
                       engine::PlayerPrefs::GetInt(key, 0) == engine::PlayerPrefs::GetInt(key, 1);
    if (!isInt) {
        engine::Debug::LogError(QStringLiteral("Reached MasterStorage constructor without a selected user"));
        return;
    }
    Setup(engine::PlayerPrefs::GetInt(key));
}

MasterStorage::MasterStorage(int userId) { Setup(userId); }

void MasterStorage::Setup(int userID) {
    const QString root = engine::Application::persistentDataPath();
    baseFolder = root + "/" + QString::number(userID);
    baseSessions = baseFolder + "/Sessions";
    baseCRT = baseFolder + "/CRT";
    baseTMT = baseFolder + "/TMT";
    baseDSST = baseFolder + "/DSST";
    baseNBack = baseFolder + "/NBACK";
    baseQuestionaire = baseFolder + "/QUESTIONAIRE";
    baseTemporarySession = baseFolder + "/currentSession.veska";
    baseUserdata = baseFolder + "/userdata.veska";
    baseTemp = baseFolder + "/Temp";
    CreateFolders();
    userData = UserStorage();
    userData.Load(baseUserdata);
}

void MasterStorage::CreateFolders() {
    for (const QString& folder :
         {baseFolder, baseSessions, baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire, baseTemp}) {
        if (!QDir().mkpath(folder)) throw StorageError("cannot create folder " + Std(folder));
    }
}

void MasterStorage::RequireUser(const char* what) const {
    if (!HasUser()) throw StorageError(std::string(what) + ": no user selected");
}

void MasterStorage::SaveUserData() {
    RequireUser("saving the user's details");
    userData.Save(baseUserdata);
}

// ---- the session in progress

SessionStorage& MasterStorage::CreateNewSession() {
    RequireUser("starting a session");
    auto session = std::make_shared<SessionStorage>();
    session->TimeStarted = DateTime::Now();
    std::shared_ptr<SessionStorage> previous = std::move(activeSession_);
    activeSession_ = session;
    try {
        SaveTemporarySession();
    } catch (...) {
        activeSession_ = std::move(previous);
        throw;
    }
    return *session;
}

void MasterStorage::SaveTemporarySession() {
    if (!activeSession_) return;
    RequireUser("saving the session");
    activeSession_->Save(baseTemporarySession);
    const SessionStorage& s = *activeSession_;
    const std::pair<AbstractStorage*, const char*> records[] = {
        {s.CRT().get(), "/CRT"},   {s.TMT().get(), "/TMT"},           {s.NBack().get(), "/NBack"},
        {s.DSST().get(), "/DSST"}, {s.Questionaire().get(), "/Questionaire"},
    };
    for (const auto& [record, name] : records) {
        const QString path = baseTemp + name;
        if (record) {
            record->Save(path);
        } else {
            QFile::remove(path);  // left over from an earlier session; it is not this one's
        }
    }
}

bool MasterStorage::HasPendingSession() const {
    return HasUser() && QFileInfo::exists(baseTemporarySession);
}

void MasterStorage::RestoreTemporarySession() {
    RequireUser("restoring the session");
    std::shared_ptr<SessionStorage> session = AbstractStorage::Load<SessionStorage>(baseTemporarySession);
    if (!session) throw StorageError("no pending session in " + Std(baseFolder));
    session->SetCRT(AbstractStorage::Load<CRTStorage>(baseTemp + "/CRT"));
    session->SetTMT(AbstractStorage::Load<TMTStorage>(baseTemp + "/TMT"));
    session->SetNBack(AbstractStorage::Load<NBackStorage>(baseTemp + "/NBack"));
    session->SetDSST(AbstractStorage::Load<DSSTStorage>(baseTemp + "/DSST"));
    session->SetQuestionaire(AbstractStorage::Load<QuestionaireStorage>(baseTemp + "/Questionaire"));
    activeSession_ = std::move(session);
}

int MasterStorage::NextSessionNumber() const {
    int number = int(ListResultFiles(baseSessions).size());
    // A number is free only when neither the session file nor any task file carries it.
    auto taken = [&](int n) {
        const QString id = QString::number(n);
        if (QFileInfo::exists(baseSessions + "/ " + id + ".veska")) return true;
        for (const QString& folder : {baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire})
            if (QFileInfo::exists(folder + "/" + kSessionTag + id + ".veska")) return true;
        return false;
    };
    while (taken(number)) ++number;
    return number;
}

void MasterStorage::SaveCompletedSession() {
    RequireUser("completing the session");
    if (!activeSession_) throw StorageError("no session in progress");
    SessionStorage& s = *activeSession_;
    if (!s.HasAllTaskRecords()) throw StorageError("the session does not hold all five results yet");

    const std::optional<QString> previousId = s.SessionFileId;
    const DateTime previousCompleted = s.TimeCompleted;
    s.TimeCompleted = DateTime::Now();
    s.SessionFileId = QString::number(NextSessionNumber());

    // All or nothing: a failed save takes back what this call has written, so a retry neither
    // finds a half-stored session nor stores it twice.
    QStringList written;
    try {
        const QFileInfoList existing = ListResultFiles(baseSessions);
        const QString sessionPath = baseSessions + "/ " + *s.SessionFileId + ".veska";
        s.Save(sessionPath);
        written << sessionPath;
        StampAsNewest(sessionPath, existing);
        const AbstractStorage* order[] = {s.CRT().get(), s.DSST().get(), s.NBack().get(), s.Questionaire().get(),
                                          s.TMT().get()};
        for (const AbstractStorage* record : order)
            written << SaveCompletedGame(const_cast<AbstractStorage&>(*record), &s);
    } catch (...) {
        for (const QString& path : written) QFile::remove(path);
        s.SessionFileId = previousId;
        s.TimeCompleted = previousCompleted;
        throw;
    }

    activeSession_.reset();
    QFile::remove(baseTemporarySession);
    for (const char* name : {"/CRT", "/TMT", "/NBack", "/DSST", "/Questionaire"}) QFile::remove(baseTemp + name);
}

// ---- single results

QString MasterStorage::TaskFolder(const AbstractStorage& record) const {
    if (!HasUser()) return {};
    const std::type_info& type = typeid(record);
    if (type == typeid(CRTStorage)) return baseCRT;
    if (type == typeid(TMTStorage)) return baseTMT;
    if (type == typeid(DSSTStorage)) return baseDSST;
    if (type == typeid(QuestionaireStorage)) return baseQuestionaire;
    if (type == typeid(NBackStorage)) return baseNBack;
    return {};
}

QString MasterStorage::TaskFolder(Games game) const {
    if (!HasUser()) return {};
    switch (game) {
        case Games::CRT: return baseCRT;
        case Games::NBack: return baseNBack;
        case Games::DSST: return baseDSST;
        case Games::TMT: return baseTMT;
        case Games::Questionnaire: return baseQuestionaire;
    }
    return {};
}

QString MasterStorage::SaveCompletedGame(AbstractStorage& record, const SessionStorage* session) {
    RequireUser("saving a result");
    const QString folder = TaskFolder(record);
    if (folder.isEmpty()) throw StorageError("not a task result: " + std::string(typeid(record).name()));
    const QFileInfoList existing = ListResultFiles(folder);
    QString path;
    if (session) {
        if (!session->SessionFileId || !IsSessionNumber(*session->SessionFileId))
            throw StorageError("the session has no session number");
        path = folder + "/" + kSessionTag + *session->SessionFileId + ".veska";
        // A session result keeps its session's number, so a taken name cannot move on.
        if (QFileInfo::exists(path)) throw StorageError("a result is already stored as " + Std(path));
    } else {
        int k = int(existing.size());
        while (QFileInfo::exists(folder + "/_adhoc_" + QString::number(k) + ".veska")) ++k;
        path = folder + "/_adhoc_" + QString::number(k) + ".veska";
    }
    record.Save(path);
    StampAsNewest(path, existing);
    return path;
}

// ---- reading back

QFileInfoList MasterStorage::ListResultFiles(const QString& folder) {
    if (folder.isEmpty()) return {};
    QDir dir(folder);
    QFileInfoList files = dir.entryInfoList({kVeskaPattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    return files;
}

QStringList MasterStorage::FilteredResultFiles(const QString& folder, RetrievalId retrieveId) const {
    QStringList out;
    for (const QFileInfo& f : ListResultFiles(folder)) {
        // Matched on the file's own name: the folders above it are nobody's business.
        const QString name = f.fileName();
        bool keep = false;
        switch (retrieveId) {
            case RetrievalId::Session: keep = name.contains(kSessionTag); break;
            case RetrievalId::Adhoc: keep = name.contains(kAdhocTag); break;
            case RetrievalId::Both: keep = true; break;
        }
        if (keep) out << f.absoluteFilePath();
    }
    return out;
}

int MasterStorage::GetTotalSessionsCount() const {
    if (!HasUser()) return 0;
    return int(QDir(baseSessions).entryList({kVeskaPattern}, QDir::Files | QDir::Hidden | QDir::System).size());
}

std::vector<std::shared_ptr<SessionStorage>> MasterStorage::GetSessions(int start, int count) const {
    const QFileInfoList files = HasUser() ? ListResultFiles(baseSessions) : QFileInfoList();
    if (start < 0 || count < 0 || std::int64_t(start) + count > files.size())
        throw std::out_of_range("sessions: positions " + std::to_string(start) + " to " +
                                std::to_string(std::int64_t(start) + count - 1) + " asked, " +
                                std::to_string(files.size()) + " stored");
    std::vector<std::shared_ptr<SessionStorage>> out;
    for (int i = start; i < start + count; ++i)
        if (auto session = LoadSession(files[i].absoluteFilePath())) out.push_back(std::move(session));
    return out;
}

std::shared_ptr<SessionStorage> MasterStorage::LoadSession(const QString& path) const {
    std::shared_ptr<SessionStorage> session = AbstractStorage::Load<SessionStorage>(path);
    if (!session || !session->SessionFileId) return session;
    const QString id = *session->SessionFileId;
    // The number names files in the task folders; anything but a number could point elsewhere.
    if (!IsSessionNumber(id)) {
        engine::Debug::LogWarning("Session " + path + " has no usable session number; its results are not loaded");
        return session;
    }
    const QString name = "/" + kSessionTag + id + ".veska";
    session->SetCRT(AbstractStorage::Load<CRTStorage>(baseCRT + name));
    session->SetDSST(AbstractStorage::Load<DSSTStorage>(baseDSST + name));
    session->SetNBack(AbstractStorage::Load<NBackStorage>(baseNBack + name));
    session->SetQuestionaire(AbstractStorage::Load<QuestionaireStorage>(baseQuestionaire + name));
    session->SetTMT(AbstractStorage::Load<TMTStorage>(baseTMT + name));
    return session;
}

bool MasterStorage::ClearAllDataOnDisk() {
    auto fail = [](const QString& error) {
        engine::Debug::LogError(QStringLiteral("Failed to clear data"));
        engine::Debug::LogError(error);
        return false;
    };
    if (!HasUser()) return fail(QStringLiteral("no user selected"));
    QDir folder(baseFolder);
    if (folder.exists() && !folder.removeRecursively()) return fail("could not delete " + baseFolder);
    try {
        CreateFolders();
    } catch (const StorageError& e) {
        return fail(QString::fromStdString(e.what()));
    }
    userData = UserStorage();
    return true;
}

}  // namespace veska
