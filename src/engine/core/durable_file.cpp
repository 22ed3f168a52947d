#include "engine/core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.h"

namespace engine {
namespace {

file_faults::Hook& hook() {
    static file_faults::Hook h;
    return h;
}

bool& flushToDevice() {
    static bool flush = true;
    return flush;
}

std::string Std(const QString& s) { return s.toStdString(); }

// For ENOTDIR: the first folder on the way to `path` that is not a folder.
QString BlockerOf(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    qsizetype at = 0;
    while ((at = clean.indexOf(u'/', at + 1)) > 0) {
        const QString prefix = clean.left(at);
        struct stat st {};
        if (::stat(QFile::encodeName(prefix).constData(), &st) != 0) return clean;
        if (!S_ISDIR(st.st_mode)) return prefix;
    }
    return clean;
}

[[noreturn]] void Fail(const QString& path, const char* step, int error) {
    QString concerned = path;
    if (error == ENOTDIR) concerned = BlockerOf(path);
    std::string what = "cannot write " + Std(path) + ": " + step + ": " + std::strerror(error);
    if (concerned != path) what += " (" + Std(concerned) + " is not a folder)";
    throw FileError(what, error, concerned);
}

// A hook that stands for a failure throws FileError; anything else it throws is its own.
int HookError(file_faults::Step step, const QString& path) {
    try {
        file_faults::Before(step, path);
    } catch (const FileError& e) {
        return e.error() ? e.error() : EIO;
    }
    return 0;
}

}  // namespace

WriteFailure ClassifyWriteError(int error) {
    switch (error) {
        case 0: return WriteFailure::None;
        case EISDIR:
        case ENOTDIR:
        case EEXIST: return WriteFailure::InTheWay;
        case EACCES:
        case EPERM: return WriteFailure::PermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return WriteFailure::DiskFull;
        case EROFS: return WriteFailure::ReadOnly;
        default: return WriteFailure::Other;
    }
}

void file_faults::SetHook(Hook h) { hook() = std::move(h); }
void file_faults::Before(Step step, const QString& path) {
    if (hook()) hook()(step, path);
}

void SetFlushToDevice(bool flush) { flushToDevice() = flush; }
bool FlushToDevice() { return flushToDevice(); }

void SyncFolder(const QString& folder) {
    if (const int e = HookError(file_faults::Step::SyncFolder, folder)) Fail(folder, "flush folder", e);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(folder, "flush folder", errno);
    if (::fsync(fd) != 0 && errno != EINVAL) {  // EINVAL: a file system without folder flushes
        const int error = errno;
        ::close(fd);
        Fail(folder, "flush folder", error);
    }
    ::close(fd);
}

// Plain POSIX calls on purpose: every short or failed write must be seen. (A buffered Qt save
// file was found to commit a file cut short by a full disk as if it were complete.)
DurableFileWriter::DurableFileWriter(const QString& path, bool flush, Temporary temporary)
    : path_(path), target_(QFile::encodeName(path)), flush_(flush && flushToDevice()) {
    using file_faults::Step;
    // A folder where the file belongs is said as such, before anything is written.
    struct stat existing {};
    if (::lstat(target_.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) Fail(path_, "rename", EISDIR);
    if (const int e = HookError(Step::Create, path_)) Fail(path_, "create", e);
    // An unnamed file is given its name through /proc (see LinkIntoPlace): without it, a named one.
    if (temporary == Temporary::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
        const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
        fd_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
        // EISDIR or EOPNOTSUPP: no unnamed files here; a named temporary instead.
        if (errno != EISDIR && errno != EOPNOTSUPP) Fail(path_, "create", errno);
    }
    temp_ = target_ + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);  // mode 0600
    if (fd_ < 0) Fail(path_, "create", errno);
}

DurableFileWriter::~DurableFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
}

void DurableFileWriter::Abandon(const char* step, int error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
    Fail(path_, step, error);
}

int DurableFileWriter::LinkIntoPlace() {
    // The unnamed file is reached through its descriptor's entry in /proc (linking the
    // descriptor itself needs a privilege the app does not have).
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    const auto link = [&self](const QByteArray& to) {
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    struct stat st {};
    if (::lstat(target_.constData(), &st) != 0 && errno == ENOENT) {
        const int error = link(target_);
        if (error != EEXIST) return error;
    }
    // An older file is in place: the new one goes beside it under a free name and over it.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> any(0, int(sizeof kChars) - 2);
    for (int attempt = 0; attempt < 64; ++attempt) {
        QByteArray name = target_ + '.';
        for (int i = 0; i < 6; ++i) name += kChars[any(pick)];
        const int error = link(name);
        if (error == EEXIST) continue;
        if (error) return error;
        temp_ = name;
        if (::rename(temp_.constData(), target_.constData()) != 0) return errno;
        temp_.clear();
        return 0;
    }
    return EEXIST;
}

void DurableFileWriter::Append(const QByteArray& bytes) {
    if (fd_ < 0) Fail(path_, "write", EBADF);
    if (const int e = HookError(file_faults::Step::Write, path_)) Abandon("write", e);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            Abandon("write", errno);
        }
        if (n == 0) Abandon("write", EIO);
        data += n;
        left -= n;
        written_ += n;
    }
}

