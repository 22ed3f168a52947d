#pragma once
// Records as JSON, for the command line and test fixtures: members are the record's entries
// (nested records as objects, lists as arrays, enumerations as numbers, DateTime as its tick
// count, floats as the shortest text that reads back as the same float).
#include <QByteArray>
#include <nlohmann/json.hpp>

#include "storage/abstract_storage.h"

namespace veska {

// The entries `record` would be saved with, in field-table order.
nlohmann::ordered_json RecordToJson(const AbstractStorage& record);
// Sets the fields named by the members of `j`; fields it lacks keep their values. An unknown
// member or a value of the wrong shape throws RecordJsonError.
void RecordFromJson(AbstractStorage& record, const nlohmann::ordered_json& j);
// The entries of a whole file, decoded with `table`, in file order. Entries the table does not
// know are left out (with the usual warning line). Throws RecordFormatError.
nlohmann::ordered_json FileToJson(const FieldTable& table, const QByteArray& fileBytes);

}  // namespace veska
