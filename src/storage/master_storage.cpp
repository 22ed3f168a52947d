#include "storage/master_storage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <functional>
#include <set>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "storage/atomic_file.h"
#include "storage/task_identity.h"

namespace veska {
namespace {

// Hands out the pointer itself by reference, so that NewInstance can swap the object while
// Instance keeps using the same slot. The static is made on first use, not at program start.
std::unique_ptr<MasterStorage>& instanceSlot() {
    static std::unique_ptr<MasterStorage> instance;
    return instance;
}

// These tags both build file names and classify them in Matches. The ad hoc names in
// SaveCompletedGame are spelled out there as "_adhoc_" and must keep containing kAdhocTag.
const QString kSessionTag = QStringLiteral("_session_");
const QString kAdhocTag = QStringLiteral("_adhoc");

bool IsSessionNumber(const QString& id) {
    // Nine digits at most keeps the number within a 32-bit int, since 999999999 fits and ten
    // digits may not. Only ASCII digits pass, so an id that is accepted cannot hold a separator or
    // a dot when it becomes part of a path.
    if (id.isEmpty() || id.size() > 9) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::string Std(const QString& s) { return s.toStdString(); }

// Result files whose names match "*.veska", read straight from the directory: histories run
// into thousands of files and are listed by every comparison on the results screen.
// A worker's listing stops early once `cancel` is set (its result is then thrown away).
template <class F>
void ForEachResultFile(const QString& folder, F&& f, const std::atomic<bool>* cancel = nullptr) {
    if (folder.isEmpty()) return;
    const QByteArray dirPath = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        const std::size_t len = std::strlen(e->d_name);
        if (len < 6 || std::memcmp(e->d_name + len - 6, ".veska", 6) != 0) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        f(e->d_name, st);
    }
    ::closedir(dir);
}

// The same names without a stat each (the directory tells a plain file from others; only where
// it cannot is the file looked at): a count of a long history that is not in step. `f` returns
// false to stop.
template <class F>
void ForEachResultName(const QString& folder, F&& f) {
    if (folder.isEmpty()) return;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::size_t len = std::strlen(e->d_name);
        if (len < 6 || std::memcmp(e->d_name + len - 6, ".veska", 6) != 0) continue;
        if (e->d_type != DT_REG) {
            struct stat st {};
            if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) continue;
            if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        if (!f(e->d_name)) break;
    }
    ::closedir(dir);
}

std::int64_t ModifiedNs(const struct stat& st) {
    // One number makes times comparable across the second boundary: 2 s and 5 ns become
    // 2000000005. The cast comes before the multiplication so that it is done in 64 bits.
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool ModifiedNs(const QString& path, std::int64_t* ns) {
    struct stat st {};
    // On failure `*ns` is left as the caller set it, so callers either test the result or give it
    // a starting value.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *ns = ModifiedNs(st);
    return true;
}

// Files are written once, so their modification time is the time of their write. A file
// system's clock may tick more coarsely than results are written (generated data, tests), so a
// new result is stamped later than every other result in its folder (`newest`, the latest time
// stamp among them): the listing order then always is the order of writing.
void StampAsNewest(const QString& path, std::optional<std::int64_t> newest) {
    std::int64_t mine = 0;
    // Nothing is changed when the folder has no other result, when the file cannot be examined, or
    // when its own time is already later.
    if (!newest || !ModifiedNs(path, &mine) || mine > *newest) return;
    const QByteArray target = QFile::encodeName(path);
    // The smallest step the file system keeps: ext4 and f2fs keep nanoseconds, others less.
    for (std::int64_t step : {std::int64_t(1'000), std::int64_t(1'000'000), std::int64_t(1'000'000'000),
                              std::int64_t(2'000'000'000)}) {
        // Each step is tried and read back, because a coarse file system rounds the time without
        // an error. With the newest at 10.005 s and millisecond stamps, adding 1 microsecond is
        // kept as 10.005 and fails the test; adding 1 millisecond gives 10.006 and ends the loop.
        const std::int64_t wanted = *newest + step;
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is; only the modification time in the second entry is set.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(wanted / 1'000'000'000);
        times[1].tv_nsec = long(wanted % 1'000'000'000);
        // If the system refuses to set a time at all, larger steps would not help, so the loop
        // ends and the warning is logged. The result itself stays stored.
        if (::utimensat(AT_FDCWD, target.constData(), times, 0) != 0) break;
        if (ModifiedNs(path, &mine) && mine > *newest) return;
    }
    engine::Debug::LogWarning("Could not give " + path + " a time stamp after the other results");
}

std::optional<std::int64_t> NewestOf(const std::vector<MasterStorage::StoredFile>& files, const QString& except) {
    // The listing runs from oldest to newest, so the first match from the back is the latest.
    // `except` is the file being written: its own earlier time, if it has one, must not push it
    // later than itself.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (it->path != except) return it->writtenNs;
    return std::nullopt;
}

// A worker gives way to the frame thread when they share a core: what it does is not awaited
// by the frame (a screen waiting on it shows its waiting state meanwhile). Not the idle class:
// on a busy device that could hold it back for good, and leaving the app waits for it.
void GiveWayToTheFrame() {
#ifdef __linux__
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
#endif
}

// The bytes of a file, read with the system's calls (on a worker); empty when it cannot be read.
QByteArray ReadWholeFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        out.resize(qsizetype(st.st_size));
        qsizetype at = 0;
        while (at < out.size()) {
            const ssize_t n = ::read(fd, out.data() + at, std::size_t(out.size() - at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += n;
        }
        out.resize(at);
    }
    ::close(fd);
    return out;
}

// A folder whose own entries take more than this (about 500 names) is listed on a worker for a
// reader with a deadline.
constexpr off_t kListedInFrameBytes = 16 * 1024;

// What older versions kept beside each task's results (now in the score index).
const char* const kSummaryFile = "summary.cache";

// The pending session's task records in Temp, by the names they have there.
const char* const kTempNames[] = {"CRT", "TMT", "NBack", "DSST", "Questionaire"};

// What WriteFileAtomically leaves when the process dies between creating its temporary file
// and renaming it: "<name>.veska.XXXXXX", and in Temp "<task>.XXXXXX".
bool IsCrashLeftover(const QString& name, bool inTemp) {
    if (name.size() < 8) return false;
    const QString target = name.left(name.size() - 7);
    if (!IsTemporaryFileOf(name, target)) return false;
    if (target.endsWith(QStringLiteral(".veska")) || target == QLatin1String(kSummaryFile) ||
        target == QLatin1String(kScoreIndexFile))
        return true;
    if (inTemp)
        for (const char* t : kTempNames)
            if (target == QLatin1String(t)) return true;
    return false;
}

// An export cut short: "<name>.csv.XXXXXX", "<name>.rtf.XXXXXX" or "<name>.pdf.XXXXXX" (a
// full-size temporary that holds the patient's details), or an older summary's "<name>.pdf.part".
bool IsExportLeftover(const QString& name) {
    if (name.size() < 12) return false;
    if (name.endsWith(QLatin1String(".pdf.part"))) return true;
    const QString target = name.left(name.size() - 7);
    return IsTemporaryFileOf(name, target) &&
           (target.endsWith(QLatin1String(".csv")) || target.endsWith(QLatin1String(".rtf")) ||
            target.endsWith(QLatin1String(".pdf")));
}

// The names in a folder that an interrupted save or export left (read with the system's calls,
// so a worker can do it).
QStringList FindLeftovers(const QString& folder, bool inTemp, bool inExports) {
    QStringList leftovers;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return leftovers;
    while (const dirent* e = ::readdir(dir)) {
        // Every leftover ends in ".XXXXXX" or ".part": the thousands of results are passed
        // over without making a name of them.
        const std::size_t len = std::strlen(e->d_name);
        if (len < 8 || (e->d_name[len - 7] != '.' && std::strcmp(e->d_name + len - 5, ".part") != 0)) continue;
        const QString name = QFile::decodeName(e->d_name);
        if (inExports ? IsExportLeftover(name) : IsCrashLeftover(name, inTemp)) leftovers << name;
    }
    ::closedir(dir);
    return leftovers;
}

}  // namespace

// ---- instance

MasterStorage& MasterStorage::Instance() {
    // Built on first use from the selected user. The reference stays valid until NewInstance
    // replaces the object, so it should not be kept across a change of user.
    if (!instanceSlot()) instanceSlot() = std::make_unique<MasterStorage>();
    return *instanceSlot();
}


MasterStorage::MasterStorage() {
    const QString key = QStringLiteral("SelectedUser");
    // Only an integer preference names a user.
    const bool isInt = engine::PlayerPrefs::HasKey(key) &&
                       engine::PlayerPrefs::GetInt(key, 0) == engine::PlayerPrefs::GetInt(key, 1);
    // The preference is asked for twice with different defaults. If GetInt falls back on its
    // default the answers are 0 and 1 and differ; a stored integer gives the same answer both
    // times.
    if (!isInt) {
        engine::Debug::LogError(QStringLiteral("Reached MasterStorage constructor without a selected user"));
        // Leaves the object without paths. The methods that save then throw through RequireUser,
        // and the listing methods answer with nothing.
        return;
    }
    Setup(engine::PlayerPrefs::GetInt(key));
}

MasterStorage::MasterStorage(int userId) { Setup(userId); }

// A copy of the index as it was when the write was asked, encoded and written on a worker. The
// worker touches nothing else; the frame thread joins it and logs what it held.
struct MasterStorage::IndexWrite {
    QString folder, path;
    std::map<QString, IndexedFolder> folders;  // complete folders, by name
    std::map<QString, IndexSection> raw;
    QByteArray rawBytes;
    std::shared_ptr<QFile> mapping;  // keeps rawBytes mapped; let go on the frame thread
    // Folders unchanged since the file on disk was written: their stamps as it must hold them.
    std::map<QString, IndexSection> unchanged;
    std::map<QString, std::uint64_t> generations;  // by path, of every folder written
    bool written = false, fileChanged = false;
    QList<engine::LogHold::Line> log;
    std::atomic<bool> done{false};
    std::thread thread;
};

// A folder listed on a worker: the folder's stamp taken before its names are read, so a change
// meanwhile is seen at the next look.
struct MasterStorage::FolderListing {
    QString folder;
    FolderStamp stamp;
    std::vector<StoredFile> files;
    std::atomic<bool> done{false};
    // Set when the listing is no longer wanted: the worker stops at its next file.
    std::atomic<bool> cancelled{false};
    std::thread thread;
    // A listing may be read by the folder's listing and then taken by its index.
    void join() {
        if (thread.joinable()) thread.join();
    }
};

// A long results folder looked through for leftovers on a worker.
struct MasterStorage::LeftoverScan {
    QStringList folders;
    QList<QStringList> found;  // by folder
    std::atomic<bool> done{false};
    std::thread thread;
};

MasterStorage& MasterStorage::NewInstance() {
    // The new storage cleans up what an interrupted write left: the old one's write must be over.
    // A look for leftovers under way goes on for the new storage when it has the same folder (it
    // only reads names; what it finds is removed by the new one), so the frame does not wait.
    std::vector<std::unique_ptr<LeftoverScan>> scans;
    QString folder;
    if (MasterStorage* old = instanceSlot().get()) {
        scans = std::move(old->leftoverScans_);
        old->leftoverScans_.clear();
        folder = old->baseFolder;
        old->FinishListings();
        old->FinishScoreIndexWrite();
    }
    auto fresh = std::make_unique<MasterStorage>();
    if (!scans.empty() && !folder.isEmpty() && fresh->baseFolder == folder) {
        for (auto& scan : scans) fresh->leftoverScans_.push_back(std::move(scan));
    } else {
        for (auto& scan : scans) {
            scan->thread.join();
            for (qsizetype i = 0; i < scan->found.size(); ++i) RemoveLeftovers(scan->folders[i], scan->found[i]);
        }
    }
    scans.clear();
    instanceSlot() = std::move(fresh);
    return *instanceSlot();
}

MasterStorage::~MasterStorage() {
    FinishLeftoverScans(true);
    FinishListings();
    FinishScoreIndexWrite();
}

void MasterStorage::Setup(int userID) {
    // What is under way belongs to the folder set up before.
    FinishLeftoverScans(true);
    FinishListings();
    FinishScoreIndexWrite();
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
    folders_.clear();
    index_.clear();
    indexSections_.clear();
    written_.clear();
    DropIndexBytes();
    indexLoaded_ = indexDirty_ = false;
    storageProblem_.clear();
    storageProblemError_ = 0;
    storageProblemPath_.clear();
    try {
        CreateFolders();
    } catch (const StorageError& e) {
        // A read-only or full data folder: what is there stays readable, and every save says
        // why it cannot be done.
        storageProblem_ = QString::fromStdString(e.what());
        storageProblemError_ = e.error() ? e.error() : EIO;
        storageProblemPath_ = e.path();
        engine::Debug::LogError("The results of user " + QString::number(userID) + " cannot be stored: " +
                                storageProblem_);
    }
    if (storageProblem_.isEmpty()) {
        RemoveDeletedLeftovers(root);
        RemoveCrashLeftovers();
    }
    LoadUserData();
    if (storageProblem_.isEmpty()) {
        try {
            FinishInterruptedCompletion();
        } catch (const std::exception& e) {
            engine::Debug::LogError(QString("The session that was being stored could not be finished: ") + e.what());
        }
    }
}

void MasterStorage::CreateFolders() {
    for (const QString& folder :
         {baseFolder, baseSessions, baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire, baseTemp}) {
        MakeFolder(folder);
        engine::TightenFolder(folder);  // one an older version made open to others
    }
}

void MasterStorage::RemoveCrashLeftovers() {
    LoadScoreIndex();
    QStringList later;
    for (const QString& folder :
         {baseFolder, baseSessions, baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire, baseTemp, ExportsFolder()}) {
        const bool inTemp = folder == baseTemp;
        const bool inExports = folder == ExportsFolder();
        const QByteArray dirPath = QFile::encodeName(folder);
        // Older versions kept a summary cache beside each task's results; the score index holds
        // it now. Derived data: gone for good, once.
        if (const QString cache = folder + "/" + kSummaryFile; QFileInfo::exists(cache) && RemoveFile(cache)) {
            try {
                engine::SyncFolder(folder);
            } catch (const std::exception& e) {
                engine::Debug::LogWarning("The removal of " + cache + " may not last: " + QString::fromUtf8(e.what()));
            }
        }
        // A results folder unchanged since the index was written holds nothing an interrupted
        // save left (leaving it would have changed the folder): thousands of names need not be
        // looked at.
        struct stat st {};
        const bool listed = ::stat(dirPath.constData(), &st) == 0;
        if (auto s = indexSections_.find(folder); s != indexSections_.end()) {
            if (listed && ModifiedNs(st) == s->second.folderNs && std::uint64_t(st.st_ino) == s->second.inode) continue;
        }
        if (!listed) continue;
        if (st.st_size > kListedInFrameBytes && !inTemp && !inExports) {
            later << folder;
            continue;
        }
        RemoveLeftovers(folder, FindLeftovers(folder, inTemp, inExports));
    }
    if (later.isEmpty()) return;
    // Long results folders' names are read on a worker, one folder after the other; what it
    // finds goes when it is done (only this storage's saves write there, each whole before the
    // frame goes on).
    auto job = std::make_unique<LeftoverScan>();
    job->folders = later;
    LeftoverScan* l = job.get();
    job->thread = std::thread([l] {
        GiveWayToTheFrame();
        for (const QString& folder : l->folders) l->found << FindLeftovers(folder, false, false);
        l->done.store(true, std::memory_order_release);
    });
    leftoverScans_.push_back(std::move(job));
}

void MasterStorage::RemoveLeftovers(const QString& folder, const QStringList& names) {
    QStringList paths;
    // A name seen on a worker may have been a save's own file, renamed into place since.
    for (const QString& name : names)
        if (QFileInfo::exists(folder + "/" + name)) paths << folder + "/" + name;
    RemoveFiles(paths);
    for (const QString& path : paths)
        if (!QFileInfo::exists(path)) engine::Debug::Log("Removed " + path + ", left by an interrupted save");
}

void MasterStorage::FinishLeftoverScans(bool wait) const {
    for (auto it = leftoverScans_.begin(); it != leftoverScans_.end();) {
        if (!wait && !(*it)->done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        (*it)->thread.join();
        for (qsizetype i = 0; i < (*it)->found.size(); ++i) RemoveLeftovers((*it)->folders[i], (*it)->found[i]);
        it = leftoverScans_.erase(it);
    }
}

void MasterStorage::LoadUserData() {
    userData = UserStorage();
    userDataUnreadable_ = false;
    try {
        userData.Load(baseUserdata);
    } catch (const std::exception& e) {
        // What could be read stays; the file itself is kept aside so a later save of the
        // details cannot destroy what is left of it.
        userDataUnreadable_ = true;
        QString aside = baseUserdata + ".unreadable";
        for (int n = 2; QFileInfo::exists(aside); ++n) aside = baseUserdata + ".unreadable-" + QString::number(n);
        const bool kept = storageProblem_.isEmpty() && engine::MoveAsideDurably(baseUserdata, aside);
        engine::Debug::LogError("The user's details could not be read (" + QString::fromUtf8(e.what()) + ")" +
                                (kept ? "; the file was kept as " + aside : QString()));
    }
}

void MasterStorage::RequireUser(const char* what) const {
    if (!HasUser()) throw StorageError(std::string(what) + ": no user selected");
}

void MasterStorage::RequireWritable(const char* what) const {
    // With the cause found when the folders could not be made (a full or read-only disk, a
    // file in the way), so the user is told what to mend.
    if (!storageProblem_.isEmpty())
        throw StorageError(std::string(what) + ": " + storageProblem_.toStdString(), storageProblemError_,
                           storageProblemPath_);
}

void MasterStorage::SaveUserData() {
    JoinScoreIndexWrite();
    RequireUser("saving the user's details");
    RequireWritable("saving the user's details");
    userData.Save(baseUserdata);
}

// ---- the session in progress

SessionStorage& MasterStorage::CreateNewSession() {
    RequireUser("starting a session");
    auto session = std::make_shared<SessionStorage>();
    session->TimeStarted = DateTime::Now();
    // The new session has to be in place before the save, because SaveTemporarySession writes
    // whatever activeSession_ points to. The old one is held until the save succeeds and is put
    // back if it throws.
    std::shared_ptr<SessionStorage> previous = std::move(activeSession_);
    activeSession_ = session;
    try {
        SaveTemporarySession();
    } catch (...) {
        activeSession_ = std::move(previous);
        throw;
    }
    // The reference is valid as long as activeSession_ holds this session; completing it or
    // starting another one ends that.
    return *session;
}

void MasterStorage::SaveTemporarySession() {
    JoinScoreIndexWrite();
    if (!activeSession_) return;
    RequireUser("saving the session");
    RequireWritable("saving the session");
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
        } else if (!RemoveFile(path) && QFileInfo(path).isDir()) {
            // Said now, before a task is played whose result could not be kept.
            throw StorageError("cannot write " + Std(path) + ": a folder is in the way", EISDIR, path);
        }  // else: left over from an earlier session (it is not this one's), now gone
    }
}

bool MasterStorage::HasPendingSession() const {
    // Tells only that the file is there. Whether it can be read shows when RestoreTemporarySession
    // loads it.
    return HasUser() && QFileInfo::exists(baseTemporarySession);
}

namespace {
// Moves an unreadable file out of the way under a name of its own, so nothing written later can
// replace what is left of it. Returns the new name ("" when it could not be moved).
QString KeepAside(const QString& path) {
    QString aside = path + ".unreadable";
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = path + ".unreadable-" + QString::number(n);
    // The file no longer stands for the session or the result: that must hold after a power cut.
    return engine::MoveAsideDurably(path, aside) ? aside : QString();
}
}  // namespace

void MasterStorage::RestoreTemporarySession() {
    JoinScoreIndexWrite();
    RequireUser("restoring the session");
    pendingRebuilt_ = false;
    std::shared_ptr<SessionStorage> session;
    QString headerError;
    try {
        session = AbstractStorage::Load<SessionStorage>(baseTemporarySession);
        if (!session) throw StorageError("no pending session in " + Std(baseFolder));
    } catch (const RecordFormatError& e) {
        headerError = QString::fromUtf8(e.what());
    }
    // A task file that cannot be read leaves that task to be played again; the file is kept
    // aside, so starting over cannot delete what is left of it.
    auto temp = [this]<class T>(const char* name, T*) -> std::shared_ptr<T> {
        const QString path = baseTemp + "/" + name;
        try {
            return AbstractStorage::Load<T>(path);
        } catch (const std::exception& e) {
            NoteUnreadable(path, e.what());
            const QString aside = storageProblem_.isEmpty() ? KeepAside(path) : QString();
            engine::Debug::LogError("The unfinished session's " + QString(name) + " result could not be read" +
                                    (aside.isEmpty() ? QString() : "; it was kept as " + aside));
            return nullptr;
        }
    };
    auto crt = temp("CRT", (CRTStorage*)nullptr);
    auto tmt = temp("TMT", (TMTStorage*)nullptr);
    auto nback = temp("NBack", (NBackStorage*)nullptr);
    auto dsst = temp("DSST", (DSSTStorage*)nullptr);
    auto questionaire = temp("Questionaire", (QuestionaireStorage*)nullptr);

    if (!headerError.isEmpty()) {
        // The header is lost, its finished parts are not: the session is made again from them.
        const QString aside = storageProblem_.isEmpty() ? KeepAside(baseTemporarySession) : QString();
        const QString kept = aside.isEmpty() ? QString() : "; the file was kept as " + aside;
        // It began when its earliest part began.
        std::optional<DateTime> first;
        auto earliest = [&first](const auto& part) {
            if (part && (!first || part->TimeStarted.Ticks() < first->Ticks())) first = part->TimeStarted;
        };
        earliest(questionaire);
        earliest(crt);
        earliest(nback);
        earliest(dsst);
        earliest(tmt);
        if (!first)
            throw StorageError("the unfinished session could not be read (" + headerError.toStdString() +
                               ") and none of its parts is left" + kept.toStdString());
        session = std::make_shared<SessionStorage>();
        session->TimeStarted = *first;
        session->stage = !questionaire ? Games::Questionnaire
                         : !crt        ? Games::CRT
                         : !nback      ? Games::NBack
                         : !dsst       ? Games::DSST
                                       : Games::TMT;
        pendingRebuilt_ = true;
        engine::Debug::LogError("The unfinished session could not be read (" + headerError +
                                "); it was made again from its finished parts" + kept);
    }
    session->SetCRT(std::move(crt));
    session->SetTMT(std::move(tmt));
    session->SetNBack(std::move(nback));
    session->SetDSST(std::move(dsst));
    session->SetQuestionaire(std::move(questionaire));
    activeSession_ = std::move(session);
    if (pendingRebuilt_) {
        try {
            SaveTemporarySession();
        } catch (const std::exception& e) {
            // It lives in memory; the next save of the session tries again.
            engine::Debug::LogError(QString("The rebuilt session could not be written: ") + e.what());
        }
    }
}

int MasterStorage::NextSessionNumber() const {
    // Starts at the count rather than at 0, which usually hits a free number at once: sessions 0
    // to 4 make 5. With 0, 1 and 3 stored the count is 3, which is taken, so the answer is 4 and
    // the gap at 2 stays.
    int number = int(CachedListing(baseSessions).size());
    // A number is free only when neither the session file nor any task file carries it.
    auto taken = [&](int n) {
        const QString id = QString::number(n);
        // Session files have a space before the number, as in " 5.veska". The same space appears
        // wherever such a path is built, and leaving it out in one place would hide the files from
        // the others.
        if (QFileInfo::exists(baseSessions + "/ " + id + ".veska")) return true;
        for (const QString& folder : {baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire})
            if (QFileInfo::exists(folder + "/" + kSessionTag + id + ".veska")) return true;
        return false;
    };
    while (taken(number)) ++number;
    return number;
}

void MasterStorage::SaveCompletedSession() {
    JoinScoreIndexWrite();
    RequireUser("completing the session");
    if (!activeSession_) throw StorageError("no session in progress");
    SessionStorage& s = *activeSession_;
    if (!s.HasAllTaskRecords()) throw StorageError("the session does not hold all five results yet");
    RequireWritable("completing the session");

    const std::optional<QString> previousId = s.SessionFileId;
    const DateTime previousCompleted = s.TimeCompleted;
    auto takeBack = [&] {
        s.SessionFileId = previousId;
        s.TimeCompleted = previousCompleted;
    };
    s.TimeCompleted = DateTime::Now();
    s.SessionFileId = QString::number(NextSessionNumber());

    // First the pending file names the number, with every result beside it in Temp: from here
    // on a crash is finished by the next Setup.
    try {
        SaveTemporarySession();
    } catch (...) {
        takeBack();
        try {
            SaveTemporarySession();
        } catch (const std::exception&) {
            // The pending file may still name the number; the next Setup finishes the session
            // when every result is beside it, and takes the number back when not.
        }
        throw;
    }

    // Then the results and last the session file: a stored session file means a stored session.
    // All or nothing: a failed save takes back what this call has written, so a retry neither
    // finds a half-stored session nor stores it twice.
    QStringList written;
    try {
        const AbstractStorage* order[] = {s.CRT().get(), s.DSST().get(), s.NBack().get(), s.Questionaire().get(),
                                          s.TMT().get()};
        for (const AbstractStorage* record : order)
            written << SaveCompletedGame(const_cast<AbstractStorage&>(*record), &s);
        const QString sessionPath = baseSessions + "/ " + *s.SessionFileId + ".veska";
        const FolderStamp before = StampOf(baseSessions);
        const std::optional<std::int64_t> newest = NewestIn(baseSessions, sessionPath, before);
        s.Save(sessionPath);
        written << sessionPath;
        StampAsNewest(sessionPath, newest);
        NoteWritten(baseSessions, sessionPath, before);
    } catch (...) {
        RemoveFiles(written);
        folders_.clear();
        takeBack();
        try {
            SaveTemporarySession();
        } catch (const std::exception&) {
        }
        throw;
    }

    activeSession_.reset();
    RemovePendingFiles();
    KeepScoreIndex();
}

void MasterStorage::RemovePendingFiles() {
    // The results in Temp first, the pending file last: until it is gone (and its removal is
    // flushed) the next start sees the session stored and finishes what is left.
    QStringList temp;
    for (const char* name : kTempNames) temp << baseTemp + "/" + name;
    RemoveFiles(temp);
    RemoveFile(baseTemporarySession);
}

void MasterStorage::FinishInterruptedCompletion() {
    recovery_ = Recovery::None;
    if (!QFileInfo::exists(baseTemporarySession)) return;
    std::shared_ptr<SessionStorage> pending;
    try {
        pending = AbstractStorage::Load<SessionStorage>(baseTemporarySession);
    } catch (const std::exception& e) {
        NoteUnreadable(baseTemporarySession, e.what());
        return;
    }
    if (!pending || !pending->SessionFileId) return;  // an ordinary pending session
    const QString id = *pending->SessionFileId;
    if (!IsSessionNumber(id)) return;
    const QString sessionPath = baseSessions + "/ " + id + ".veska";
    const QString name = "/" + kSessionTag + id + ".veska";

    struct Slot {
        QString stored;  // where the completed session keeps it
        QString temp;    // where the pending session keeps it
        std::function<std::shared_ptr<AbstractStorage>(const QString&)> load;
    };
    auto loader = []<class T>(T*) {
        return [](const QString& path) -> std::shared_ptr<AbstractStorage> {
            try {
                return AbstractStorage::Load<T>(path);
            } catch (const std::exception&) {
                return nullptr;
            }
        };
    };
    // The order results are stored in when a session completes.
    const Slot tasks[] = {
        {baseCRT + name, baseTemp + "/CRT", loader((CRTStorage*)nullptr)},
        {baseDSST + name, baseTemp + "/DSST", loader((DSSTStorage*)nullptr)},
        {baseNBack + name, baseTemp + "/NBack", loader((NBackStorage*)nullptr)},
        {baseQuestionaire + name, baseTemp + "/Questionaire", loader((QuestionaireStorage*)nullptr)},
        {baseTMT + name, baseTemp + "/TMT", loader((TMTStorage*)nullptr)},
    };
    std::vector<std::shared_ptr<AbstractStorage>> fromTemp(std::size(tasks));
    bool complete = true;
    for (std::size_t i = 0; i < std::size(tasks); ++i) {
        if (tasks[i].load(tasks[i].stored)) continue;
        fromTemp[i] = tasks[i].load(tasks[i].temp);
        if (!fromTemp[i]) complete = false;
    }
    const bool sessionStored = QFileInfo::exists(sessionPath);

    if (complete || sessionStored) {
        for (std::size_t i = 0; i < std::size(tasks); ++i) {
            if (!fromTemp[i]) continue;
            const QString folder = QFileInfo(tasks[i].stored).path();
            const FolderStamp before = StampOf(folder);
            const std::optional<std::int64_t> newest = NewestOf(Listing(folder), tasks[i].stored);
            fromTemp[i]->Save(tasks[i].stored);
            StampAsNewest(tasks[i].stored, newest);
            NoteWritten(folder, tasks[i].stored, before);
        }
        if (!sessionStored) {
            const FolderStamp before = StampOf(baseSessions);
            const std::optional<std::int64_t> newest = NewestOf(Listing(baseSessions), sessionPath);
            pending->Save(sessionPath);
            StampAsNewest(sessionPath, newest);
            NoteWritten(baseSessions, sessionPath, before);
        }
        if (!complete)
            engine::Debug::LogError("Session " + id + " was stored without every result; the missing ones were lost");
        RemovePendingFiles();
        recovery_ = Recovery::Completed;
        engine::Debug::Log("Finished storing session " + id + ", which was interrupted");
        return;
    }

    // Not every result is there: the session goes back to pending, to be continued, and the
    // number is free again.
    QStringList stored;
    for (const Slot& slot : tasks) stored << slot.stored;
    RemoveFiles(stored);
    folders_.clear();
    pending->SessionFileId.reset();
    pending->TimeCompleted = DateTime();
    pending->Save(baseTemporarySession);
    recovery_ = Recovery::BackToPending;
    engine::Debug::Log("The session interrupted while it was being stored is pending again");
}

// ---- single results

QString MasterStorage::TaskFolder(const AbstractStorage& record) const {
    if (!HasUser()) return {};
    // typeid of a reference to a polymorphic object gives its actual class, and the comparison is
    // exact: a class derived from CRTStorage would not match. An empty answer means no user or no
    // task record, and SaveCompletedGame refuses it.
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
    JoinScoreIndexWrite();
    RequireUser("saving a result");
    RequireWritable("saving a result");
    const QString folder = TaskFolder(record);
    if (folder.isEmpty()) throw StorageError("not a task result: " + std::string(typeid(record).name()));
    // A long history is not listed for a save: the index knows the folder while it is in step.
    const FolderStamp before = StampOf(folder);
    int stored = 0;
    (void)NewestIn(folder, QString(), before, &stored);
    QString path;
    if (session) {
        if (!session->SessionFileId || !IsSessionNumber(*session->SessionFileId))
            throw StorageError("the session has no session number");
        path = folder + "/" + kSessionTag + *session->SessionFileId + ".veska";
        // A session result keeps its session's number, so a taken name cannot move on.
        if (QFileInfo::exists(path)) throw StorageError("a result is already stored as " + Std(path));
    } else {
        int k = stored;
        while (QFileInfo::exists(folder + "/_adhoc_" + QString::number(k) + ".veska")) ++k;
        path = folder + "/_adhoc_" + QString::number(k) + ".veska";
    }
    const std::optional<std::int64_t> newest = NewestIn(folder, path, before);
    record.Save(path);
    StampAsNewest(path, newest);
    NoteWritten(folder, path, before);
    // A session's results are written out with the session.
    if (!session) KeepScoreIndex();
    return path;
}

// ---- reading back

std::vector<MasterStorage::StoredFile> MasterStorage::ListResultFiles(const QString& folder) {
    return ListResultFiles(folder, nullptr);
}

std::vector<MasterStorage::StoredFile> MasterStorage::ListResultFiles(const QString& folder,
                                                                      const std::atomic<bool>* cancel) {
    std::vector<StoredFile> files;
    ForEachResultFile(
        folder,
        [&](const char* name, const struct stat& st) {
            StoredFile f;
            f.name = QFile::decodeName(name);
            f.path = folder + "/" + f.name;
            f.writtenNs = ModifiedNs(st);
            f.size = std::int64_t(st.st_size);
            files.push_back(std::move(f));
        },
        cancel);
    if (cancel && cancel->load(std::memory_order_relaxed)) return {};
    // Equal times (a coarse file system, a copied folder) fall back on the session or game
    // number, as a number: " 10.veska" comes after " 9.veska".
    const auto number = [](const QString& name) -> qint64 {
        const int end = name.endsWith(".veska") ? int(name.size()) - 6 : int(name.size());
        int begin = end;
        while (begin > 0 && name.at(begin - 1).isDigit()) --begin;
        bool ok = false;
        const qint64 n = name.mid(begin, end - begin).toLongLong(&ok);
        return ok ? n : -1;
    };
    std::sort(files.begin(), files.end(), [&](const StoredFile& a, const StoredFile& b) {
        if (a.writtenNs != b.writtenNs) return a.writtenNs < b.writtenNs;
        const qint64 na = number(a.name), nb = number(b.name);
        return na != nb ? na < nb : a.name < b.name;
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
        // Files in the Sessions folder, such as " 5.veska", carry neither tag, so only Both
        // matches them.
        case RetrievalId::Session: return name.contains(kSessionTag);
        case RetrievalId::Adhoc: return name.contains(kAdhocTag);
        case RetrievalId::Both: return true;
    }
    return false;
}
}  // namespace

const std::vector<MasterStorage::StoredFile>& MasterStorage::Listing(const QString& folder) const {
    // Read afresh (a file's time stamp may have been changed), once per history scope.
    if (historyScopes_ > 0 && listedInScope_.count(folder)) return CachedListing(folder);
    // No real folder time is expected to equal -1, so CachedListing is forced to read the
    // directory. Notes on unreadable files survive this, because just the time is reset and not
    // the whole entry.
    folders_[folder].folderNs = -1;
    if (historyScopes_ > 0) listedInScope_.insert(folder);
    return CachedListing(folder);
}

const std::vector<MasterStorage::StoredFile>& MasterStorage::CachedListing(const QString& folder) const {
    static const std::vector<StoredFile> none;
    if (folder.isEmpty()) return none;
    FolderState& state = folders_[folder];
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        state = FolderState();
        return state.files;
    }
    const std::int64_t folderNs = ModifiedNs(st);
    if (state.folderNs == folderNs && state.inode == std::uint64_t(st.st_ino)) return state.files;
    // A worker's listing of the folder as it is now serves (it stays there for the index).
    const auto job = listings_.find(folder);
    if (job != listings_.end() && job->second->done.load(std::memory_order_acquire) &&
        job->second->stamp.ns == folderNs && job->second->stamp.inode == std::uint64_t(st.st_ino)) {
        job->second->join();
        state.files = job->second->files;
    } else {
        state.files = ListResultFiles(folder);
    }
    state.folderNs = folderNs;
    state.inode = std::uint64_t(st.st_ino);
    // A bad file stays known as bad only while it is the same file.
    std::map<QString, std::int64_t> stillBad;
    for (const StoredFile& f : state.files)
        if (auto it = state.unreadable.find(f.name); it != state.unreadable.end() && it->second == f.writtenNs)
            stillBad.insert(*it);
    state.unreadable = std::move(stillBad);
    return state.files;
}

MasterStorage::FolderStamp MasterStorage::StampOf(const QString& folder) {
    FolderStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0) {
        stamp.ns = ModifiedNs(st);
        stamp.inode = std::uint64_t(st.st_ino);
    }
    return stamp;
}

const IndexedFolder* MasterStorage::InStepIndex(const QString& folder, const FolderStamp& stamp) const {
    LoadScoreIndex();
    if (!index_.count(folder)) DecodeIndexedFolder(folder);
    auto it = index_.find(folder);
    if (it == index_.end() || !it->second.complete() || it->second.folderNs != stamp.ns || it->second.inode != stamp.inode)
        return nullptr;
    return &it->second;
}

std::optional<std::int64_t> MasterStorage::NewestIn(const QString& folder, const QString& except, const FolderStamp& stamp,
                                                    int* count) const {
    if (const IndexedFolder* idx = InStepIndex(folder, stamp)) {
        if (count) *count = int(idx->files.size());
        const QString name = except.isEmpty() ? QString() : QFileInfo(except).fileName();
        for (auto it = idx->files.rbegin(); it != idx->files.rend(); ++it)
            if (it->name != name) return it->writtenNs;
        return std::nullopt;
    }
    const std::vector<StoredFile>& files = CachedListing(folder);
    if (count) *count = int(files.size());
    return NewestOf(files, except);
}

void MasterStorage::NoteWritten(const QString& folder, const QString& path, const FolderStamp& before) const {
    NoteIndexed(folder, path, before.ns, before.inode);
    auto it = folders_.find(folder);
    if (it == folders_.end()) return;
    FolderState& state = it->second;
    // The remembered listing holds only while it was in step with the folder before the write.
    if (state.folderNs != before.ns || state.inode != before.inode) {
        folders_.erase(it);
        return;
    }
    struct stat folderSt {}, fileSt {};
    if (::stat(QFile::encodeName(folder).constData(), &folderSt) != 0 ||
        ::stat(QFile::encodeName(path).constData(), &fileSt) != 0) {
        folders_.erase(it);
        return;
    }
    StoredFile f;
    f.path = path;
    f.name = QFileInfo(path).fileName();
    f.writtenNs = ModifiedNs(fileSt);
    f.size = std::int64_t(fileSt.st_size);
    std::erase_if(state.files, [&](const StoredFile& o) { return o.name == f.name; });
    state.unreadable.erase(f.name);
    const auto at = std::upper_bound(state.files.begin(), state.files.end(), f, [](const StoredFile& a, const StoredFile& b) {
        return a.writtenNs != b.writtenNs ? a.writtenNs < b.writtenNs : a.name < b.name;
    });
    state.files.insert(at, std::move(f));
    state.folderNs = ModifiedNs(folderSt);
    state.inode = std::uint64_t(folderSt.st_ino);
}

void MasterStorage::NoteUnreadable(const QString& path, const char* why) const {
    const QFileInfo info(path);
    FolderState& state = folders_[info.path()];
    // Stays 0 when the file cannot be examined, so the note still exists but carries no real time.
    std::int64_t ns = 0;
    ModifiedNs(path, &ns);
    // `added` is true only for a name not noted before, so a file met by several readings is
    // logged once. The time is refreshed in either case.
    auto [it, added] = state.unreadable.insert_or_assign(info.fileName(), ns);
    (void)it;
    if (added) engine::Debug::LogError("Left out the unreadable result file " + path + ": " + QString::fromUtf8(why));
}

bool MasterStorage::unreadablePath(const QString& path) const {
    const QFileInfo info(path);
    auto it = folders_.find(info.path());
    // Goes by the name alone, whereas IsUnreadable also compares the time and therefore stops
    // matching once the file is rewritten.
    return it != folders_.end() && it->second.unreadable.count(info.fileName());
}

bool MasterStorage::IsUnreadable(const QString& folder, const StoredFile& file) const {
    auto it = folders_.find(folder);
    if (it == folders_.end()) return false;
    auto bad = it->second.unreadable.find(file.name);
    return bad != it->second.unreadable.end() && bad->second == file.writtenNs;
}

QStringList MasterStorage::UnreadableIn(const QString& folder) const {
    QStringList out;
    auto it = folders_.find(folder);
    if (it != folders_.end())
        for (const auto& entry : it->second.unreadable) out << entry.first;
    return out;
}

// Lists what has been met so far; it does not search the folders. Clearing folders_ also empties
// this answer until the files are read again.
QStringList MasterStorage::UnreadableFiles() const {
    QStringList out;
    for (const auto& [folder, state] : folders_)
        for (const auto& [name, ns] : state.unreadable) out << folder + "/" + name;
    return out;
}

// ---- the score index

std::int64_t MasterStorage::NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool MasterStorage::SummariserFor(const QString& folder, std::int32_t& kind, Summariser& summarise) const {
    if (folder.isEmpty()) return false;
    if (folder == baseSessions) {
        kind = kSessionsKind;
        summarise = &SummariseFile<SessionStorage>;
    } else if (folder == baseCRT) {
        kind = std::int32_t(Games::CRT);
        summarise = &SummariseFile<CRTStorage>;
    } else if (folder == baseNBack) {
        kind = std::int32_t(Games::NBack);
        summarise = &SummariseFile<NBackStorage>;
    } else if (folder == baseDSST) {
        kind = std::int32_t(Games::DSST);
        summarise = &SummariseFile<DSSTStorage>;
    } else if (folder == baseTMT) {
        kind = std::int32_t(Games::TMT);
        summarise = &SummariseFile<TMTStorage>;
    } else if (folder == baseQuestionaire) {
        kind = std::int32_t(Games::Questionnaire);
        summarise = &SummariseFile<QuestionaireStorage>;
    } else {
        return false;
    }
    return true;
}

void MasterStorage::LoadScoreIndex() const {
    if (indexLoaded_ || baseFolder.isEmpty()) return;
    indexLoaded_ = true;
    auto f = std::make_unique<QFile>(baseFolder + "/" + kScoreIndexFile);
    if (!f->open(QIODevice::ReadOnly)) return;
    // Mapped rather than read: the index of a long history is megabytes, and a screen needs a
    // folder or two of it. It is only ever replaced by a rename, never written in place.
    if (uchar* mapped = f->size() > 0 ? f->map(0, f->size()) : nullptr) {
        indexBytes_ = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(f->size()));
        indexFile_ = std::move(f);
    } else {
        indexBytes_ = f->readAll();
    }
    for (auto& [name, section] : ScoreIndexSections(indexBytes_)) {
        const QString path = baseFolder + "/" + name;
        std::int32_t kind = -1;
        Summariser summarise = nullptr;
        if (SummariserFor(path, kind, summarise) && kind == section.kind) indexSections_[path] = section;
    }
    if (indexSections_.empty()) DropIndexBytes();
}

void MasterStorage::DropIndexBytes() const {
    decoder_.reset();  // it shares the bytes
    indexBytes_ = QByteArray();
    indexFile_.reset();
}

void MasterStorage::DecodeIndexedFolder(const QString& folder) const { StepIndexDecode(folder, -1); }

bool MasterStorage::PrepareScoreIndex(std::int64_t deadlineNs) const {
    LoadScoreIndex();
    while (!indexSections_.empty()) {
        const QString folder = decoder_ ? decoderFolder_ : indexSections_.begin()->first;
        if (!StepIndexDecode(folder, deadlineNs)) return false;
        if (deadlineNs >= 0 && NowNs() >= deadlineNs) break;
    }
    return indexSections_.empty();
}

bool MasterStorage::StepIndexDecode(const QString& folder, std::int64_t deadlineNs) const {
    auto it = indexSections_.find(folder);
    if (it == indexSections_.end()) {
        if (decoderFolder_ == folder) decoder_.reset();
        return true;
    }
    if (!decoder_ || decoderFolder_ != folder) {
        decoder_.emplace(indexBytes_, it->second);
        decoderFolder_ = folder;
    }
    if (decoder_->Step(deadlineNs) == IndexSectionDecoder::State::Working) return false;
    const bool whole = decoder_->state() == IndexSectionDecoder::State::Done;
    IndexedFolder decoded = whole ? decoder_->Take() : IndexedFolder();
    decoder_.reset();
    decoderFolder_.clear();
    if (whole) {
        // A file found unreadable before stays so while it is the same file (and is reported
        // as such again).
        for (const GameSummary& g : decoded.files)
            if (g.unreadable) {
                FolderState& state = folders_[folder];
                if (state.unreadable.insert_or_assign(g.name, g.writtenNs).second)
                    engine::Debug::LogError("Left out the unreadable result file " + folder + "/" + g.name);
            }
        written_[folder] = decoded.generation;  // as the file holds it
        index_[folder] = std::move(decoded);
    }
    indexSections_.erase(it);
    if (indexSections_.empty()) DropIndexBytes();
    return true;
}

void MasterStorage::StartListing(const QString& folder) const {
    auto job = std::make_unique<FolderListing>();
    job->folder = folder;
    FolderListing* l = job.get();
    // The worker touches only its own job: the stamp, the listing, nothing of the storage.
    job->thread = std::thread([l] {
        GiveWayToTheFrame();
        l->stamp = StampOf(l->folder);
        if (l->stamp.ns >= 0) l->files = ListResultFiles(l->folder, &l->cancelled);
        l->done.store(true, std::memory_order_release);
    });
    listings_[folder] = std::move(job);
}

bool MasterStorage::ListingUnderWay(const QString& folder) const {
    const auto job = listings_.find(folder);
    return job != listings_.end() && !job->second->done.load(std::memory_order_acquire);
}

bool MasterStorage::ListingRunning() const {
    return std::any_of(listings_.begin(), listings_.end(),
                       [](const auto& entry) { return !entry.second->done.load(std::memory_order_acquire); });
}

void MasterStorage::FinishListings() const {
    // Not taken (the next look lists again), so not waited for to the end: told to stop, then
    // joined, which is at most one file's stat away.
    for (auto& entry : listings_) entry.second->cancelled.store(true, std::memory_order_relaxed);
    for (auto& entry : listings_) entry.second->join();
    listings_.clear();
}

bool MasterStorage::IndexResults(const QString& folder, std::int64_t deadlineNs) const {
    std::int32_t kind = -1;
    Summariser summarise = nullptr;
    if (!SummariserFor(folder, kind, summarise)) return true;
    LoadScoreIndex();
    if (!index_.count(folder)) DecodeIndexedFolder(folder);
    IndexedFolder& idx = index_[folder];
    if (idx.kind != kind) {
        idx = IndexedFolder();
        idx.kind = kind;
    }
    PollScoreIndexWrite();
    struct stat st {};
    std::int64_t ns = 0;
    std::uint64_t inode = 0;
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0) {
        ns = ModifiedNs(st);
        inode = std::uint64_t(st.st_ino);
    }
    auto job = listings_.find(folder);
    if (ns != idx.folderNs || inode != idx.inode || job != listings_.end()) {
        // Something was added, removed or replaced: list the folder again, keeping what is
        // known of files that are still the same. A long folder is listed on a worker for a
        // reader with a deadline (a stat per file is more than a frame's share); it waits.
        std::vector<StoredFile> listed;
        const auto current = [&](const FolderStamp& s) {
            return s.ns < 0 ? ns == 0 : s.ns == ns && s.inode == inode;
        };
        // A worker's listing of the folder as it was before a change is of no use now.
        if (job != listings_.end() && job->second->done.load(std::memory_order_acquire) && !current(job->second->stamp)) {
            job->second->join();
            listings_.erase(job);
            job = listings_.end();
        }
        const auto state = folders_.find(folder);
        if (job == listings_.end() && ns && state != folders_.end() && state->second.folderNs == ns &&
            state->second.inode == inode) {
            // The folder as this storage last listed it (and its saves added to), still in step.
            listed = state->second.files;
        } else if (job == listings_.end() && ns && deadlineNs >= 0 && st.st_size > kListedInFrameBytes) {
            // One worker at a time: the other folders wait their turn.
            if (!ListingRunning() && leftoverScans_.empty()) StartListing(folder);
            return false;
        } else if (job != listings_.end()) {
            if (deadlineNs >= 0 && !job->second->done.load(std::memory_order_acquire)) return false;
            job->second->join();
            // The stamp taken before the names were read: a change since shows at the next look.
            ns = std::max<std::int64_t>(job->second->stamp.ns, 0);
            inode = ns ? job->second->stamp.inode : 0;
            listed = std::move(job->second->files);
            listings_.erase(job);
        } else if (ns) {
            listed = ListResultFiles(folder);
        }
        QHash<QString, std::size_t> known;
        std::vector<char> pending(idx.files.size(), 0);
        for (std::size_t at : idx.todo) pending[at] = 1;
        for (std::size_t i = 0; i < idx.files.size(); ++i)
            if (!pending[i]) known.insert(idx.files[i].name, i);
        std::vector<GameSummary> files;
        std::vector<std::size_t> todo;
        files.reserve(listed.size());
        for (const StoredFile& f : listed) {
            auto it = known.constFind(f.name);
            if (it != known.constEnd() && idx.files[*it].writtenNs == f.writtenNs && idx.files[*it].size == f.size) {
                files.push_back(std::move(idx.files[*it]));
                continue;
            }
            GameSummary g;
            g.name = f.name;
            g.writtenNs = f.writtenNs;
            g.size = f.size;
            todo.push_back(files.size());
            files.push_back(std::move(g));
        }
        std::reverse(todo.begin(), todo.end());  // read oldest first, from the back
        idx.files = std::move(files);
        idx.todo = std::move(todo);
        idx.folderNs = ns;
        idx.inode = inode;
        ++idx.generation;
        indexDirty_ = true;
    }
    bool gone = false;
    for (bool first = true; !idx.todo.empty(); first = false) {
        // At least one file per call, so a screen that asks every frame always gets on.
        if (deadlineNs >= 0 && !first && NowNs() >= deadlineNs) break;
        GameSummary& g = idx.files[idx.todo.back()];
        idx.todo.pop_back();
        const QString path = folder + "/" + g.name;
        ++recordsSummarised_;
        try {
            if (!summarise(path, g)) gone = true;
        } catch (const std::exception& e) {
            // One bad file must not cost the rest of the history: it keeps its place, and is
            // reported.
            NoteUnreadable(path, e.what());
            g.unreadable = true;
            g.score = -1;
        }
        ++idx.generation;
        indexDirty_ = true;
    }
    // A file gone meanwhile changed the folder: the next call lists it again.
    if (gone) idx.folderNs = -1;
    return idx.complete();
}