void DurableFileWriter::Commit() {
    using file_faults::Step;
    if (fd_ < 0) Fail(path_, "write", EBADF);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Abandon("stat", errno);
    if (st.st_size != written_) Abandon("size check", EIO);
    if (const int e = HookError(Step::Flush, path_)) Abandon("flush", e);
    if (flush_ && ::fsync(fd_) != 0) Abandon("flush", errno);
    if (unnamed_) {
        int linkError = HookError(Step::Rename, path_);
        if (!linkError) linkError = LinkIntoPlace();
        if (linkError) Abandon("rename", linkError);
        const int fd = fd_;
        fd_ = -1;
        ::close(fd);  // the bytes were checked and flushed; the file is in place
    } else {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Abandon("close", errno);
        int renameError = HookError(Step::Rename, path_);
        if (!renameError && ::rename(temp_.constData(), target_.constData()) != 0) renameError = errno;
        if (renameError) Abandon("rename", renameError);
        temp_.clear();
    }
    if (!flush_) return;
    // The file is in place; only a power cut could still take the rename back. A folder that
    // cannot be flushed is no reason to call the save failed (a retry would store it twice).
    try {
        SyncFolder(QFileInfo(path_).absolutePath());
    } catch (const FileError& e) {
        Debug::LogWarning(QString("The folder of ") + path_ + " was not flushed: " + e.what());
    }
}

void WriteFileDurably(const QString& path, const QByteArray& bytes, bool flush, Temporary temporary) {
    DurableFileWriter file(path, flush, temporary);
    file.Append(bytes);
    file.Commit();
}

bool RemoveFilesDurably(const QStringList& paths) {
    bool all = true;
    QStringList folders;
    for (const QString& path : paths) {
        if (HookError(file_faults::Step::Remove, path)) {
            all = false;
            continue;
        }
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            const QString folder = QFileInfo(path).absolutePath();
            if (!folders.contains(folder)) folders << folder;
        } else if (errno != ENOENT) {
            all = false;
        }
    }
    if (flushToDevice())
        for (const QString& folder : folders) {
            try {
                SyncFolder(folder);
            } catch (const FileError& e) {
                Debug::LogWarning("A removal in " + folder + " was not flushed: " + e.what());
            }
        }
    return all;
}

bool RemoveFileDurably(const QString& path) { return RemoveFilesDurably({path}); }

bool MoveAsideDurably(const QString& path, const QString& aside) {
    if (HookError(file_faults::Step::Rename, aside)) return false;
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) return false;
    if (flushToDevice()) {
        try {
            SyncFolder(QFileInfo(aside).absolutePath());
        } catch (const FileError& e) {
            Debug::LogWarning("Keeping " + path + " aside was not flushed: " + e.what());
        }
    }
    return true;
}

bool RemoveFolderDurably(const QString& folder, const QString& asideName) {
    const QString parent = QFileInfo(folder).absolutePath();
    const auto flushParent = [&parent] {
        if (!flushToDevice()) return;
        try {
            SyncFolder(parent);
        } catch (const FileError& e) {
            Debug::LogWarning("A removal in " + parent + " was not flushed: " + e.what());
        }
    };
    if (HookError(file_faults::Step::Remove, folder)) return false;
    QString at = folder;
    const QString aside = parent + "/" + asideName;
    struct stat st {};
    if (folder == aside) {
        // An earlier removal's leftover: already out of the way.
    } else if (::lstat(QFile::encodeName(folder).constData(), &st) == 0) {
        if (QFileInfo::exists(aside)) QDir(aside).removeRecursively();  // an earlier one cut short
        if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()) == 0) {
            at = aside;
            flushParent();
        }
    } else if (errno == ENOENT) {
        at = aside;  // what an earlier removal may have left
    }
    QDir dir(at);
    const bool removed = !dir.exists() || dir.removeRecursively();
    flushParent();
    return removed && !QFileInfo::exists(folder);
}

void MakePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        Fail(clean, "create folder", ENOTDIR);
    }
    // From the top down: the first missing folder and every one below it are made here.
    QStringList missing;
    QString at = clean;
    while (!at.isEmpty() && at != QLatin1String("/")) {
        if (::stat(QFile::encodeName(at).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) Fail(clean, "create folder", ENOTDIR);
            break;
        }
        missing.prepend(at);
        at = QFileInfo(at).path();
    }
    for (const QString& folder : missing) {
        if (const int e = HookError(file_faults::Step::MakeFolder, folder)) Fail(folder, "create folder", e);
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) != 0) {
            const int error = errno;
            if (error != EEXIST || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                Fail(folder, "create folder", error == EEXIST ? ENOTDIR : error);
            continue;
        }
        ::chmod(name.constData(), 0700);  // whatever the umask
        if (flushToDevice()) {
            try {
                SyncFolder(QFileInfo(folder).path());
            } catch (const FileError& e) {
                Debug::LogWarning(QString("The folder above ") + folder + " was not flushed: " + e.what());
            }
        }
    }
}

bool TightenFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & 077) == 0) return true;
    return ::chmod(name.constData(), st.st_mode & 0700) == 0;
}

bool IsTemporaryFileOf(const QString& fileName, const QString& targetName) {
    if (fileName.size() != targetName.size() + 7 || !fileName.startsWith(targetName) ||
        fileName[targetName.size()] != u'.')
        return false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

}  // namespace engine
