#pragma once
// The one binary format of every result file. A record body is a list of (field name, value
// bytes) entries; values carry no type tag, so a reader decodes each one by the kind of the field
// of the same name in the record type it reads into. Integers are little-endian, length prefixes
// are signed 32-bit, text is UTF-8 without terminator.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/core/durable_file.h"

namespace veska {

class AbstractStorage;

// Value kinds: used only to choose an encoding, never written.
enum class DataTypeId : std::int32_t {
    Boolean = 0,
    Byte,
    SByte,
    Char,
    Decimal,
    Double,
    Single,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Int16,
    UInt16,
    String,
    DataStorageObject,
    GeneralObject,
    Array,
    List,
    Enumeration,
    DateTime,
};
QString DataTypeName(DataTypeId kind);

// A file or body that cannot be decoded (lengths running past the data, a value too short).
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be written or read, or a storage operation refused. `error()` is the
// system's error number when one caused it (ENOSPC for a full disk), else 0.
class StorageError : public engine::FileError {
public:
    explicit StorageError(const std::string& what, int error = 0, QString path = {})
        : engine::FileError(what, error, std::move(path)) {}
    explicit StorageError(const engine::FileError& e) : engine::FileError(e) {}
    // The device is full (or the user's quota or file size limit is reached).
    bool diskFull() const { return failure() == engine::WriteFailure::DiskFull; }
};

// JSON that does not describe a record of the asked type (command line, test fixtures).
class RecordJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One persisted field of a record type: its file key, its kind and how to move its value
// between the object, value bytes and JSON. Built by `MakeField` (storage/field_codecs.h).
struct FieldInfo {
    QString name;
    QByteArray utf8Name;
    DataTypeId kind = DataTypeId::GeneralObject;
    // False when the value is absent (unset text, unset nested record): the field has no entry.
    std::function<bool(const AbstractStorage&)> isSet;
    // The value bytes; nothing for kinds that are never stored (Decimal, GeneralObject).
    std::function<std::optional<QByteArray>(const AbstractStorage&)> encode;
    // Decodes the whole value buffer into the field (throws RecordFormatError).
    std::function<void(AbstractStorage&, const char* data, qsizetype size)> decode;
    std::function<nlohmann::ordered_json(const AbstractStorage&)> toJson;
    // Throws RecordJsonError.
    std::function<void(AbstractStorage&, const nlohmann::ordered_json&)> fromJson;
    // The value bytes of this field as JSON, nested records in their file order.
    std::function<nlohmann::ordered_json(const char* data, qsizetype size)> bytesToJson;
};

// The ordered persisted fields of one record type: its own fields in declaration order, then
// `bundleVersion` and `language`.
struct FieldTable {
    std::vector<FieldInfo> fields;
    // First field with exactly this (UTF-8) name, or nullptr.
    const FieldInfo* find(const char* utf8Name, qsizetype size) const;
    const FieldInfo* find(const QString& name) const;
};

namespace format {
void AppendInt32(QByteArray& out, std::int32_t value);
[[noreturn]] void ThrowOutOfBounds(qsizetype size, qsizetype index, std::int64_t length, const char* what);
// Checks that `length` bytes starting at `index` lie inside the data (and length is not negative).
inline void RequireBytes(qsizetype size, qsizetype index, std::int64_t length, const char* what) {
    if (length < 0 || index < 0 || index > size || length > std::int64_t(size - index))
        ThrowOutOfBounds(size, index, length, what);
}
// Reads a little-endian Int32 at `index`, advancing it; throws when fewer than 4 bytes remain.
inline std::int32_t ReadInt32(const char* data, qsizetype size, qsizetype& index) {
    RequireBytes(size, index, 4, "Int32");
    const auto* b = reinterpret_cast<const unsigned char*>(data + index);
    index += 4;
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}
// Walks the entries of a record body from `index`: for each, `fn(name, nameLength, value,
// valueLength)`. Lengths are checked against the data; a short body throws RecordFormatError.
template <class Fn>
void ForEachEntry(const char* data, qsizetype size, qsizetype& index, Fn&& fn) {
    const std::int32_t count = ReadInt32(data, size, index);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t nameLength = ReadInt32(data, size, index);
        RequireBytes(size, index, nameLength, "field name");
        const char* name = data + index;
        index += nameLength;
        const std::int32_t valueLength = ReadInt32(data, size, index);
        RequireBytes(size, index, valueLength, "field value");
        const char* value = data + index;
        index += valueLength;
        fn(name, nameLength, value, valueLength);
    }
}

}  // namespace format

}  // namespace veska
