/*
 * Turns the data members of a record into type-erased FieldInfo entries whose callbacks convert
 * values to bytes or JSON and back. MakeField looks up Codec for the type of the member, and the
 * codecs for optionals, sequences and nested records call further codecs or record functions, so a
 * list of records is handled by recursion. Callers ask isSet before encode. An Encode result
 * without a value means there are no bytes to store, while an empty byte array is a real value of
 * length 0. Bad bytes raise RecordFormatError and bad JSON raises RecordJsonError, which gathers
 * the element index and field name on its way out.
 */
#pragma once
// How each C++ field type is stored: its kind, its value bytes and its JSON form. Record .cpp
// files include this to build their field tables with MakeField; everyone else only sees
// FieldTable. The kind of a type is resolved at compile time, in the order the format defines:
// the scalar types, text, date-time, enumerations, arrays, lists, records deriving directly
// from AbstractStorage, and everything else as a general object that is never stored.
#include <QtEndian>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/log.h"
#include "storage/abstract_storage.h"
#include "storage/date_time.h"

namespace veska {

using ordered_json = nlohmann::ordered_json;

// A 128-bit decimal. The format has a kind for it but never stores its value.
struct Decimal {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Decimal&) const = default;
};

// A fixed-size array field (kind Array); laid out like a list, sized by the file when read.
template <class E>
struct ArrayOf {
    // The wrapper exists for the type system: a bare std::vector already resolves to kind List, so
    // arrays need a type of their own to get kind Array.
    std::vector<E> items;
    bool operator==(const ArrayOf&) const = default;
};

// RecordSelf must name T itself, which refuses a subclass that merely inherits the alias from its
// parent. DirectBase must be AbstractStorage, which refuses a record derived from another record.
// A refused type falls through to the general object codec, so its values are not stored.
template <class T>
concept NestableRecord = std::is_base_of_v<AbstractStorage, T> && requires {
    typename T::RecordSelf;
    typename T::DirectBase;
} && std::is_same_v<typename T::RecordSelf, T> && std::is_same_v<typename T::DirectBase, AbstractStorage>;

namespace codec {

template <class Wire>
QByteArray PutLE(Wire value) {
    // The buffer can start uninitialized because one of the branches below overwrites its full
    // sizeof(Wire) bytes. An Int32 of 258 becomes 02 01 00 00 on any host.
    QByteArray out(qsizetype(sizeof(Wire)), Qt::Uninitialized);
    // Floating-point values travel as their bit pattern in an integer of the same width, so
    // nothing is rounded: 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    if constexpr (std::is_same_v<Wire, float>) {
        qToLittleEndian(std::bit_cast<std::uint32_t>(value), out.data());
    } else if constexpr (std::is_same_v<Wire, double>) {
        qToLittleEndian(std::bit_cast<std::uint64_t>(value), out.data());
    } else {
        qToLittleEndian(value, out.data());
    }
    return out;
}

template <class Wire>
Wire GetLE(const char* data, qsizetype size) {
    // Has to come before the read, which takes sizeof(Wire) bytes without looking at size. A
    // longer value is accepted and its extra bytes are ignored.
    if (size < qsizetype(sizeof(Wire)))
        throw RecordFormatError("value of " + std::to_string(size) + " bytes is shorter than " +
                                std::to_string(sizeof(Wire)));
    if constexpr (std::is_same_v<Wire, float>) {
        return std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(data));
    } else if constexpr (std::is_same_v<Wire, double>) {
        return std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(data));
    } else {
        return qFromLittleEndian<Wire>(data);
    }
}

// Floats as the shortest decimal that reads back as the same float; NaN and infinities as null.
ordered_json FloatToJson(float value);
ordered_json DoubleToJson(double value);
double JsonToDouble(const ordered_json& j);  // null → NaN
std::int64_t JsonToInt64(const ordered_json& j, std::int64_t min, std::int64_t max);
std::uint64_t JsonToUInt64(const ordered_json& j);