const IndexedFolder& MasterStorage::IndexOf(const QString& folder) const {
    static const IndexedFolder none;
    auto it = index_.find(folder);
    return it == index_.end() ? none : it->second;
}

void MasterStorage::SaveScoreIndex() const {
    JoinScoreIndexWrite();
    indexWriteAgain_ = false;
    if (!indexDirty_ || baseFolder.isEmpty() || !storageProblem_.isEmpty()) return;
    const QString prefix = baseFolder + "/";
    std::map<QString, const IndexedFolder*> byName;
    for (const auto& [path, folder] : index_)
        if (path.startsWith(prefix)) byName[path.mid(prefix.size())] = &folder;
    std::map<QString, IndexSection> raw;
    for (const auto& [path, section] : indexSections_)
        if (path.startsWith(prefix)) raw[path.mid(prefix.size())] = section;
    const QByteArray bytes = EncodeScoreIndex(byName, raw, indexBytes_);
    try {
        // Flushed like every file: a power cut must not leave a start that rebuilds it all.
        WriteFileAtomically(prefix + kScoreIndexFile, bytes);
        indexDirty_ = false;
        written_.clear();
        for (const auto& [path, folder] : index_)
            if (folder.complete() && path.startsWith(prefix)) written_[path] = folder.generation;
    } catch (const StorageError& e) {
        engine::Debug::LogWarning("The score index of " + baseFolder + " was not kept: " + QString::fromUtf8(e.what()));
        indexDirty_ = false;  // not tried again on every reading
    }
}

