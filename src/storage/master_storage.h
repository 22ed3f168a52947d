#pragma once
// The storage root: the selected user's folder, the user's details, the session in progress,
// and every file name of stored results. Everything that goes to disk or is read back for
// history, graphs, reports and submissions goes through here.
//
// Layout inside the persistent data folder, per user id:
//   <id>/userdata.veska          the user's details
//   <id>/currentSession.veska    the pending session (header only)
//   <id>/Sessions/ N.veska       completed session N (a space before the number)
//   <id>/CRT|NBACK|DSST|TMT|QUESTIONAIRE/_session_N.veska, _adhoc_K.veska
//   <id>/Temp/CRT|TMT|NBack|DSST|Questionaire   task records of the pending session
#include <QFileInfo>
#include <atomic>
#include <cstdint>
#include <QFile>
#include <QString>
#include <QStringList>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "storage/crt_storage.h"
#include "storage/dsst_storage.h"
#include "storage/game_summary.h"
#include "storage/score_index.h"
#include "storage/nback_storage.h"
#include "storage/questionaire_storage.h"
#include "storage/session_storage.h"
#include "storage/tmt_storage.h"
#include "storage/user_storage.h"

namespace veska {

enum class RetrievalId : std::int32_t { Session = 0, Adhoc = 1, Both = 2 };

// Which task's folder a record type is stored in (the type matched exactly).
template <class T> struct TaskFolderOf;
template <> struct TaskFolderOf<CRTStorage> { static constexpr Games game = Games::CRT; };
template <> struct TaskFolderOf<TMTStorage> { static constexpr Games game = Games::TMT; };
template <> struct TaskFolderOf<DSSTStorage> { static constexpr Games game = Games::DSST; };
template <> struct TaskFolderOf<QuestionaireStorage> { static constexpr Games game = Games::Questionnaire; };
template <> struct TaskFolderOf<NBackStorage> { static constexpr Games game = Games::NBack; };

class MasterStorage {
public:
    // The shared instance, created on first use for the user selected in the preferences.
    static MasterStorage& Instance();
    // Replaces the shared instance by a fresh one for the user selected now (after selecting,
    // creating or deleting a user). References to the old instance become invalid.
    static MasterStorage& NewInstance();

    // For the user in the preference "SelectedUser"; without one, logs an error and sets up
    // no folders (nothing can be stored until a user is selected).
    MasterStorage();
    // For a given user id (tools, tests).
    explicit MasterStorage(int userId);
    MasterStorage(const MasterStorage&) = delete;
    MasterStorage& operator=(const MasterStorage&) = delete;
    // Waits for the score index being written in the background.
    ~MasterStorage();

    // Sets every path, creates the missing folders, removes what a crash left half-written,
    // finishes (or takes back) a session completion a crash interrupted, and loads the user's
    // details. Never throws: a folder that cannot be made leaves the user readable but not
    // writable (see StorageProblem), an unreadable details file is kept aside.
    void Setup(int userID);
    bool HasUser() const { return !baseFolder.isEmpty(); }
    // Why nothing can be stored for this user (a folder could not be made), or "".
    QString StorageProblem() const { return storageProblem_; }
    // The same, with its cause (the system's error and the path concerned).
    StorageError StorageProblemError() const {
        return StorageError(storageProblem_.toStdString(), storageProblemError_, storageProblemPath_);
    }
    // The user's details file could not be read; it was kept aside (see Setup).
    bool UserDataUnreadable() const { return userDataUnreadable_; }
    // Result files that could not be read so far; they are left out of every listing.
    QStringList UnreadableFiles() const;

    // What Setup found of a session completion that a crash interrupted.
    enum class Recovery { None, Completed, BackToPending };
    Recovery LastRecovery() const { return recovery_; }

    // Full paths of the layout (empty without a user).
    QString baseFolder, baseSessions, baseCRT, baseTMT, baseDSST, baseNBack, baseQuestionaire,
        baseTemporarySession, baseUserdata, baseTemp;

    UserStorage userData;
    void SaveUserData();

    // Where the user's exported CSV files and reports are written ("<id>/Exports", made when
    // first needed, 0700; "" without a user): they hold the patient's details, so they go with
    // the user's folder.
    QString ExportsFolder() const { return HasUser() ? baseFolder + "/Exports" : QString(); }