// Whole records as JSON (members in field-table order / in file order) and back.
ordered_json RecordToJson(const AbstractStorage& record);
void RecordFromJson(AbstractStorage& record, const ordered_json& j);
ordered_json BodyToJson(const FieldTable& table, const char* data, qsizetype size);

void LogUnknownGeneralObject();

}  // namespace codec

// General object: any type the format has no kind for. Never written; reading one sets the
// field to its empty value.
template <class T>
struct Codec {
    static constexpr DataTypeId kind = DataTypeId::GeneralObject;
    static bool IsSet(const T&) { return true; }
    // No value here means that the field has nothing to store, which differs from an empty byte
    // array.
    static std::optional<QByteArray> Encode(const T&) { return std::nullopt; }
    static void Decode(const char*, qsizetype, T& out) {
        codec::LogUnknownGeneralObject();
        out = T{};
    }
    static ordered_json ToJson(const T&) { return nullptr; }
    // Leaves the field as it is, whereas Decode resets it to T{}. The JSON form is a plain null
    // and carries nothing to restore.
    static void FromJson(const ordered_json&, T&) {}
    static ordered_json BytesToJson(const char*, qsizetype) {
        codec::LogUnknownGeneralObject();
        return nullptr;
    }
};

// T is the type in memory and Wire the type in the file. A uint8_t of 200 is written through
// int16_t as C8 00. Reading casts back without a range check, so a stored 300 would arrive in a
// uint8_t as 44.
template <class T, class Wire, DataTypeId Kind>
struct ScalarCodec {
    static constexpr DataTypeId kind = Kind;
    static bool IsSet(const T&) { return true; }
    static std::optional<QByteArray> Encode(const T& v) {
        return codec::PutLE<Wire>(static_cast<Wire>(v));
    }
    static void Decode(const char* data, qsizetype size, T& out) {
        out = static_cast<T>(codec::GetLE<Wire>(data, size));
    }
    static ordered_json ToJson(const T& v) {
        // Float and double need separate helpers because a float widened to double would show
        // digits it never had. A char16_t becomes its code unit, 'A' giving 65, and the integers
        // are widened to 64 bits by signedness.
        if constexpr (std::is_same_v<T, float>) {
            return codec::FloatToJson(v);
        } else if constexpr (std::is_same_v<T, double>) {
            return codec::DoubleToJson(v);
        } else if constexpr (std::is_same_v<T, char16_t>) {
            return ordered_json(std::uint16_t(v));
        } else if constexpr (std::is_signed_v<T>) {
            return ordered_json(std::int64_t(v));
        } else {
            return ordered_json(std::uint64_t(v));
        }
    }
    static void FromJson(const ordered_json& j, T& out) {
        if constexpr (std::is_floating_point_v<T>) {
            const double d = codec::JsonToDouble(j);
            // Refuses a finite number that T cannot hold, such as 1e39 for a float, before the
            // cast below. NaN passes, because null stands for it in JSON and has to read back.
            if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<T>::max()))
                throw RecordJsonError("number out of range");
            out = static_cast<T>(d);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            // Has its own path because the upper bound of uint64_t does not fit the int64_t limits
            // used below: cast to int64_t it would turn into -1.
            out = codec::JsonToUInt64(j);
        } else {
            using L = std::numeric_limits<T>;
            out = static_cast<T>(codec::JsonToInt64(j, std::int64_t(L::min()), std::int64_t(L::max())));
        }
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        // Decodes into a temporary, so a dump made without a record applies the same length check
        // and number format as a real load.
        T v{};
        Decode(data, size, v);
        return ToJson(v);
    }
};

