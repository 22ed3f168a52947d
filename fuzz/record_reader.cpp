// Fuzzes the record reader: any bytes, read as any record type, must either decode or be
// rejected with RecordFormatError — never crash, hang or touch memory it should not. What
// decodes must encode again stably, agree with the JSON dump, and give metrics without UB.
// The first input byte picks the record type; the rest is the file.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "engine/core/log.h"
#include "storage/record_json.h"
#include "storage/record_types.h"

using veska::AbstractStorage;
using veska::RecordFormatError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Debug::SetEcho(false);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const auto& types = veska::AllRecordTypes();
    const veska::RecordType& type = types[data[0] % types.size()];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    std::unique_ptr<AbstractStorage> record = type.create();
    bool decoded = true;
    try {
        record->LoadFileBytes(file);
    } catch (const RecordFormatError&) {
        decoded = false;
    }

    // The dump walks the same bytes and must come to the same verdict.
    bool dumped = true;
    nlohmann::ordered_json fromFile;
    try {
        fromFile = veska::FileToJson(type.fields(), file);
        (void)fromFile.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const RecordFormatError&) {
        dumped = false;
    }
    if (decoded != dumped) std::abort();
    if (!decoded) return 0;

    // Encoding what was read is stable: decode(encode(r)) encodes to the same bytes.
    const QByteArray once = AbstractStorage::ConvertDataStorageObjectToBytes(*record);
    std::unique_ptr<AbstractStorage> again = type.create();
    qsizetype index = 0;
    again->LoadBody(once.constData(), once.size(), index);
    if (index != once.size()) std::abort();
    if (AbstractStorage::ConvertDataStorageObjectToBytes(*again) != once) std::abort();

    // JSON of the record reads back to the same JSON.
    const nlohmann::ordered_json j = veska::RecordToJson(*record);
    std::unique_ptr<AbstractStorage> fromJson = type.create();
    veska::RecordFromJson(*fromJson, j);
    if (veska::RecordToJson(*fromJson) != j) std::abort();

    // Metrics and the summary recomputed on save take any stored values.
    (void)veska::RecordMetrics(*record);
    (void)record->FileBytes();
    return 0;
}
