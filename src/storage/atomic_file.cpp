#include "storage/atomic_file.h"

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

void WriteExportFile(const QString& path, const QByteArray& bytes) {
    try {
        engine::WriteFileDurably(path, bytes, true, engine::Temporary::Unnamed);
    } catch (const StorageError&) {
        throw;
    } catch (const engine::FileError& e) {
        throw StorageError(e);
    }
}

bool RemoveFile(const QString& path) { return engine::RemoveFileDurably(path); }
bool RemoveFiles(const QStringList& paths) { return engine::RemoveFilesDurably(paths); }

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
