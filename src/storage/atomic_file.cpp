#include "storage/atomic_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/record_format.h"

namespace veska {
namespace {

[[noreturn]] void Fail(const QString& path, const char* step, int error) {
    throw StorageError("cannot write " + path.toStdString() + ": " + step + ": " + std::strerror(error));
}

}  // namespace

// Plain POSIX calls on purpose: every short or failed write must be seen. (A buffered Qt save
// file was found to commit a file cut short by a full disk as if it were complete.)
void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(path, "create", errno);

    auto abandon = [&](const char* step, int error) {
        ::close(fd);
        ::unlink(temp.constData());
        Fail(path, step, error);
    };
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon("write", errno);
        }
        if (n == 0) abandon("write", EIO);
        data += n;
        left -= n;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) abandon("stat", errno);
    if (st.st_size != bytes.size()) abandon("size check", EIO);
    if (::fsync(fd) != 0) abandon("flush", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail(path, "close", error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail(path, "rename", error);
    }
}

}  // namespace veska
