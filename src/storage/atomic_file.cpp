#include "storage/atomic_file.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

#include "storage/record_format.h"

namespace veska {

void WriteFileAtomically(const QString& path, const QByteArray& bytes, bool flush) {
    try {
        engine::WriteFileDurably(path, bytes, flush);
    } catch (const StorageError&) {
        throw;
    } catch (const engine::FileError& e) {
        throw StorageError(e);
    }
}

bool RemoveFile(const QString& path) {
    try {
        file_faults::Before(file_faults::Step::Remove, path);
    } catch (const engine::FileError&) {
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0) return true;
    return errno == ENOENT;
}

void MakeFolder(const QString& path) {
    try {
        engine::MakePrivateFolder(path);
    } catch (const StorageError&) {
        throw;
    } catch (const engine::FileError& e) {
        throw StorageError(e);
    }
}

}  // namespace veska