void MasterStorage::SaveScoreIndexLater() const {
    PollScoreIndexWrite();
    if (!indexDirty_ || baseFolder.isEmpty() || !storageProblem_.isEmpty()) return;
    if (indexWrite_) {
        indexWriteAgain_ = true;  // once the one under way is done
        return;
    }
    StartScoreIndexWrite();
}

void MasterStorage::StartScoreIndexWrite() const {
    const QString prefix = baseFolder + "/";
    auto job = std::make_unique<IndexWrite>();
    job->folder = baseFolder;
    job->path = prefix + kScoreIndexFile;
    // Only complete folders are written; copying those changed since the last write is all the
    // asking frame pays.
    for (const auto& [path, folder] : index_) {
        if (!folder.complete() || !path.startsWith(prefix)) continue;
        const QString name = path.mid(prefix.size());
        job->generations[path] = folder.generation;
        if (auto w = written_.find(path); w != written_.end() && w->second == folder.generation) {
            IndexSection& expected = job->unchanged[name];
            expected.kind = folder.kind;
            expected.folderNs = folder.folderNs;
            expected.inode = folder.inode;
            expected.files = std::int32_t(folder.files.size());
        } else {
            job->folders.emplace(name, folder);
        }
    }
    for (const auto& [path, section] : indexSections_)
        if (path.startsWith(prefix)) job->raw[path.mid(prefix.size())] = section;
    job->rawBytes = indexBytes_;
    job->mapping = indexFile_;
    indexDirty_ = false;  // a failure is not tried again on every reading
    IndexWrite* w = job.get();
    job->thread = std::thread([w] {
        GiveWayToTheFrame();
        engine::LogHold hold;
        try {
            std::map<QString, const IndexedFolder*> byName;
            for (const auto& entry : w->folders) byName.emplace(entry.first, &entry.second);
            RawIndexSections raw;
            for (const auto& [name, section] : w->raw) raw.emplace(name, std::make_pair(section, w->rawBytes));
            if (!w->unchanged.empty()) {
                const QByteArray onDisk = ReadWholeFile(w->path);
                const std::map<QString, IndexSection> sections = ScoreIndexSections(onDisk);
                for (const auto& [name, expected] : w->unchanged) {
                    auto s = sections.find(name);
                    if (s == sections.end() || s->second.kind != expected.kind || s->second.folderNs != expected.folderNs ||
                        s->second.inode != expected.inode || s->second.files != expected.files) {
                        // Not the file this storage wrote: written again from memory.
                        w->fileChanged = true;
                        break;
                    }
                    raw.emplace(name, std::make_pair(s->second, onDisk));
                }
            }
            // Flushed like every file: a power cut must not leave a start that rebuilds it all.
            if (!w->fileChanged) {
                WriteFileAtomically(w->path, EncodeScoreIndex(byName, raw));
                w->written = true;
            }
        } catch (const std::exception& e) {
            engine::Debug::LogWarning("The score index of " + w->folder + " was not kept: " + QString::fromUtf8(e.what()));
        } catch (...) {
            engine::Debug::LogWarning("The score index of " + w->folder + " was not kept");
        }
        w->log = hold.take();
        w->done.store(true, std::memory_order_release);
    });
    indexWrite_ = std::move(job);
}

