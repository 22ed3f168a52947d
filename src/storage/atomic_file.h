#pragma once
// Writing a whole file so that readers only ever see the old bytes or the new ones: the engine's
// checked write, with its failures as StorageError.
#include <QByteArray>
#include <QString>

#include "engine/core/durable_file.h"

namespace veska {

// Writes `bytes` to a new temporary file beside `path`, checks that every byte reached it,
// flushes it to the device, renames it over `path` and flushes the folder. On any failure the
// temporary file is removed, `path` is untouched and StorageError is thrown.
// `flush` false leaves out the waits for the device (derived data that is rebuilt when lost).
void WriteFileAtomically(const QString& path, const QByteArray& bytes, bool flush = true);
// The same for an export (it holds the patient's details): made in an unnamed file, so a process
// killed on the way leaves nothing behind.
void WriteExportFile(const QString& path, const QByteArray& bytes);

// Whether WriteFileAtomically waits for the bytes to reach the device (on by default: a result
// must survive a power cut). Generated test data turns it off; the rename still keeps every
// file whole when the process dies.
using engine::SetFlushToDevice;

// Removes a file and flushes its folder (the removal commits: it cannot come back after a power
// cut); a file that is not there is no error. Returns false when it stays.
bool RemoveFile(const QString& path);
// The same for several files, each folder flushed once after its files are gone.
bool RemoveFiles(const QStringList& paths);

// Creates a private folder (0700) and the folders above it. Throws StorageError when it cannot.
void MakeFolder(const QString& path);

// The temporary file names WriteFileAtomically uses beside `target` ("<target>.XXXXXX").
using engine::IsTemporaryFileOf;

// Every step of the file work, in order, for tests (see engine/core/durable_file.h).
namespace file_faults = engine::file_faults;

}  // namespace veska