// The 1-byte kinds are written widened to 16 bits.
template <> struct Codec<std::uint8_t> : ScalarCodec<std::uint8_t, std::int16_t, DataTypeId::Byte> {};
template <> struct Codec<std::int8_t> : ScalarCodec<std::int8_t, std::int16_t, DataTypeId::SByte> {};
template <> struct Codec<char16_t> : ScalarCodec<char16_t, std::uint16_t, DataTypeId::Char> {};
template <> struct Codec<double> : ScalarCodec<double, double, DataTypeId::Double> {};
template <> struct Codec<float> : ScalarCodec<float, float, DataTypeId::Single> {};
template <> struct Codec<std::int32_t> : ScalarCodec<std::int32_t, std::int32_t, DataTypeId::Int32> {};
template <> struct Codec<std::uint32_t> : ScalarCodec<std::uint32_t, std::uint32_t, DataTypeId::UInt32> {};
template <> struct Codec<std::int64_t> : ScalarCodec<std::int64_t, std::int64_t, DataTypeId::Int64> {};
template <> struct Codec<std::uint64_t> : ScalarCodec<std::uint64_t, std::uint64_t, DataTypeId::UInt64> {};
template <> struct Codec<std::int16_t> : ScalarCodec<std::int16_t, std::int16_t, DataTypeId::Int16> {};
template <> struct Codec<std::uint16_t> : ScalarCodec<std::uint16_t, std::uint16_t, DataTypeId::UInt16> {};

template <>
struct Codec<bool> {
    static constexpr DataTypeId kind = DataTypeId::Boolean;
    static bool IsSet(const bool&) { return true; }
    static std::optional<QByteArray> Encode(const bool& v) { return QByteArray(1, v ? '\1' : '\0'); }
    static void Decode(const char* data, qsizetype size, bool& out) {
        if (size < 1) throw RecordFormatError("empty boolean value");
        // Looks at the first byte alone and takes any non-zero value as true. The JSON side is
        // stricter and refuses 0 and 1 as numbers.
        out = data[0] != 0;
    }
    static ordered_json ToJson(const bool& v) { return v; }
    static void FromJson(const ordered_json& j, bool& out) {
        if (!j.is_boolean()) throw RecordJsonError("expected true or false");
        out = j.get<bool>();
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        bool v = false;
        Decode(data, size, v);
        return v;
    }
};

template <>
struct Codec<Decimal> {
    static constexpr DataTypeId kind = DataTypeId::Decimal;
    static bool IsSet(const Decimal&) { return true; }
    static std::optional<QByteArray> Encode(const Decimal&) { return std::nullopt; }
    // Ignores the bytes and their length and sets zero, so a stored decimal of any size can be
    // passed over without an error.
    static void Decode(const char*, qsizetype, Decimal& out) { out = Decimal{}; }
    static ordered_json ToJson(const Decimal&) { return nullptr; }
    static void FromJson(const ordered_json&, Decimal&) {}
    static ordered_json BytesToJson(const char*, qsizetype) { return nullptr; }
};

template <>
struct Codec<QString> {
    static constexpr DataTypeId kind = DataTypeId::String;
    // An empty text counts as set and is stored with length 0. A text that can be absent has to be
    // declared as std::optional<QString>.
    static bool IsSet(const QString&) { return true; }
    static std::optional<QByteArray> Encode(const QString& v) { return v.toUtf8(); }
    static void Decode(const char* data, qsizetype size, QString& out) {
        out = QString::fromUtf8(data, size);
    }
    static ordered_json ToJson(const QString& v) { return v.toStdString(); }
    static void FromJson(const ordered_json& j, QString& out) {
        if (!j.is_string()) throw RecordJsonError("expected a text");
        out = QString::fromStdString(j.get<std::string>());
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        return std::string(data, size_t(size));
    }
};