void MasterStorage::JoinScoreIndexWrite() const {
    if (!indexWrite_) return;
    indexWrite_->thread.join();
    const QList<engine::LogHold::Line> log = std::move(indexWrite_->log);
    if (indexWrite_->written) {
        for (const auto& [path, generation] : indexWrite_->generations) written_[path] = generation;
    } else {
        written_.clear();
        if (indexWrite_->fileChanged) indexDirty_ = indexWriteAgain_ = true;  // from memory, whole
    }
    indexWrite_.reset();  // lets go of the old index's mapping here, on this thread
    engine::LogHold::Release(log);
}

void MasterStorage::PollScoreIndexWrite() const {
    if (!leftoverScans_.empty()) FinishLeftoverScans(false);
    if (!indexWrite_ || !indexWrite_->done.load(std::memory_order_acquire)) return;
    JoinScoreIndexWrite();
    if (std::exchange(indexWriteAgain_, false)) SaveScoreIndexLater();
}

void MasterStorage::FinishScoreIndexWrite() const {
    JoinScoreIndexWrite();
    if (std::exchange(indexWriteAgain_, false)) SaveScoreIndex();
}

bool MasterStorage::ScoreIndexBusy() const {
    PollScoreIndexWrite();
    return indexWrite_ != nullptr || !listings_.empty() || !leftoverScans_.empty();
}