    // --- the session in progress
    // A new session (TimeStarted = now) becomes the active one and is written as pending.
    SessionStorage& CreateNewSession();
    // The active session, or nullptr.
    SessionStorage* ActiveSession() const { return activeSession_.get(); }
    std::shared_ptr<SessionStorage> ActiveSessionShared() const { return activeSession_; }
    // Writes the pending session file and the task records it holds to Temp (a Temp file of a
    // record the session does not hold is removed, so Temp always mirrors the session).
    void SaveTemporarySession();
    bool HasPendingSession() const;
    // Makes the pending session on disk the active one, with its Temp task records. A pending
    // file that cannot be read is kept aside and the session made again from its readable Temp
    // results (see PendingRebuilt); a Temp result that cannot be read is kept aside and its task
    // is to be played again. Throws StorageError when nothing of the session is left.
    void RestoreTemporarySession();
    // The last restore had to make the session again from its Temp results.
    bool PendingRebuilt() const { return pendingRebuilt_; }
    // Stores the active session under the next session number with one file per task, then
    // removes the pending files. Needs all five task records. On a failed save nothing of it
    // stays on disk and the session stays active and pending. The pending file names the
    // number before the first result is stored, so a crash half-way is finished by the next
    // Setup from the pending results.
    void SaveCompletedSession();

    // --- single results
    // Saves a task record into its folder: as "_session_" + the session's number when a session
    // is given, else under the next "_adhoc_" number. Returns the path written. Never replaces
    // an existing result.
    QString SaveCompletedGame(AbstractStorage& record, const SessionStorage* session);
    QString SaveAdHocGame(AbstractStorage& record) { return SaveCompletedGame(record, nullptr); }

    // --- reading back
    int GetTotalSessionsCount() const;
    // Completed sessions at positions start .. start+count−1, oldest first (by the time the
    // files were written). Throws std::out_of_range outside the stored range.
    std::vector<std::shared_ptr<SessionStorage>> GetSessions(int start, int count) const;
    // A session file with its five task records (a missing task file leaves that record unset).
    std::shared_ptr<SessionStorage> LoadSession(const QString& path) const;

    template <class T>
    int GetGameDataCount(RetrievalId retrieveId) const;
    // Whether any is stored (without counting a long history).
    template <class T>
    bool HasGameData(RetrievalId retrieveId) const {
        return AnyMatching(TaskFolder(TaskFolderOf<T>::game), retrieveId);
    }
    // Stored results of T matching `retrieveId`, oldest first, positions start .. start+count−1.
    template <class T>
    std::vector<std::shared_ptr<T>> GetGameData(int start, int count, RetrievalId retrieveId) const;
    // All of them.
    template <class T>
    std::vector<std::shared_ptr<T>> GetAllGameData(RetrievalId retrieveId) const;

    // Calls `f` with each stored result of T matching `retrieveId`, oldest first, one loaded at a
    // time (an export of a long history never holds it all); unreadable files are left out and
    // noted (see UnreadableIn).
    template <class T, class F>
    void ForEachGameData(RetrievalId retrieveId, F&& f) const;
    // The names of the result files of a folder found unreadable so far, in name order.
    QStringList UnreadableIn(const QString& folder) const;

    // Summaries of the stored results of T matching `retrieveId`, oldest first, unreadable
    // files left out. Kept in the user's score index ("score.index") and in memory; a summary
    // whose file is new or changed is made again from the record.
    template <class T>
    std::vector<GameSummary> GetGameSummaries(RetrievalId retrieveId) const;
    // All of them, without a copy (valid until the next call, or while a HistoryScope lives).
    template <class T>
    const std::vector<GameSummary>& GetAllGameSummaries() const;

