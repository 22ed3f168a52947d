/*
 * Replaces files whole by writing a temporary file in the same folder and renaming it over the
 * target. Errors end in a StorageError carrying the errno value, after the temporary file has been
 * removed. Each stage first calls an optional process-wide hook, through which tests can make that
 * stage fail.
 */
#include "storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/record_format.h"

namespace veska {
namespace {

file_faults::Hook& hook() {
    static file_faults::Hook h;
    return h;
}

void Before(file_faults::Step step, const QString& path) {
    if (hook()) hook()(step, path);
}

// Takes the error as an argument because the cleanup calls made before it may change errno.
[[noreturn]] void Fail(const QString& path, const char* step, int error) {
    throw StorageError("cannot write " + path.toStdString() + ": " + step + ": " + std::strerror(error), error);
}

}  // namespace

void file_faults::SetHook(Hook h) { hook() = std::move(h); }

namespace {
bool& flushToDevice() {
    static bool flush = true;
    return flush;
}
}  // namespace

void SetFlushToDevice(bool flush) { flushToDevice() = flush; }

// Plain POSIX calls on purpose: every short or failed write must be seen. (A buffered Qt save
// file was found to commit a file cut short by a full disk as if it were complete.)
void WriteFileAtomically(const QString& path, const QByteArray& bytes, bool flush) {
    using file_faults::Step;
    const QByteArray target = QFile::encodeName(path);
    // mkstemp replaces the six X in place, so temp holds the real name afterwards. Staying beside
    // the target keeps both on one file system, which rename needs.
    QByteArray temp = target + ".XXXXXX";
    Before(Step::Create, path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(path, "create", errno);

    // Usable only while fd is open. It never returns, since Fail throws.
    auto abandon = [&](const char* step, int error) {
        ::close(fd);
        ::unlink(temp.constData());
        Fail(path, step, error);
    };
    auto step = [&](Step s, const char* name) {
        try {
            Before(s, path);
        } catch (const StorageError& e) {
            // A hook error without a code is reported as EIO.
            abandon(name, e.error() ? e.error() : EIO);
        }
    };
    step(Step::Write, "write");
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            abandon("write", errno);
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) abandon("write", EIO);
        // A short write continues with the rest: if 4 of 10 bytes went out, 6 are left.
        data += n;
        left -= n;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) abandon("stat", errno);
    if (st.st_size != bytes.size()) abandon("size check", EIO);
    step(Step::Flush, "flush");
    // Both the caller's flag and the global switch must be on for the fsync.
    if (flush && flushToDevice() && ::fsync(fd) != 0) abandon("flush", errno);
    // abandon is not used from here on, because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail(path, "close", error);
    }
    try {
        Before(Step::Rename, path);
    } catch (const StorageError& e) {
        ::unlink(temp.constData());
        Fail(path, "rename", e.error() ? e.error() : EIO);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail(path, "rename", error);
    }
}

bool RemoveFile(const QString& path) {
    try {
        Before(file_faults::Step::Remove, path);
    } catch (const StorageError&) {
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0) return true;
    // A file that is already gone counts as removed.
    return errno == ENOENT;
}

void MakeFolder(const QString& path) {
    // An existing folder returns before the hook, so a simulated fault hits only real creation.
    if (QFileInfo(path).isDir()) return;
    Before(file_faults::Step::MakeFolder, path);
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw StorageError("cannot create folder " + path.toStdString() + ": " + std::strerror(errno ? errno : EIO),
                           errno ? errno : EIO);
}

// The 7 extra characters are the dot and mkstemp's six letters or digits: "a.dat.Xy12Za" belongs
// to "a.dat", while "a.dat.backup1" is too long.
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

}  // namespace veska