void MasterStorage::KeepScoreIndex() const {
    // After a save: the result is stored whatever becomes of its index, which is written off
    // the frame.
    try {
        SaveScoreIndexLater();
    } catch (const std::exception& e) {
        engine::Debug::LogWarning("The score index of " + baseFolder + " was not kept: " + QString::fromUtf8(e.what()));
    }
}

void MasterStorage::NoteIndexed(const QString& folder, const QString& path, std::int64_t folderNsBefore,
                                std::uint64_t inodeBefore) const {
    // A save keeps the index in step without listing the folder again, when the index was in
    // step with the folder just before it.
    auto it = index_.find(folder);
    if (it == index_.end()) return;
    IndexedFolder& idx = it->second;
    std::int32_t kind = -1;
    Summariser summarise = nullptr;
    struct stat folderSt {}, fileSt {};
    if (!idx.complete() || idx.folderNs != folderNsBefore || idx.inode != inodeBefore || !SummariserFor(folder, kind, summarise) ||
        ::stat(QFile::encodeName(folder).constData(), &folderSt) != 0 ||
        ::stat(QFile::encodeName(path).constData(), &fileSt) != 0) {
        idx.folderNs = -1;  // listed again when next asked
        return;
    }
    GameSummary g;
    g.name = QFileInfo(path).fileName();
    g.writtenNs = ModifiedNs(fileSt);
    g.size = std::int64_t(fileSt.st_size);
    ++recordsSummarised_;
    try {
        if (!summarise(path, g)) {
            idx.folderNs = -1;
            return;
        }
    } catch (const std::exception&) {
        idx.folderNs = -1;
        return;
    }
    std::erase_if(idx.files, [&](const GameSummary& o) { return o.name == g.name; });
    const auto at = std::upper_bound(idx.files.begin(), idx.files.end(), g, [](const GameSummary& a, const GameSummary& b) {
        return a.writtenNs != b.writtenNs ? a.writtenNs < b.writtenNs : a.name < b.name;
    });
    idx.files.insert(at, std::move(g));
    idx.folderNs = ModifiedNs(folderSt);
    idx.inode = std::uint64_t(folderSt.st_ino);
    ++idx.generation;
    indexDirty_ = true;
}