    // The score index of a results folder (baseSessions or a task folder): every file of it,
    // oldest first, unreadable ones flagged. IndexResults brings it in step with the folder;
    // with a deadline (nanoseconds on the monotonic clock, see NowNs) it stops reading records
    // once the deadline has passed and returns false while files are still to be read, so a
    // screen can spread the reading of a long history over its frames.
    bool IndexResults(const QString& folder, std::int64_t deadlineNs = -1) const;
    // Decodes what the stored index holds until the deadline (a slice at least), so it is ready
    // before a screen asks; true once nothing of it is left to decode.
    bool PrepareScoreIndex(std::int64_t deadlineNs) const;
    const IndexedFolder& IndexOf(const QString& folder) const;
    // Writes the index out when it changed (derived data: a failure only costs time later).
    void SaveScoreIndex() const;
    // The same in the background, from a copy of the index as it is now: the frame that asks
    // only copies it. A write already under way is followed by another once it is done.
    void SaveScoreIndexLater() const;
    // Waits for the background write (and the one asked after it, written now); its warnings
    // are logged here. Every file write of this storage waits for it first, so the steps on
    // disk keep their order.
    void FinishScoreIndexWrite() const;
    // Whether an index write or a folder listing is still under way in the background.
    bool ScoreIndexBusy() const;
    // Whether a worker is still listing the folder (tests).
    bool ListingUnderWay(const QString& folder) const;
    static std::int64_t NowNs();
    // Record files this storage has read for its index (benchmarks, tests).
    int RecordsSummarised() const { return recordsSummarised_; }

    // While one lives, the history is read once: every listing of summaries in its scope
    // comes from the first (a results screen asks for six comparisons at once).
    class HistoryScope {
    public:
        explicit HistoryScope(const MasterStorage& storage) : storage_(storage) { ++storage_.historyScopes_; }
        ~HistoryScope() {
            if (--storage_.historyScopes_ == 0) {
                storage_.listedInScope_.clear();
                storage_.summarisedInScope_.clear();
            }
        }
        HistoryScope(const HistoryScope&) = delete;
        HistoryScope& operator=(const HistoryScope&) = delete;

    private:
        const MasterStorage& storage_;
    };

    // The task folder of a record type ("" for a type that is not a task record).
    QString TaskFolder(const AbstractStorage& record) const;
    QString TaskFolder(Games game) const;

    // Deletes the user's folder and everything in it and starts again empty.
    bool ClearAllDataOnDisk();
    // Deletes a user's folder with everything in it (results, details, exports): renamed out of
    // the way first, so a deletion cut short leaves no half user (what is left goes at the next
    // start), and flushed, so it cannot come back after a power cut. False when something stays.
    static bool DeleteUserFolder(int userId);
    // The same for the whole data folder, every user's (clearing the installation).
    static bool DeleteDataFolder();

    // One stored result file: its full path, its name and when it was written.
    struct StoredFile {
        QString path;
        QString name;
        std::int64_t writtenNs = 0;  // modification time, nanoseconds since 1970
        std::int64_t size = 0;
    };
    // The "*.veska" files of a folder, oldest write first (ties in name order).
    static std::vector<StoredFile> ListResultFiles(const QString& folder);
    // The same, given up (empty) once `cancel` is set.
    static std::vector<StoredFile> ListResultFiles(const QString& folder, const std::atomic<bool>* cancel);
    // How many "*.veska" files a folder holds (no ordering, no time stamps).
    static int CountResultFiles(const QString& folder);
    // The same listing, read afresh (and remembered).
    const std::vector<StoredFile>& Listing(const QString& folder) const;
    // The remembered listing while the folder itself is unchanged: a save adds its file instead
    // of listing the folder again, so storing many results stays linear.
    const std::vector<StoredFile>& CachedListing(const QString& folder) const;

private:
    void CreateFolders();
    void RemoveCrashLeftovers();
    void LoadUserData();
    void FinishInterruptedCompletion();
    void RemovePendingFiles();
    static void RemoveDeletedLeftovers(const QString& root);
    // A folder's modification time and inode, as a save finds it before writing.
    struct FolderStamp {
        std::int64_t ns = -2;
        std::uint64_t inode = 0;
    };
    static FolderStamp StampOf(const QString& folder);
    // The folder's index when it is in step with `stamp` (decoded if need be), else null.
    const IndexedFolder* InStepIndex(const QString& folder, const FolderStamp& stamp) const;
    // The newest time stamp among the folder's results other than `except`, and how many
    // results it holds: from the index when it is in step, else from the listing.
    std::optional<std::int64_t> NewestIn(const QString& folder, const QString& except, const FolderStamp& stamp,
                                         int* count = nullptr) const;
    void NoteWritten(const QString& folder, const QString& path, const FolderStamp& before) const;
    void NoteUnreadable(const QString& path, const char* why) const;
    bool IsUnreadable(const QString& folder, const StoredFile& file) const;
    QStringList FilteredResultFiles(const QString& folder, RetrievalId retrieveId) const;
    // The files at positions start .. start+count−1 of the readable results matching
    // `retrieveId`, straight from the index while it is in step with the folder.
    std::optional<QStringList> IndexedRange(const QString& folder, RetrievalId retrieveId, int start, int count) const;
    int CountMatching(const QString& folder, RetrievalId retrieveId) const;
    // The readable results matching `retrieveId` by their names only (the first one only, with
    // `firstOnly`).
    int CountNames(const QString& folder, RetrievalId retrieveId, bool firstOnly) const;
    bool AnyMatching(const QString& folder, RetrievalId retrieveId) const;
    // Loads the files in order, skipping files that vanished, and returns those at positions
    // start .. start+count−1 of the loaded list (all of them when count < 0).
    template <class T>
    std::vector<std::shared_ptr<T>> LoadRange(const QStringList& files, int start, int count) const;
    void RequireUser(const char* what) const;
    void RequireWritable(const char* what) const;
    bool unreadablePath(const QString& path) const;
    int NextSessionNumber() const;