template <>
struct Codec<DateTime> {
    static constexpr DataTypeId kind = DataTypeId::DateTime;
    static bool IsSet(const DateTime&) { return true; }
    static std::optional<QByteArray> Encode(const DateTime& v) { return codec::PutLE<std::int64_t>(v.Ticks()); }
    static void Decode(const char* data, qsizetype size, DateTime& out) {
        out = DateTime(codec::GetLE<std::int64_t>(data, size));
    }
    // JSON carries the raw tick count instead of a calendar text, so no precision is lost: the
    // start of 0001-01-02 appears as 864000000000.
    static ordered_json ToJson(const DateTime& v) { return v.Ticks(); }
    static void FromJson(const ordered_json& j, DateTime& out) {
        out = DateTime(codec::JsonToInt64(j, std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max()));
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        DateTime v;
        Decode(data, size, v);
        return ToJson(v);
    }
};

template <class T>
    requires std::is_enum_v<T>
struct Codec<T> {
    // PutLE and GetLE work on the underlying type, so its size decides the stored width. An
    // enumeration of another size would change the layout and stops the build here.
    static_assert(sizeof(T) == 4, "stored enumerations are 32-bit");
    using U = std::underlying_type_t<T>;
    static constexpr DataTypeId kind = DataTypeId::Enumeration;
    static bool IsSet(const T&) { return true; }
    static std::optional<QByteArray> Encode(const T& v) { return codec::PutLE<U>(static_cast<U>(v)); }
    static void Decode(const char* data, qsizetype size, T& out) {
        out = static_cast<T>(codec::GetLE<U>(data, size));
    }
    static ordered_json ToJson(const T& v) { return static_cast<std::int64_t>(static_cast<U>(v)); }
    static void FromJson(const ordered_json& j, T& out) {
        using L = std::numeric_limits<U>;
        // The number is checked against the range of the underlying type, not against the
        // enumerators, so a value the enumeration does not name gets through.
        out = static_cast<T>(static_cast<U>(codec::JsonToInt64(j, std::int64_t(L::min()), std::int64_t(L::max()))));
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        T v{};
        Decode(data, size, v);
        return ToJson(v);
    }
};

// A value that may be absent (text, nested record, list not set): absent values have no entry.
template <class U>
struct Codec<std::optional<U>> {
    // Takes the kind of the inner type, so making a field optional does not change how a present
    // value is stored.
    static constexpr DataTypeId kind = Codec<U>::kind;
    static bool IsSet(const std::optional<U>& v) { return v.has_value() && Codec<U>::IsSet(*v); }
    // Dereferences v without a check: call it only after IsSet has returned true, as
    // SequenceCodec::Encode does.
    static std::optional<QByteArray> Encode(const std::optional<U>& v) { return Codec<U>::Encode(*v); }
    static void Decode(const char* data, qsizetype size, std::optional<U>& out) {
        // Decoded into a local first, so an exception from the inner codec leaves the field as it
        // was.
        U value{};
        Codec<U>::Decode(data, size, value);
        out = std::move(value);
    }
    static ordered_json ToJson(const std::optional<U>& v) {
        return v ? Codec<U>::ToJson(*v) : ordered_json(nullptr);
    }
    static void FromJson(const ordered_json& j, std::optional<U>& out) {
        // Null is caught before the inner codec sees it. For an optional float it therefore means
        // absent, while for a plain float it means NaN.
        if (j.is_null()) {
            out.reset();
            return;
        }
        U value{};
        Codec<U>::FromJson(j, value);
        out = std::move(value);
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) { return Codec<U>::BytesToJson(data, size); }
};

// A record nested in a record: its body, read into a freshly constructed object.
template <NestableRecord T>
struct Codec<T> {
    static constexpr DataTypeId kind = DataTypeId::DataStorageObject;
    static bool IsSet(const T&) { return true; }
    static std::optional<QByteArray> Encode(const T& v) { return AbstractStorage::ConvertDataStorageObjectToBytes(v); }
    static void Decode(const char* data, qsizetype size, T& out) {
        // Starting from a new object means that a field LoadBody does not fill has its constructor
        // default and not a leftover from out. If loading throws, out is unchanged.
        T fresh;
        qsizetype index = 0;
        fresh.LoadBody(data, size, index);
        out = std::move(fresh);
    }
    static ordered_json ToJson(const T& v) { return codec::RecordToJson(v); }
    static void FromJson(const ordered_json& j, T& out) {
        T fresh;
        codec::RecordFromJson(fresh, j);
        out = std::move(fresh);
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        // Walks the bytes with the field table of T, so no T object has to be built for a dump.
        return codec::BodyToJson(T::Fields(), data, size);
    }
};

