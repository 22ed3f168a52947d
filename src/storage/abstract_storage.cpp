/*
 * Turns records into length-prefixed bytes and back, driven by the field table of the concrete
 * type. Saving runs OnBeforeSave, encodes the set fields into a body, puts the body length in
 * front and hands the result to WriteFileAtomically. Loading reads the whole file into memory,
 * checks the length and passes each entry to the field of the same name. Entries are matched by
 * name, so their order does not matter when reading.
 */
#include "storage/abstract_storage.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "storage/atomic_file.h"

namespace veska {
namespace {
// Local static, so it is constructed on first use, even by a record created during static
// initialisation. An empty function means that no source is installed.
std::function<QString()>& languageSource() {
    static std::function<QString()> source;
    return source;
}
}  // namespace

// The language is fixed when the record is constructed; a later load replaces it only if the file
// has an entry for it.
AbstractStorage::AbstractStorage() : language(CurrentLanguage()) {}
AbstractStorage::~AbstractStorage() = default;

void AbstractStorage::OnBeforeSave() {}

void AbstractStorage::SetLanguageSource(std::function<QString()> source) { languageSource() = std::move(source); }

QString AbstractStorage::CurrentLanguage() {
    return languageSource() ? languageSource()() : QStringLiteral("English");
}

// A field is left out in two ways: silently when isSet says no, or with a log line when encode
// yields nothing. Neither stops the save.
std::vector<std::pair<QByteArray, QByteArray>> AbstractStorage::BuildDictionaryViaReflection() const {
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    for (const FieldInfo& f : fields().fields) {
        if (!f.isSet(*this)) continue;
        std::optional<QByteArray> bytes = f.encode(*this);
        if (!bytes) {
            engine::Debug::Log(f.name + ": valueBytes is null, some data doesn't exist!");
            continue;
        }
        entries.emplace_back(f.utf8Name, std::move(*bytes));
    }
    return entries;
}

// Layout: entry count, then for each entry the name length, name, value length and value. One
// entry with a 5-byte name and a 4-byte value takes 4 + 8 + 5 + 4 = 21 bytes.
QByteArray AbstractStorage::ConvertDataStorageObjectToBytes(const AbstractStorage& record) {
    const auto entries = record.BuildDictionaryViaReflection();
    qsizetype total = 4;
    for (const auto& [name, value] : entries) total += 8 + name.size() + value.size();
    QByteArray out;
    out.reserve(total);
    format::AppendInt32(out, std::int32_t(entries.size()));
    for (const auto& [name, value] : entries) {
        format::AppendInt32(out, std::int32_t(name.size()));
        out += name;
        format::AppendInt32(out, std::int32_t(value.size()));
        out += value;
    }
    return out;
}

// The prefix counts the body only, not itself: a 21-byte body makes a 25-byte file.
QByteArray AbstractStorage::FileBytes() {
    OnBeforeSave();
    const QByteArray body = ConvertDataStorageObjectToBytes(*this);
    QByteArray file;
    file.reserve(body.size() + 4);
    format::AppendInt32(file, std::int32_t(body.size()));
    file += body;
    return file;
}

void AbstractStorage::Save(const QString& filename) {
    // Built in full first, then written beside the target and renamed over it: a crash or a
    // full disk leaves the previous file (or none), never a truncated one.
    WriteFileAtomically(filename, FileBytes());
}

std::optional<QByteArray> AbstractStorage::ReadExistingFile(const QString& filename) {
    // Open, size, read, close: histories read thousands of files, so nothing more than that.
    const QByteArray path = QFile::encodeName(filename);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file or folder counts as absent. Other errors throw, so an unreadable
        // record is not mistaken for one that was never saved.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw StorageError("cannot read " + filename.toStdString() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Saved first because close may change errno. A directory also lands here, and is treated
        // like a missing file.
        const int error = errno;
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        throw StorageError("cannot read " + filename.toStdString() + ": " + std::strerror(error));
    }
    QByteArray bytes;
    // The size is only a hint for the allocation; the loop reads until read returns 0.
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw StorageError("cannot read " + filename.toStdString() + ": " + std::strerror(error));
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void AbstractStorage::Load(const QString& filename) {
    const std::optional<QByteArray> bytes = ReadExistingFile(filename);
    if (!bytes) return;
    try {
        LoadFileBytes(*bytes);
    } catch (const RecordFormatError& e) {
        throw RecordFormatError(filename.toStdString() + ": " + e.what());
    }
}

void AbstractStorage::LoadFileBytes(const QByteArray& fileBytes) {
    qsizetype index = 0;
    const std::int32_t payload = format::ReadInt32(fileBytes.constData(), fileBytes.size(), index);
    format::RequireBytes(fileBytes.size(), index, payload, "record payload");
    // LoadBody gets a pointer just past the prefix, so its index starts again at 0, and the
    // payload length is its limit.
    qsizetype bodyIndex = 0;
    LoadBody(fileBytes.constData() + index, payload, bodyIndex);
}

void AbstractStorage::Load(const QByteArray& bytes, qsizetype& startIndex) {
    LoadBody(bytes.constData(), bytes.size(), startIndex);
}

void AbstractStorage::LoadBody(const char* data, qsizetype size, qsizetype& index) {
    const FieldTable& table = fields();
    format::ForEachEntry(data, size, index, [&](const char* name, std::int32_t nameLength, const char* value,
                                                std::int32_t valueLength) {
        // Unknown names are skipped, so a file with fields this type does not list still loads.
        // Fields absent from the file keep their current values.
        const FieldInfo* field = table.find(name, nameLength);
        if (!field) {
            engine::Debug::Log("WARNING: Failed to find field name = " + QString::fromUtf8(name, nameLength));
            return;
        }
        try {
            field->decode(*this, value, valueLength);
        } catch (const RecordFormatError& e) {
            // Puts the field name in front of the message; Load then adds the file name.
            throw RecordFormatError(field->utf8Name.toStdString() + ": " + e.what());
        }
    });
}

}  // namespace veska