const std::vector<GameSummary>& MasterStorage::SummariesIn(const QString& folder) const {
    if (historyScopes_ > 0 && summarisedInScope_.count(folder)) return scoped_[folder];
    if (historyScopes_ > 0) summarisedInScope_.insert(folder);
    // Without a deadline every file is read; a folder that keeps changing meanwhile is taken as
    // it was at the last try.
    const bool wasDirty = indexDirty_;
    indexDirty_ = false;
    for (int attempt = 0; attempt < 3 && !IndexResults(folder); ++attempt) {
    }
    // Written when this reading changed it; what saves changed is written by the saves.
    if (indexDirty_) SaveScoreIndex();
    else indexDirty_ = wasDirty;
    std::vector<GameSummary>& slot = scoped_[folder];
    slot.clear();
    for (const GameSummary& g : IndexOf(folder).files)
        if (!g.unreadable) slot.push_back(g);
    return slot;
}

std::optional<QStringList> MasterStorage::IndexedRange(const QString& folder, RetrievalId retrieveId, int start, int count) const {
    const IndexedFolder* idx = InStepIndex(folder, StampOf(folder));
    if (!idx || start < 0 || count < 0) return std::nullopt;
    const auto state = folders_.find(folder);
    const std::map<QString, std::int64_t>* bad = state != folders_.end() ? &state->second.unreadable : nullptr;
    QStringList out;
    int position = 0;
    for (const GameSummary& g : idx->files) {
        if (position >= start + count) break;
        if (!Matches(g.name, retrieveId) || g.unreadable || (bad && bad->count(g.name))) continue;
        if (position++ >= start) out << folder + "/" + g.name;
    }
    if (int(out.size()) != count) return std::nullopt;
    return out;
}