// Lists and arrays: element count, then each element as Int32 length and its value bytes.
template <class Container, class E, DataTypeId Kind>
struct SequenceCodec {
    static constexpr DataTypeId kind = Kind;
    // Gives lists and arrays one view of their elements, so the rest of the codec need not know
    // whether the container is the vector or wraps it.
    static std::vector<E>& items(Container& c) {
        if constexpr (std::is_same_v<Container, std::vector<E>>) return c; else return c.items;
    }
    static const std::vector<E>& items(const Container& c) {
        if constexpr (std::is_same_v<Container, std::vector<E>>) return c; else return c.items;
    }
    static bool IsSet(const Container&) { return true; }
    static std::optional<QByteArray> Encode(const Container& c) {
        QByteArray out;
        const std::vector<E>& v = items(c);
        format::AppendInt32(out, std::int32_t(v.size()));
        for (const E& e : v) {
            std::optional<QByteArray> bytes;
            // IsSet has to be asked first, because the codec of an optional dereferences its value
            // in Encode. An element without bytes still takes its slot, so the count stays right
            // and later elements keep their index.
            if (Codec<E>::IsSet(e)) bytes = Codec<E>::Encode(e);
            if (!bytes) bytes = QByteArray();  // an element that has no bytes stands as length 0
            format::AppendInt32(out, std::int32_t(bytes->size()));
            out += *bytes;
        }
        return out;
    }
    template <class F>
    static void ForEachElement(const char* data, qsizetype size, F&& f) {
        qsizetype index = 0;
        // The count comes from the stored bytes. Zero or a negative number runs the loop no times
        // and yields an empty sequence. Nothing is allocated from it up front, so a huge count
        // costs no memory before the element checks run.
        const std::int32_t count = format::ReadInt32(data, size, index);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t length = format::ReadInt32(data, size, index);
            // Checked before f gets the pointer, so an element cannot reach past the end of the
            // value. The pointer refers to the caller's buffer, and f has to copy whatever it
            // wants to keep.
            format::RequireBytes(size, index, length, "list element");
            f(data + index, qsizetype(length));
            index += length;
        }
    }
    static void Decode(const char* data, qsizetype size, Container& out) {
        // Elements are collected in a new container and moved over at the end, so a bad element
        // leaves the old contents of out in place.
        Container fresh{};
        std::vector<E>& v = items(fresh);
        ForEachElement(data, size, [&](const char* d, qsizetype n) {
            E e{};
            Codec<E>::Decode(d, n, e);
            v.push_back(std::move(e));
        });
        out = std::move(fresh);
    }
    static ordered_json ToJson(const Container& c) {
        ordered_json a = ordered_json::array();
        for (const E& e : items(c)) a.push_back(Codec<E>::ToJson(e));
        return a;
    }
    static void FromJson(const ordered_json& j, Container& out) {
        if (!j.is_array()) throw RecordJsonError("expected an array");
        Container fresh{};
        std::vector<E>& v = items(fresh);
        for (std::size_t i = 0; i < j.size(); ++i) {
            E e{};
            try {
                Codec<E>::FromJson(j[i], e);
            } catch (const RecordJsonError& err) {
                // Puts the index in front of the message, and MakeField later adds the field name.
                // A number at index 2 of a text list named Names ends up as "Names: [2] expected a
                // text".
                throw RecordJsonError("[" + std::to_string(i) + "] " + err.what());
            }
            v.push_back(std::move(e));
        }
        out = std::move(fresh);
    }
    static ordered_json BytesToJson(const char* data, qsizetype size) {
        ordered_json a = ordered_json::array();
        ForEachElement(data, size, [&](const char* d, qsizetype n) { a.push_back(Codec<E>::BytesToJson(d, n)); });
        return a;
    }
};

