#pragma once
// The one checked write every file that holds state goes through (results, sessions, the
// preferences, settings, caches): write beside, check every write, flush to the device, rename
// into place, flush the folder. Readers only ever see the old bytes or the new ones, and once it
// returns the new ones survive a power cut. Folders it makes are private to the user (0700).
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

// Why a file or folder could not be written, in terms the user can act on.
enum class WriteFailure { None, InTheWay, PermissionDenied, DiskFull, ReadOnly, Other };
WriteFailure ClassifyWriteError(int error);

// A failed file operation: the system's error number and the path it concerns (for a path in
// the way, the file or folder that is in the way).
class FileError : public std::runtime_error {
public:
    explicit FileError(const std::string& what, int error = 0, QString path = {})
        : std::runtime_error(what), error_(error), path_(std::move(path)) {}
    int error() const { return error_; }
    QString path() const { return path_; }
    WriteFailure failure() const { return ClassifyWriteError(error_); }

private:
    int error_ = 0;
    QString path_;
};

// Writes `bytes` to a new temporary file beside `path` (mode 0600), checks that every byte
// reached it, flushes it, renames it over `path` and flushes the folder. On any failure the
// temporary file is removed, `path` is untouched and FileError is thrown. `flush` false leaves
// out both flushes (derived data that is rebuilt when lost).
//
// An export (a file that holds a patient's details and may be written anywhere) is made in an
// unnamed file instead, given its name only once complete: a process killed on the way leaves
// nothing behind. (Where the file system has no unnamed files, a named one as above.)
enum class Temporary { Named, Unnamed };
void WriteFileDurably(const QString& path, const QByteArray& bytes, bool flush = true,
                      Temporary temporary = Temporary::Named);

// The same write for a file made piece by piece (a long export): the temporary file exists
// from construction; Commit flushes, renames and flushes the folder. Destroyed uncommitted (a
// failure, an exception on the way), it removes the temporary file and `path` stays as it was.
class DurableFileWriter {
public:
    explicit DurableFileWriter(const QString& path, bool flush = true,
                               Temporary temporary = Temporary::Named);  // throws FileError
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter&) = delete;
    DurableFileWriter& operator=(const DurableFileWriter&) = delete;
    void Append(const QByteArray& bytes);  // throws FileError
    void Commit();                         // throws FileError

private:
    [[noreturn]] void Abandon(const char* step, int error);
    // Gives the unnamed file its name: straight as `path` when nothing is there, else under a
    // temporary name renamed over `path`. Returns the error number (0 when done).
    int LinkIntoPlace();
    QString path_;
    QByteArray target_, temp_;
    int fd_ = -1;
    long long written_ = 0;
    bool flush_ = true;
    bool unnamed_ = false;
};

// Whether WriteFileDurably flushes (on by default). Generated test data turns it off; the
// rename still keeps every file whole when the process dies.
void SetFlushToDevice(bool flush);
bool FlushToDevice();

// Flushes a folder's entries (a rename or a new file in it) to the device. Throws FileError.
void SyncFolder(const QString& folder);

// Removes a file and, when one was removed, flushes its folder, so a removal that commits state
// (a pending session finished, a leftover cleaned) cannot come back after a power cut. A file
// that is not there is no error. Returns false when it stays.
bool RemoveFileDurably(const QString& path);
// The same for several files: each removed, then each folder they were in flushed once.
bool RemoveFilesDurably(const QStringList& paths);
// Renames a file that can no longer stand for what it held (unreadable) to `aside` in the same
// folder and flushes the folder. False when it stays where it is.
bool MoveAsideDurably(const QString& path, const QString& aside);
// Removes a folder with everything in it: first renamed out of the way (a kill part-way leaves
// no half folder under its own name; `asideName` in the same parent, which the caller cleans
// up later), then emptied, each step flushed into the parent. False when something stays.
bool RemoveFolderDurably(const QString& folder, const QString& asideName);

// Creates a folder and the missing ones above it, each 0700 and flushed into its parent.
// An existing folder is left as it is. Throws FileError (a file in the way is ENOTDIR).
void MakePrivateFolder(const QString& path);

// Takes group and other access away from an existing folder. False when it could not.
bool TightenFolder(const QString& path);

// The temporary file names WriteFileDurably uses beside `target` ("<target>.XXXXXX").
bool IsTemporaryFileOf(const QString& fileName, const QString& targetName);

// Every step of the file work above, in order, for tests that stand for a full or read-only
// disk (the hook throws FileError or a subclass) or a crash (the hook ends the process), and
// that check every committing rename is followed by a flush of its folder.
namespace file_faults {
enum class Step { MakeFolder, Create, Write, Flush, Rename, SyncFolder, Remove };
using Hook = std::function<void(Step step, const QString& path)>;
void SetHook(Hook hook);
// Runs the hook for one step (the file layers above call it for their own steps).
void Before(Step step, const QString& path);
}  // namespace file_faults

}  // namespace engine
