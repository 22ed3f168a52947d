/*
 * Converts records to JSON and back, and saved bytes to JSON without building a record. All three
 * ways are driven by the field table: it decides which members exist, and each FieldInfo converts
 * its own value. The number helpers hold the rules for ranges and for values JSON cannot express.
 */
#include "storage/record_json.h"

#include <charconv>
#include <cstdlib>

#include "storage/field_codecs.h"

namespace veska {
namespace codec {

ordered_json FloatToJson(float value) {
    // JSON has no NaN or infinity, so both become null; JsonToDouble reads null back as NaN.
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    // Going through the shortest text keeps 0.1f as 0.1; widening it directly would print
    // 0.10000000149011612. to_chars writes no terminator, which strtod needs, so it is added by
    // hand.
    const auto result = std::to_chars(text, text + sizeof text, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

ordered_json DoubleToJson(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

double JsonToDouble(const ordered_json& j) {
    if (j.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!j.is_number()) throw RecordJsonError("expected a number");
    return j.get<double>();
}

std::int64_t JsonToInt64(const ordered_json& j, std::int64_t min, std::int64_t max) {
    // Parsed non-negative whole numbers are held as unsigned and end here. Only the upper limit is
    // checked, which relies on callers passing a min of at most 0 and a max of at least 0.
    if (j.is_number_unsigned()) {
        const std::uint64_t u = j.get<std::uint64_t>();
        if (u > std::uint64_t(max)) throw RecordJsonError("number out of range");
        return std::int64_t(u);
    }
    if (!j.is_number_integer()) throw RecordJsonError("expected a whole number");
    const std::int64_t v = j.get<std::int64_t>();
    if (v < min || v > max) throw RecordJsonError("number out of range");
    return v;
}

std::uint64_t JsonToUInt64(const ordered_json& j) {
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    // Parsed text gets here with a negative number such as -1; 1.5 fails on the next line instead.
    if (j.is_number_integer()) throw RecordJsonError("number out of range");
    throw RecordJsonError("expected a whole number");
}

void LogUnknownGeneralObject() {
    engine::Debug::Log("WARNING: Trying to load unknown general object! : " + DataTypeName(DataTypeId::GeneralObject));
}

ordered_json RecordToJson(const AbstractStorage& record) {
    ordered_json j = ordered_json::object();
    for (const FieldInfo& f : record.fields().fields) {
        if (f.kind == DataTypeId::Decimal || f.kind == DataTypeId::GeneralObject) continue;
        // An absent value yields no member at all rather than a null.
        if (!f.isSet(record)) continue;
        j[f.utf8Name.toStdString()] = f.toJson(record);
    }
    return j;
}

void RecordFromJson(AbstractStorage& record, const ordered_json& j) {
    if (!j.is_object()) throw RecordJsonError("expected an object");
    const FieldTable& table = record.fields();
    // Fields are set one by one as members are met. If a later member throws, the earlier ones
    // have already changed the record.
    for (const auto& [key, value] : j.items()) {
        const FieldInfo* f = table.find(key.data(), qsizetype(key.size()));
        if (!f) throw RecordJsonError("unknown field '" + key + "'");
        f->fromJson(record, value);
    }
}

ordered_json BodyToJson(const FieldTable& table, const char* data, qsizetype size) {
    ordered_json j = ordered_json::object();
    qsizetype index = 0;
    format::ForEachEntry(data, size, index, [&](const char* name, std::int32_t nameLength, const char* value,
                                                std::int32_t valueLength) {
        const FieldInfo* f = table.find(name, nameLength);
        if (!f) {
            engine::Debug::Log("WARNING: Failed to find field name = " + QString::fromUtf8(name, nameLength));
            // Leaves only this callback, so the walk goes on with the next entry.
            return;
        }
        try {
            // If a name occurs twice, the later value replaces the earlier one.
            j[f->utf8Name.toStdString()] = f->bytesToJson(value, valueLength);
        } catch (const RecordFormatError& e) {
            // Puts the field name in front, since the message below it knows only byte positions.
            throw RecordFormatError(f->utf8Name.toStdString() + ": " + e.what());
        }
    });
    return j;
}

}  // namespace codec

nlohmann::ordered_json RecordToJson(const AbstractStorage& record) { return codec::RecordToJson(record); }

void RecordFromJson(AbstractStorage& record, const nlohmann::ordered_json& j) { codec::RecordFromJson(record, j); }

nlohmann::ordered_json FileToJson(const FieldTable& table, const QByteArray& fileBytes) {
    qsizetype index = 0;
    const std::int32_t payload = format::ReadInt32(fileBytes.constData(), fileBytes.size(), index);
    // The file starts with the payload length. Checking it here keeps the body walk inside the
    // buffer; bytes after the payload are not read.
    format::RequireBytes(fileBytes.size(), index, payload, "record payload");
    return codec::BodyToJson(table, fileBytes.constData() + index, payload);
}

}  // namespace veska