template <class E>
struct Codec<std::vector<E>> : SequenceCodec<std::vector<E>, E, DataTypeId::List> {};
template <class E>
struct Codec<ArrayOf<E>> : SequenceCodec<ArrayOf<E>, E, DataTypeId::Array> {};

// Kind resolution of a field type, the value bytes of one value (nothing for the kinds that are
// never stored) and one value decoded from `count` bytes at `startIndex`, which moves past them.
template <class T>
constexpr DataTypeId GetTypeForType() {
    return Codec<T>::kind;
}
template <class T>
std::optional<QByteArray> GetBytesForDataType(const T& value) {
    return Codec<T>::Encode(value);
}
template <class T>
T GetValueFromBytes(const QByteArray& valueBytes, qsizetype& startIndex, qsizetype count) {
    // Throws before the pointer below is formed if the value would run past the buffer.
    format::RequireBytes(valueBytes.size(), startIndex, count, "value");
    T value{};
    Codec<T>::Decode(valueBytes.constData() + startIndex, count, value);
    // Moves by count and not by what the codec used, so an Int32 stored in 6 bytes still leaves
    // the index at the next value. If Decode throws, the index has not moved.
    startIndex += count;
    return value;
}

// One field of record type R bound to a data member (declared in R or in a base of R).
template <class R, class C, class T>
FieldInfo MakeField(const char* name, T C::*member) {
    // C is deduced apart from R because the type of &AbstractStorage::bundleVersion names the base
    // class, even when the field is bound for a derived record.
    static_assert(std::is_base_of_v<C, R>);
    FieldInfo f;
    f.name = QString::fromUtf8(name);
    f.utf8Name = QByteArray(name);
    f.kind = Codec<T>::kind;
    // The callbacks downcast with static_cast, which checks nothing at run time. An entry built
    // for R must only be given objects that are an R.
    f.isSet = [member](const AbstractStorage& o) { return Codec<T>::IsSet(static_cast<const R&>(o).*member); };
    f.encode = [member](const AbstractStorage& o) { return Codec<T>::Encode(static_cast<const R&>(o).*member); };
    f.decode = [member](AbstractStorage& o, const char* data, qsizetype size) {
        Codec<T>::Decode(data, size, static_cast<R&>(o).*member);
    };
    f.toJson = [member](const AbstractStorage& o) { return Codec<T>::ToJson(static_cast<const R&>(o).*member); };
    // Captured by value, since the lambda is stored in the FieldInfo and outlives this function
    // and its local f.
    const QString fieldName = f.name;
    f.fromJson = [member, fieldName](AbstractStorage& o, const ordered_json& j) {
        try {
            Codec<T>::FromJson(j, static_cast<R&>(o).*member);
        } catch (const RecordJsonError& err) {
            throw RecordJsonError(fieldName.toStdString() + ": " + err.what());
        }
    };
    // Captures no member because it needs no record: the field type alone tells how to print the
    // bytes.
    f.bytesToJson = [](const char* data, qsizetype size) { return Codec<T>::BytesToJson(data, size); };
    return f;
}

// The table of R: its own fields in declaration order, then bundleVersion and language.
template <class R>
FieldTable MakeFieldTable(std::vector<FieldInfo> own) {
    // These two live in AbstractStorage, so the tables of the records leave them out. Adding them
    // last fixes their place after the record's own fields, also in the JSON, which follows table
    // order.
    own.push_back(MakeField<R>("bundleVersion", &AbstractStorage::bundleVersion));
    own.push_back(MakeField<R>("language", &AbstractStorage::language));
    FieldTable table;
    table.fields = std::move(own);
    return table;
}

}  // namespace veska