    using Summariser = bool (*)(const QString& path, GameSummary& out);
    const std::vector<GameSummary>& SummariesIn(const QString& folder) const;
    template <class T>
    static bool SummariseFile(const QString& path, GameSummary& out);
    bool SummariserFor(const QString& folder, std::int32_t& kind, Summariser& summarise) const;
    void LoadScoreIndex() const;
    void KeepScoreIndex() const;
    void NoteIndexed(const QString& folder, const QString& path, std::int64_t folderNsBefore, std::uint64_t inodeBefore) const;

    mutable int historyScopes_ = 0;
    mutable std::map<QString, std::vector<GameSummary>> scoped_;
    mutable std::set<QString> listedInScope_, summarisedInScope_;
    mutable std::map<QString, IndexedFolder> index_;  // by folder path
    // The index file as read (mapped: only the folders decoded are touched), until each of its
    // folders has been decoded; the file stays open while it is mapped (and while a background
    // write copies sections from it).
    mutable std::shared_ptr<QFile> indexFile_;
    struct IndexWrite;
    mutable std::unique_ptr<IndexWrite> indexWrite_;
    // Each folder's generation as the index file on disk holds it: a write takes those folders'
    // bytes from the file instead of a copy of them.
    mutable std::map<QString, std::uint64_t> written_;
    mutable bool indexWriteAgain_ = false;
    void PollScoreIndexWrite() const;
    void JoinScoreIndexWrite() const;  // the one under way only
    void StartScoreIndexWrite() const;
    // A results folder listed (a stat per file) on a worker, for readers with a deadline.
    struct FolderListing;
    mutable std::map<QString, std::unique_ptr<FolderListing>> listings_;
    void FinishListings() const;
    bool ListingRunning() const;
    struct LeftoverScan;
    mutable std::vector<std::unique_ptr<LeftoverScan>> leftoverScans_;
    // Removes what the scans that are done found (all of them, waited for, with `wait`).
    void FinishLeftoverScans(bool wait) const;
    static void RemoveLeftovers(const QString& folder, const QStringList& names);
    static void SettleSharedInstance(const QString& going);
    void StartListing(const QString& folder) const;
    mutable QByteArray indexBytes_;
    void DropIndexBytes() const;
    mutable std::map<QString, IndexSection> indexSections_;  // by folder path
    void DecodeIndexedFolder(const QString& folder) const;
    bool StepIndexDecode(const QString& folder, std::int64_t deadlineNs) const;
    mutable std::optional<IndexSectionDecoder> decoder_;  // the folder being decoded a slice at a time
    mutable QString decoderFolder_;
    mutable bool indexLoaded_ = false, indexDirty_ = false;
    mutable int recordsSummarised_ = 0;

    std::shared_ptr<SessionStorage> activeSession_;
    QString storageProblem_;
    int storageProblemError_ = 0;
    QString storageProblemPath_;
    bool userDataUnreadable_ = false;
    Recovery recovery_ = Recovery::None;
    bool pendingRebuilt_ = false;

