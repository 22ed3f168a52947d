#pragma once
// Base of every persisted object (user details, sessions, task results and their trials). A
// record type lists its persisted fields in a FieldTable; this class turns a record into the
// file format and back.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "storage/record_format.h"

namespace veska {

class AbstractStorage {
public:
    AbstractStorage();
    virtual ~AbstractStorage();
    AbstractStorage(const AbstractStorage&) = default;
    AbstractStorage& operator=(const AbstractStorage&) = default;

    // Persisted by every record, after the record's own fields.
    // The build's version as a whole number (major*10000 + minor*100 + patch).
    std::optional<QString> bundleVersion = QString::number(VESKA_BUNDLE_VERSION);
    std::optional<QString> language;  // interface language when the record was made

    // The persisted fields of the concrete type, in file order.
    virtual const FieldTable& fields() const = 0;

    // Called by Save before the body is built; timed-task records recompute their summary here.
    virtual void OnBeforeSave();

    // OnBeforeSave, then the whole file written beside `filename` and renamed into place, so a
    // failed or interrupted save never leaves a truncated record. Throws StorageError.
    void Save(const QString& filename);
    // Decodes the file into this object; a missing file leaves the object as it is. Fields
    // decoded before a format error stay set. Throws RecordFormatError / StorageError.
    void Load(const QString& filename);
    // A new T from the file, or nullptr when no file exists. Throws on a malformed file.
    template <class T>
    static std::shared_ptr<T> Load(const QString& filename);

    // Decodes one record body at `startIndex` into this object and moves the index past it.
    void Load(const QByteArray& bytes, qsizetype& startIndex);
    void LoadBody(const char* data, qsizetype size, qsizetype& startIndex);
    // A whole file's bytes (payload length, then the body) into this object.
    void LoadFileBytes(const QByteArray& fileBytes);

    // The record body of `record` (no OnBeforeSave call).
    static QByteArray ConvertDataStorageObjectToBytes(const AbstractStorage& record);
    // The bytes Save writes: payload length and body (OnBeforeSave is called first).
    QByteArray FileBytes();
    // Field name → value bytes, in field-table order, skipped fields left out.
    std::vector<std::pair<QByteArray, QByteArray>> BuildDictionaryViaReflection() const;

    // The interface language new records take. The localisation table installs its own source;
    // until then records say "English".
    static void SetLanguageSource(std::function<QString()> source);
    static QString CurrentLanguage();

private:
    static std::optional<QByteArray> ReadExistingFile(const QString& filename);
};

// Declares a record type: its own name and its direct base. Only records whose direct base is
// AbstractStorage can be nested in other records (others resolve to a general object).
#define VESKA_RECORD(Self, Base)                                  \
public:                                                           \
    using RecordSelf = Self;                                      \
    using DirectBase = Base;                                      \
    static const ::veska::FieldTable& Fields();                   \
    const ::veska::FieldTable& fields() const override { return Fields(); }

template <class T>
std::shared_ptr<T> AbstractStorage::Load(const QString& filename) {
    const std::optional<QByteArray> bytes = ReadExistingFile(filename);
    if (!bytes) return nullptr;
    auto record = std::make_shared<T>();
    try {
        record->LoadFileBytes(*bytes);
    } catch (const RecordFormatError& e) {
        throw RecordFormatError(filename.toStdString() + ": " + e.what());
    }
    return record;
}

}  // namespace veska
