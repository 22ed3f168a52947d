#include "storage/master_storage.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "storage/task_identity.h"

namespace veska {
namespace {

std::unique_ptr<MasterStorage>& instanceSlot() {
    static std::unique_ptr<MasterStorage> instance;
    return instance;
}

const QString kSessionTag = QStringLiteral("_session_");
const QString kAdhocTag = QStringLiteral("_adhoc");

bool IsSessionNumber(const QString& id) {
    if (id.isEmpty() || id.size() > 9) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::string Std(const QString& s) { return s.toStdString(); }

// Result files whose names match "*.veska", read straight from the directory: histories run
// into thousands of files and are listed by every comparison on the results screen.
template <class F>
void ForEachResultFile(const QString& folder, F&& f) {
    if (folder.isEmpty()) return;
    const QByteArray dirPath = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::size_t len = std::strlen(e->d_name);
        if (len < 6 || std::memcmp(e->d_name + len - 6, ".veska", 6) != 0) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        f(e->d_name, st);
    }
    ::closedir(dir);
}

std::int64_t ModifiedNs(const struct stat& st) {
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool ModifiedNs(const QString& path, std::int64_t* ns) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *ns = ModifiedNs(st);
    return true;
}

// Files are written once, so their modification time is the time of their write. A file
// system's clock may tick more coarsely than results are written (generated data, tests), so a
// new result is stamped later than every other result in its folder: the listing order then
// always is the order of writing.
void StampAsNewest(const QString& path, const std::vector<MasterStorage::StoredFile>& others) {
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    for (const auto& f : others)
        if (f.path != path) newest = std::max(newest, f.writtenNs);
    std::int64_t mine = 0;
    if (others.empty() || !ModifiedNs(path, &mine) || mine > newest) return;
    const QByteArray target = QFile::encodeName(path);
    // The smallest step the file system keeps: ext4 and f2fs keep nanoseconds, others less.
    for (std::int64_t step : {std::int64_t(1'000), std::int64_t(1'000'000), std::int64_t(1'000'000'000),
                              std::int64_t(2'000'000'000)}) {
        const std::int64_t wanted = newest + step;
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(wanted / 1'000'000'000);
        times[1].tv_nsec = long(wanted % 1'000'000'000);
        if (::utimensat(AT_FDCWD, target.constData(), times, 0) != 0) break;
        if (ModifiedNs(path, &mine) && mine > newest) return;
    }
    engine::Debug::LogWarning("Could not give " + path + " a time stamp after the other results");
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
    const auto taskFolder = [this](Games game) { return baseFolder + "/" + Identity(game).folder; };
    baseCRT = taskFolder(Games::CRT);
    baseTMT = taskFolder(Games::TMT);
    baseDSST = taskFolder(Games::DSST);
    baseNBack = taskFolder(Games::NBack);
    baseQuestionaire = taskFolder(Games::Questionnaire);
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
    int number = CountResultFiles(baseSessions);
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
        const auto existing = ListResultFiles(baseSessions);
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
    const auto existing = ListResultFiles(folder);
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

std::vector<MasterStorage::StoredFile> MasterStorage::ListResultFiles(const QString& folder) {
    std::vector<StoredFile> files;
    ForEachResultFile(folder, [&](const char* name, const struct stat& st) {
        StoredFile f;
        f.name = QFile::decodeName(name);
        f.path = folder + "/" + f.name;
        f.writtenNs = ModifiedNs(st);
        files.push_back(std::move(f));
    });
    std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) {
        return a.writtenNs != b.writtenNs ? a.writtenNs < b.writtenNs : a.name < b.name;
    });
    return files;
}

int MasterStorage::CountResultFiles(const QString& folder) {
    int n = 0;
    ForEachResultFile(folder, [&](const char*, const struct stat&) { ++n; });
    return n;
}

namespace {
// Matched on the file's own name: the folders above it are nobody's business.
bool Matches(const QString& name, RetrievalId retrieveId) {
    switch (retrieveId) {
        case RetrievalId::Session: return name.contains(kSessionTag);
        case RetrievalId::Adhoc: return name.contains(kAdhocTag);
        case RetrievalId::Both: return true;
    }
    return false;
}
}  // namespace

QStringList MasterStorage::FilteredResultFiles(const QString& folder, RetrievalId retrieveId) const {
    QStringList out;
    for (const StoredFile& f : ListResultFiles(folder))
        if (Matches(f.name, retrieveId)) out << f.path;
    return out;
}

int MasterStorage::CountMatching(const QString& folder, RetrievalId retrieveId) const {
    int n = 0;
    ForEachResultFile(folder, [&](const char* name, const struct stat&) {
        if (Matches(QFile::decodeName(name), retrieveId)) ++n;
    });
    return n;
}

int MasterStorage::GetTotalSessionsCount() const {
    return HasUser() ? CountResultFiles(baseSessions) : 0;
}

std::vector<std::shared_ptr<SessionStorage>> MasterStorage::GetSessions(int start, int count) const {
    const auto files = HasUser() ? ListResultFiles(baseSessions) : std::vector<StoredFile>();
    if (start < 0 || count < 0 || std::int64_t(start) + count > std::int64_t(files.size()))
        throw std::out_of_range("sessions: positions " + std::to_string(start) + " to " +
                                std::to_string(std::int64_t(start) + count - 1) + " asked, " +
                                std::to_string(files.size()) + " stored");
    std::vector<std::shared_ptr<SessionStorage>> out;
    for (int i = start; i < start + count; ++i)
        if (auto session = LoadSession(files[size_t(i)].path)) out.push_back(std::move(session));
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