    struct FolderState {
        std::int64_t folderNs = -1;  // the folder's own modification time when listed
        std::uint64_t inode = 0;
        std::vector<StoredFile> files;
        std::map<QString, std::int64_t> unreadable;  // name -> time stamp of the bad file
    };
    mutable std::map<QString, FolderState> folders_;
};

// ---- template implementations

template <class T>
int MasterStorage::GetGameDataCount(RetrievalId retrieveId) const {
    return CountMatching(TaskFolder(TaskFolderOf<T>::game), retrieveId);
}

template <class T>
std::vector<std::shared_ptr<T>> MasterStorage::LoadRange(const QStringList& files, int start, int count) const {
    if (start < 0 || (count >= 0 && start > std::numeric_limits<int>::max() - count))
        throw std::out_of_range("stored results: position out of range");
    std::vector<std::shared_ptr<T>> out;
    int position = 0;
    for (const QString& path : files) {
        if (count >= 0 && position >= start + count) break;
        if (position < start) {
            // Only a file that has gone (or is known to be unreadable) shifts later positions;
            // earlier ones need not be decoded.
            if (QFileInfo::exists(path) && !unreadablePath(path)) ++position;
            continue;
        }
        std::shared_ptr<T> record;
        try {
            record = AbstractStorage::Load<T>(path);
        } catch (const std::exception& e) {
            // One bad file must not cost the rest of the history: left out, and reported.
            NoteUnreadable(path, e.what());
        }
        if (!record) continue;
        out.push_back(std::move(record));
        ++position;
    }
    if (position < start || (count >= 0 && int(out.size()) != count))
        throw std::out_of_range("stored results: positions " + std::to_string(start) + " to " +
                                std::to_string(start + count - 1) + " asked, " +
                                std::to_string(position) + " stored");
    return out;
}

template <class T>
std::vector<std::shared_ptr<T>> MasterStorage::GetGameData(int start, int count, RetrievalId retrieveId) const {
    if (count < 0) throw std::out_of_range("stored results: negative count");
    const QString folder = TaskFolder(TaskFolderOf<T>::game);
    // A window of a long history: only its files are opened.
    if (std::optional<QStringList> files = IndexedRange(folder, retrieveId, start, count)) {
        try {
            std::vector<std::shared_ptr<T>> out = LoadRange<T>(*files, 0, count);
            if (int(out.size()) == count) return out;
        } catch (const std::out_of_range&) {
            // A file changed behind the index: the listing decides.
        }
    }
    return LoadRange<T>(FilteredResultFiles(folder, retrieveId), start, count);
}

template <class T>
std::vector<std::shared_ptr<T>> MasterStorage::GetAllGameData(RetrievalId retrieveId) const {
    return LoadRange<T>(FilteredResultFiles(TaskFolder(TaskFolderOf<T>::game),
                                            retrieveId),
                        0, -1);
}

template <class T, class F>
void MasterStorage::ForEachGameData(RetrievalId retrieveId, F&& f) const {
    for (const QString& path : FilteredResultFiles(TaskFolder(TaskFolderOf<T>::game), retrieveId)) {
        std::shared_ptr<T> record;
        try {
            record = AbstractStorage::Load<T>(path);
        } catch (const std::exception& e) {
            NoteUnreadable(path, e.what());
        }
        if (record) f(*record);
    }
}

template <class T>
bool MasterStorage::SummariseFile(const QString& path, GameSummary& out) {
    std::shared_ptr<T> record = AbstractStorage::Load<T>(path);
    if (!record) return false;
    Summarise(*record, out);
    return true;
}

template <class T>
const std::vector<GameSummary>& MasterStorage::GetAllGameSummaries() const {
    static const std::vector<GameSummary> none;
    if (baseFolder.isEmpty()) return none;
    return SummariesIn(TaskFolder(TaskFolderOf<T>::game));
}

template <class T>
std::vector<GameSummary> MasterStorage::GetGameSummaries(RetrievalId retrieveId) const {
    if (baseFolder.isEmpty()) return {};
    const std::vector<GameSummary>& all = GetAllGameSummaries<T>();
    if (retrieveId == RetrievalId::Both) return all;
    std::vector<GameSummary> out;
    for (const GameSummary& g : all)
        if (retrieveId == RetrievalId::Session ? g.name.contains(QLatin1String("_session_"))
                                               : retrieveId == RetrievalId::Adhoc && g.name.contains(QLatin1String("_adhoc")))
            out.push_back(g);
    return out;
}

}  // namespace veska
