#pragma once
// Every record type by its class name, for tools that get the type as text (command line,
// fuzzing): its field table, a factory, and the metrics of the task records.
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "storage/abstract_storage.h"

namespace veska {

struct RecordType {
    QString name;
    const FieldTable& (*fields)();
    std::unique_ptr<AbstractStorage> (*create)();
};

const std::vector<RecordType>& AllRecordTypes();
const RecordType* FindRecordType(const QString& name);

// The record type a stored file most likely holds, judged by where it lies in the storage
// layout and otherwise by its entry names; nothing when that is not clear.
const RecordType* GuessRecordType(const QString& path, const QByteArray& fileBytes);

// Every Calculated… property, TrialCount and the score of a task record (the questionnaire's
// Score), keyed by property name; nothing for a record that is not a task result.
std::optional<nlohmann::ordered_json> RecordMetrics(const AbstractStorage& record);

}  // namespace veska
