/*
 * Keeps the registry of record types and answers two questions with it: which type a file holds,
 * and which metrics a record has. GuessRecordType tries the path first and looks into the bytes
 * only when the path says nothing, comparing the entry names found with each type's field table.
 * Types are handed out as pointers into one static list, so callers need not free them.
 */
#include "storage/record_types.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "storage/field_codecs.h"
#include "storage/master_storage.h"
#include "storage/record_metrics.h"
#include "storage/task_identity.h"

namespace veska {
namespace {

template <class T>
RecordType Entry(const char* name) {
    // Holds the function that gives the field table and a factory for an empty record, so code can
    // work with a type it knows only by name.
    return RecordType{QString::fromUtf8(name), &T::Fields, [] { return std::unique_ptr<AbstractStorage>(new T()); }};
}

// Entry names of a file body, or nothing when the body cannot be walked.
std::optional<std::vector<QByteArray>> EntryNames(const QByteArray& file) {
    try {
        const char* data = file.constData();
        qsizetype index = 0;
        const std::int32_t payload = format::ReadInt32(data, file.size(), index);
        // From here on reads are limited to the payload, not the file. A body with one entry "Id"
        // of 4 bytes takes 4 + 4 + 2 + 4 + 4 = 18 bytes, in a file of 22.
        format::RequireBytes(file.size(), index, payload, "record payload");
        const char* body = data + index;
        qsizetype i = 0;
        std::vector<QByteArray> names;
        const std::int32_t count = format::ReadInt32(body, payload, i);
        for (std::int32_t e = 0; e < count; ++e) {
            const std::int32_t n = format::ReadInt32(body, payload, i);
            format::RequireBytes(payload, i, n, "field name");
            // Copies the name, so the result does not depend on the file buffer.
            names.emplace_back(body + i, n);
            i += n;
            const std::int32_t v = format::ReadInt32(body, payload, i);
            format::RequireBytes(payload, i, v, "field value");
            // Values are stepped over undecoded, so one that does not fit its field cannot spoil
            // the guess.
            i += v;
        }
        return names;
    } catch (const RecordFormatError&) {
        return std::nullopt;
    }
}

const RecordType* ByLocation(const QString& path) {
    // Only the file name and its immediate parent folder count, and the tests run in order:
    // userdata.veska is a UserStorage even inside Sessions.
    const QFileInfo info(path);
    const QString file = info.fileName();
    const QString folder = info.dir().dirName();
    if (file == "userdata.veska") return FindRecordType("UserStorage");
    if (file == "currentSession.veska" || folder == "Sessions") return FindRecordType("SessionStorage");
    if (folder == "Temp") {
        if (file == "CRT") return FindRecordType("CRTStorage");
        if (file == "TMT") return FindRecordType("TMTStorage");
        if (file == "NBack") return FindRecordType("NBackStorage");
        if (file == "DSST") return FindRecordType("DSSTStorage");
        if (file == "Questionaire") return FindRecordType("QuestionaireStorage");
    }
    if (file.endsWith(".veska")) {
        constexpr const char* kResultTypes[] = {"CRTStorage", "NBackStorage", "DSSTStorage", "TMTStorage",
                                                "QuestionaireStorage"};
        // Guards the number of entries only. The array is indexed by the game value, so its order
        // must follow that enumeration and not the order of kTaskIdentities.
        static_assert(std::size(kResultTypes) == kTaskIdentities.size());
        for (const TaskIdentity& t : kTaskIdentities)
            if (folder == QLatin1String(t.folder)) return FindRecordType(kResultTypes[std::size_t(t.game)]);
    }
    return nullptr;
}

}  // namespace

const std::vector<RecordType>& AllRecordTypes() {
    // Built on first use and constant afterwards, so pointers to its elements stay valid.
    static const std::vector<RecordType> types = {
        Entry<UserStorage>("UserStorage"),
        Entry<SessionStorage>("SessionStorage"),
        Entry<CRTStorage>("CRTStorage"),
        Entry<CRTTrialStorage>("CRTTrialStorage"),
        Entry<NBackStorage>("NBackStorage"),
        Entry<NBackTrialStorage>("NBackTrialStorage"),
        Entry<DSSTStorage>("DSSTStorage"),
        Entry<DSSTTrialStorage>("DSSTTrialStorage"),
        Entry<TMTStorage>("TMTStorage"),
        Entry<TMTTrialStorage>("TMTTrialStorage"),
        Entry<QuestionaireStorage>("QuestionaireStorage"),
        Entry<QuestionStorage>("QuestionStorage"),
        Entry<AdHocStorage>("AdHocStorage"),
    };
    return types;
}

const RecordType* FindRecordType(const QString& name) {
    for (const RecordType& t : AllRecordTypes())
        if (t.name == name) return &t;
    return nullptr;
}

const RecordType* GuessRecordType(const QString& path, const QByteArray& fileBytes) {
    if (const RecordType* t = ByLocation(path)) return t;
    const auto names = EntryNames(fileBytes);
    if (!names) return nullptr;
    // A set, because the size comparison below needs distinct names; a repeated entry would
    // otherwise distort it.
    const std::set<QByteArray> present(names->begin(), names->end());
    // A type that knows every entry; one whose fields are exactly the entries wins over the rest.
    std::vector<const RecordType*> knowing, exact;
    for (const RecordType& t : AllRecordTypes()) {
        const FieldTable& table = t.fields();
        const bool knowsAll = std::all_of(present.begin(), present.end(), [&](const QByteArray& n) {
            return table.find(n.constData(), n.size()) != nullptr;
        });
        if (!knowsAll) continue;
        knowing.push_back(&t);
        // Settles cases where one type's fields include another's. QuestionaireStorage and
        // NBackStorage both know TimeStarted, TimeCompleted and Trials, but the summary fields of
        // NBackStorage keep it from being exact for a questionnaire file.
        if (table.fields.size() == present.size()) exact.push_back(&t);
    }
    if (exact.size() == 1) return exact.front();
    // Needed when a file lacks entries for unset fields and so has no exact match. A body without
    // entries is known to every type, which makes the guess ambiguous and gives nullptr.
    if (knowing.size() == 1) return knowing.front();
    return nullptr;
}

std::optional<nlohmann::ordered_json> RecordMetrics(const AbstractStorage& record) {
    // Yields the dynamic type behind the base reference. The comparisons are exact, which is what
    // makes each static_cast valid; trial, user and session records match none and give nullopt.
    const std::type_info& type = typeid(record);
    if (type == typeid(CRTStorage)) return MetricsJson(static_cast<const CRTStorage&>(record));
    if (type == typeid(NBackStorage)) return MetricsJson(static_cast<const NBackStorage&>(record));
    if (type == typeid(DSSTStorage)) return MetricsJson(static_cast<const DSSTStorage&>(record));
    if (type == typeid(TMTStorage)) return MetricsJson(static_cast<const TMTStorage&>(record));
    if (type == typeid(QuestionaireStorage)) return MetricsJson(static_cast<const QuestionaireStorage&>(record));
    return std::nullopt;
}

}  // namespace veska
