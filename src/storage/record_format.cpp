#include "storage/record_format.h"

#include <cerrno>

#include <QtEndian>
#include <cstring>
#include <string>

namespace veska {


QString DataTypeName(DataTypeId kind) {
    switch (kind) {
        case DataTypeId::Boolean: return QStringLiteral("Boolean");
        case DataTypeId::Byte: return QStringLiteral("Byte");
        case DataTypeId::SByte: return QStringLiteral("SByte");
        case DataTypeId::Char: return QStringLiteral("Char");
        case DataTypeId::Decimal: return QStringLiteral("Decimal");
        case DataTypeId::Double: return QStringLiteral("Double");
        case DataTypeId::Single: return QStringLiteral("Single");
        case DataTypeId::Int32: return QStringLiteral("Int32");
        case DataTypeId::UInt32: return QStringLiteral("UInt32");
        case DataTypeId::Int64: return QStringLiteral("Int64");
        case DataTypeId::UInt64: return QStringLiteral("UInt64");
        case DataTypeId::Int16: return QStringLiteral("Int16");
        case DataTypeId::UInt16: return QStringLiteral("UInt16");
        case DataTypeId::String: return QStringLiteral("String");
        case DataTypeId::DataStorageObject: return QStringLiteral("DataStorageObject");
        case DataTypeId::GeneralObject: return QStringLiteral("GeneralObject");
        case DataTypeId::Array: return QStringLiteral("Array");
        case DataTypeId::List: return QStringLiteral("List");
        case DataTypeId::Enumeration: return QStringLiteral("Enumeration");
        case DataTypeId::DateTime: return QStringLiteral("DateTime");
    }
    // Reached for a value outside the enumeration, which is shown as its number: 99 becomes "99".
    return QString::number(static_cast<std::int32_t>(kind));
}

const FieldInfo* FieldTable::find(const char* utf8Name, qsizetype size) const {
    for (const FieldInfo& f : fields)
        if (f.utf8Name.size() == size && std::memcmp(f.utf8Name.constData(), utf8Name, size_t(size)) == 0)
            return &f;
    return nullptr;
}

const FieldInfo* FieldTable::find(const QString& name) const {
    // Kept in a local because the lookup reads its bytes through a raw pointer.
    const QByteArray utf8 = name.toUtf8();
    return find(utf8.constData(), utf8.size());
}

namespace format {

void AppendInt32(QByteArray& out, std::int32_t value) {
    // The byte order is fixed whatever the machine: 258 is written as 02 01 00 00.
    char b[4];
    qToLittleEndian(value, b);
    out.append(b, 4);
}

void ThrowOutOfBounds(qsizetype size, qsizetype index, std::int64_t length, const char* what) {
    // A negative length gets its own message, as it cannot run past the end. Otherwise, an Int32
    // at byte 8 of 10 reports 4 bytes running past the end. Positions count from the start of the
    // buffer being read, which may be a body rather than the file.
    if (length < 0)
        throw RecordFormatError(std::string("negative length of ") + what + " at byte " + std::to_string(index));
    throw RecordFormatError(std::string(what) + " of " + std::to_string(length) + " bytes at byte " +
                            std::to_string(index) + " runs past the end (" + std::to_string(size) + " bytes)");
}

}  // namespace format
}  // namespace veska