QStringList MasterStorage::FilteredResultFiles(const QString& folder, RetrievalId retrieveId) const {
    QStringList out;
    // While the index is in step with the folder it lists it, without a look at every file.
    if (const IndexedFolder* idx = InStepIndex(folder, StampOf(folder))) {
        for (const GameSummary& g : idx->files)
            if (Matches(g.name, retrieveId)) out << folder + "/" + g.name;
        return out;
    }
    for (const StoredFile& f : Listing(folder))
        if (Matches(f.name, retrieveId)) out << f.path;
    return out;
}

int MasterStorage::CountMatching(const QString& folder, RetrievalId retrieveId) const {
    // Files are not opened; one already found unreadable is not counted, so the positions of
    // a listing are those of what can be read.
    int n = 0;
    if (const IndexedFolder* idx = InStepIndex(folder, StampOf(folder))) {
        const auto state = folders_.find(folder);
        const std::map<QString, std::int64_t>* bad = state != folders_.end() ? &state->second.unreadable : nullptr;
        for (const GameSummary& g : idx->files)
            if (Matches(g.name, retrieveId) && !g.unreadable && !(bad && bad->count(g.name))) ++n;
        return n;
    }
    // Not in step: the names are counted; only one found unreadable before is looked at, to
    // tell whether it is still the same file.
    return CountNames(folder, retrieveId, false);
}

