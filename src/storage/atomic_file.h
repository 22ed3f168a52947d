#pragma once
// Writing a whole file so that readers only ever see the old bytes or the new ones.
#include <QByteArray>
#include <QString>

namespace veska {

// Writes `bytes` to a new temporary file beside `path`, checks that every byte reached it,
// flushes it to the device and renames it over `path`. On any failure the temporary file is
// removed, `path` is untouched and StorageError is thrown.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace veska
