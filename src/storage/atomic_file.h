#pragma once
// Writing a whole file so that readers only ever see the old bytes or the new ones.
#include <QByteArray>
#include <QString>
#include <functional>

namespace veska {

// Writes `bytes` to a new temporary file beside `path`, checks that every byte reached it,
// flushes it to the device and renames it over `path`. On any failure the temporary file is
// removed, `path` is untouched and StorageError is thrown.
// `flush` false leaves out the wait for the device (derived data that is rebuilt when lost).
void WriteFileAtomically(const QString& path, const QByteArray& bytes, bool flush = true);

// Whether WriteFileAtomically waits for the bytes to reach the device before renaming (on by
// default: a result must survive a power cut). Generated test data turns it off; the rename
// still keeps every file whole when the process dies.
void SetFlushToDevice(bool flush);

// Removes a file; a file that is not there is no error. Returns false when it stays.
bool RemoveFile(const QString& path);

// Creates a folder and the folders above it. Throws StorageError when it cannot.
void MakeFolder(const QString& path);

// The temporary file names WriteFileAtomically uses beside `target` ("<target>.XXXXXX").
bool IsTemporaryFileOf(const QString& fileName, const QString& targetName);

// Every step of the file work above, in order, for tests that stand for a full or read-only
// disk (the hook throws StorageError) or a crash (the hook ends the process).
namespace file_faults {
enum class Step { MakeFolder, Create, Write, Flush, Rename, Remove };
using Hook = std::function<void(Step step, const QString& path)>;
void SetHook(Hook hook);
}  // namespace file_faults

}  // namespace veska