int MasterStorage::CountNames(const QString& folder, RetrievalId retrieveId, bool firstOnly) const {
    int n = 0;
    const auto state = folders_.find(folder);
    const std::map<QString, std::int64_t>* bad =
        state != folders_.end() && !state->second.unreadable.empty() ? &state->second.unreadable : nullptr;
    // As Matches, on the name's bytes.
    QByteArray tag;
    switch (retrieveId) {
        case RetrievalId::Session: tag = kSessionTag.toLatin1(); break;
        case RetrievalId::Adhoc: tag = kAdhocTag.toLatin1(); break;
        case RetrievalId::Both: break;
        default: return 0;
    }
    ForEachResultName(folder, [&](const char* raw) {
        if (firstOnly && n > 0) return false;
        if (!tag.isEmpty() && !std::strstr(raw, tag.constData())) return true;
        if (bad) {
            const QString name = QFile::decodeName(raw);
            if (auto it = bad->find(name); it != bad->end()) {
                std::int64_t ns = 0;
                if (ModifiedNs(folder + "/" + name, &ns) && ns == it->second) return true;
            }
        }
        ++n;
        return true;
    });
    return n;
}

bool MasterStorage::AnyMatching(const QString& folder, RetrievalId retrieveId) const {
    const FolderStamp stamp = StampOf(folder);
    if (InStepIndex(folder, stamp)) return CountMatching(folder, retrieveId) > 0;
    // Asked before a task is played (its instructions): a long folder not in step is listed on
    // a worker meanwhile (a worker of its own: the save would not wait its turn), so storing the
    // result finds the listing it needs ready.
    struct stat st {};
    if (stamp.ns >= 0 && ::stat(QFile::encodeName(folder).constData(), &st) == 0 && st.st_size > kListedInFrameBytes &&
        !listings_.count(folder) && !(folders_.count(folder) && folders_.at(folder).folderNs == stamp.ns &&
                                      folders_.at(folder).inode == stamp.inode))
        StartListing(folder);
    return CountNames(folder, retrieveId, true) > 0;
}

int MasterStorage::GetTotalSessionsCount() const {
    if (!HasUser()) return 0;
    if (const IndexedFolder* idx = InStepIndex(baseSessions, StampOf(baseSessions))) return int(idx->files.size());
    return int(Listing(baseSessions).size());
}

std::vector<std::shared_ptr<SessionStorage>> MasterStorage::GetSessions(int start, int count) const {
    // Copied on purpose: loading a session can note unreadable files in folders_, and the
    // positions must hold for the whole loop.
    const auto files = HasUser() ? Listing(baseSessions) : std::vector<StoredFile>();
    // The sum is made in 64 bits, so two large ints cannot wrap and slip through. With 5 stored,
    // start 3 and count 2 is accepted; count 3 throws and reports positions 3 to 5. Start 5 with
    // count 0 is valid and gives an empty result.
    if (start < 0 || count < 0 || std::int64_t(start) + count > std::int64_t(files.size()))
        throw std::out_of_range("sessions: positions " + std::to_string(start) + " to " +
                                std::to_string(std::int64_t(start) + count - 1) + " asked, " +
                                std::to_string(files.size()) + " stored");
    std::vector<std::shared_ptr<SessionStorage>> out;
    for (int i = start; i < start + count; ++i) {
        try {
            if (auto session = LoadSession(files[size_t(i)].path)) out.push_back(std::move(session));
        } catch (const std::exception& e) {
            // An unreadable session is left out rather than returned as null, so the result can be
            // shorter than `count`.
            NoteUnreadable(files[size_t(i)].path, e.what());
        }
    }
    return out;
}

// An unreadable session file throws to the caller, while an unreadable result does not. A session
// without a number comes back without results, since nothing links it to files in the task
// folders.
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
    // An unreadable result leaves that task of the session unset; the others still load.
    auto load = [&]<class T>(const QString& folder, T*) -> std::shared_ptr<T> {
        try {
            return AbstractStorage::Load<T>(folder + name);
        } catch (const std::exception& e) {
            NoteUnreadable(folder + name, e.what());
            return nullptr;
        }
    };
    session->SetCRT(load(baseCRT, (CRTStorage*)nullptr));
    session->SetDSST(load(baseDSST, (DSSTStorage*)nullptr));
    session->SetNBack(load(baseNBack, (NBackStorage*)nullptr));
    session->SetQuestionaire(load(baseQuestionaire, (QuestionaireStorage*)nullptr));
    session->SetTMT(load(baseTMT, (TMTStorage*)nullptr));
    return session;
}

namespace {
const QString kDeletedPrefix = QStringLiteral(".deleted-");
// Where a cleared data folder goes first, beside it in the home.
const QString kDeletedData = QStringLiteral(".data-deleted");
}  // namespace

void MasterStorage::SettleSharedInstance(const QString& going) {
    // Nothing of the shared storage may still be writing into a folder that goes, nor write
    // there afterwards.
    if (MasterStorage* m = instanceSlot().get()) {
        m->FinishLeftoverScans(true);
        m->FinishListings();
        m->JoinScoreIndexWrite();
        if (!m->baseFolder.isEmpty() && (m->baseFolder + "/").startsWith(going + "/"))
            m->indexWriteAgain_ = m->indexDirty_ = false;
    }
}

bool MasterStorage::DeleteDataFolder() {
    const QString root = engine::Application::persistentDataPath();
    SettleSharedInstance(root);
    const bool removed = engine::RemoveFolderDurably(root, kDeletedData);
    if (!removed) engine::Debug::LogError("Could not remove every file in " + root);
    return removed;
}

bool MasterStorage::DeleteUserFolder(int userId) {
    const QString root = engine::Application::persistentDataPath();
    const QString id = QString::number(userId);
    SettleSharedInstance(root + "/" + id);
    const bool removed = engine::RemoveFolderDurably(root + "/" + id, kDeletedPrefix + id);
    if (!removed) engine::Debug::LogError("Could not remove every file of user " + id + " in " + root);
    return removed;
}

void MasterStorage::RemoveDeletedLeftovers(const QString& root) {
    // A deletion cut short: the user's folder was already renamed out of the way, and goes now.
    const QStringList names =
        QDir(root).entryList({kDeletedPrefix + "*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString id = name.mid(kDeletedPrefix.size());
        if (IsSessionNumber(id) && engine::RemoveFolderDurably(root + "/" + name, name))
            engine::Debug::Log("Removed what was left of user " + id + ", whose deletion was interrupted");
    }
    const QString home = QFileInfo(root).absolutePath();
    if (QFileInfo(home + "/" + kDeletedData).isDir() && engine::RemoveFolderDurably(home + "/" + kDeletedData, kDeletedData))
        engine::Debug::Log("Removed what was left of the data folder, whose clearing was interrupted");
}

bool MasterStorage::ClearAllDataOnDisk() {
    FinishLeftoverScans(true);
    FinishListings();
    JoinScoreIndexWrite();
    indexWriteAgain_ = false;
    auto fail = [](const QString& error) {
        engine::Debug::LogError(QStringLiteral("Failed to clear data"));
        engine::Debug::LogError(error);
        return false;
    };
    if (!HasUser()) return fail(QStringLiteral("no user selected"));
    folders_.clear();
    index_.clear();
    indexSections_.clear();
    written_.clear();
    DropIndexBytes();
    indexLoaded_ = true;
    indexDirty_ = false;
    if (!DeleteUserFolder(QFileInfo(baseFolder).fileName().toInt())) return fail("could not delete " + baseFolder);
    try {
        CreateFolders();
    } catch (const StorageError& e) {
        storageProblem_ = QString::fromStdString(e.what());
        storageProblemError_ = e.error() ? e.error() : EIO;
        storageProblemPath_ = e.path();
        return fail(storageProblem_);
    }
    storageProblem_.clear();
    storageProblemError_ = 0;
    storageProblemPath_.clear();
    userData = UserStorage();
    userDataUnreadable_ = false;
    return true;
}

}  // namespace veska
