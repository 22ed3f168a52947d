#pragma once
// JSON of plain records, the way the engine serialiser writes and reads them.
//
//   struct QRResponseV2 { QString refreshToken; QString baseUrl; };
//   ENGINE_JSON_RECORD(QRResponseV2, refreshToken, baseUrl)        // same namespace, after the struct
//
//   QString body = engine::JsonUtility::ToJson(record);            // {"refreshToken":"…","baseUrl":"…"}
//   QString pretty = engine::JsonUtility::ToJson(record, true);    // 4 spaces, "key": value
//   QString error;
//   if (!engine::JsonUtility::FromJsonOverwrite(text, record, &error)) engine::Debug::Log(error);
//
// Writing: members in the order the record lists them; ints and enumerations as numbers, floats
// and doubles as the shortest text that reads back to the same value, bools as true/false,
// strings (a null QString too) as JSON strings, std::vector as arrays, nested records as objects.
// Indented form: 4 spaces per level, "key": value, empty arrays and objects as [] and {}.
//
// Reading is tolerant: a member the record does not name is ignored, a missing or null member
// keeps the record's current value. It is not lax: a text that is not one JSON object, or a member
// whose value has the wrong kind (text for an int, 2.5 or 3e10 for an int, …), is an error that
// names the member ("sources[1].sourceId: expected a string"), and the record is left unchanged.
//
// A record that needs a shape the macro cannot say (a template, a computed member) writes its own
//   template <class R, class V> void engineJsonFields(R& r, V&& field) { field("key", r.member); … }
// with R deduced as the record type, const or not.
#include <QString>
#include <nlohmann/json.hpp>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

using Json = nlohmann::ordered_json;

namespace json_detail {

struct FieldError {
    std::string path;
    std::string message;
};

template <class T, class = void>
struct IsRecord : std::false_type {};
struct NoopVisit {
    template <class F>
    void operator()(const char*, F&) const {}
};
template <class T>
struct IsRecord<T, std::void_t<decltype(engineJsonFields(std::declval<T&>(), NoopVisit{}))>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

Json writeFloat(float f);
std::string describe(const Json& j);

template <class T>
Json write(const T& v) {
    if constexpr (std::is_same_v<T, QString>) {
        return Json(v.toStdString());
    } else if constexpr (std::is_same_v<T, bool>) {
        return Json(v);
    } else if constexpr (std::is_enum_v<T>) {
        return Json(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_same_v<T, float>) {
        return writeFloat(v);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return Json(v);
    } else if constexpr (IsVector<T>::value) {
        Json a = Json::array();
        for (const auto& e : v) a.push_back(write(e));
        return a;
    } else if constexpr (IsRecord<T>::value) {
        Json o = Json::object();
        engineJsonFields(v, [&o](const char* key, const auto& member) { o[key] = write(member); });
        return o;
    } else {
        return Json(v);  // a type with its own nlohmann to_json
    }
}

[[noreturn]] void fail(const std::string& path, const std::string& expected, const Json& got);
void readInteger(const Json& j, long long min, unsigned long long max, const std::string& path, long long* out,
                 unsigned long long* uout);

template <class T>
void read(const Json& j, T& v, const std::string& path) {
    if constexpr (std::is_same_v<T, QString>) {
        if (!j.is_string()) fail(path, "a string", j);
        v = QString::fromStdString(j.get<std::string>());
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) fail(path, "true or false", j);
        v = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> n{};
        read(j, n, path);
        v = static_cast<T>(n);
    } else if constexpr (std::is_integral_v<T>) {
        long long s = 0;
        unsigned long long u = 0;
        readInteger(j, static_cast<long long>(std::numeric_limits<T>::min()),
                    static_cast<unsigned long long>(std::numeric_limits<T>::max()), path, &s, &u);
        v = std::is_signed_v<T> ? static_cast<T>(s) : static_cast<T>(u);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) fail(path, "a number", j);
        v = j.get<T>();
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) fail(path, "an array", j);
        T out;
        out.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            if (!j[i].is_null()) read(j[i], e, path + "[" + std::to_string(i) + "]");
            out.push_back(std::move(e));
        }
        v = std::move(out);
    } else if constexpr (IsRecord<T>::value) {
        if (!j.is_object()) fail(path, "an object", j);
        engineJsonFields(v, [&j, &path](const char* key, auto& member) {
            auto it = j.find(key);
            if (it == j.end() || it->is_null()) return;
            read(*it, member, path.empty() ? std::string(key) : path + "." + key);
        });
    } else {
        try {
            j.get_to(v);
        } catch (const nlohmann::json::exception& e) {
            throw FieldError{path, e.what()};
        }
    }
}

bool parseObject(const QString& text, Json* out, QString* error);
QString dump(const Json& j, bool prettyPrint);
QString describeError(const FieldError& e);

}  // namespace json_detail

struct JsonUtility {
    // A record (or any value the writer knows) as JSON text.
    template <class T>
    static QString ToJson(const T& record, bool prettyPrint = false) {
        return json_detail::dump(json_detail::write(record), prettyPrint);
    }
    template <class T>
    static Json ToJsonValue(const T& record) {
        return json_detail::write(record);
    }

    // Fills `record` from a JSON object text (tolerant reading, see above). On an error returns
    // false, says why in `error` and leaves the record as it was.
    template <class T>
    static bool FromJsonOverwrite(const QString& text, T& record, QString* error = nullptr) {
        Json j;
        if (!json_detail::parseObject(text, &j, error)) return false;
        return FromJsonValue(j, record, error);
    }
    template <class T>
    static bool FromJsonValue(const Json& j, T& record, QString* error = nullptr) {
        if (!j.is_object()) {
            if (error) *error = QStringLiteral("not a JSON object");
            return false;
        }
        T copy = record;
        try {
            json_detail::read(j, copy, std::string());
        } catch (const json_detail::FieldError& e) {
            if (error) *error = json_detail::describeError(e);
            return false;
        }
        record = std::move(copy);
        return true;
    }
    // A new record from defaults and the text; empty when the text is not a readable object.
    template <class T>
    static std::optional<T> FromJson(const QString& text, QString* error = nullptr) {
        T record{};
        if (!FromJsonOverwrite(text, record, error)) return std::nullopt;
        return record;
    }

    // Any JSON text, for answers that are not records (arrays, echo bodies). Empty on a syntax error.
    static std::optional<Json> Parse(const QString& text, QString* error = nullptr);
};

}  // namespace engine

#define ENGINE_JSON_FIELD_(member) field(#member, r.member);
// Declares the members of a plain record for JsonUtility, in wire order (at most 63).
#define ENGINE_JSON_RECORD(Type, ...)                                                 \
    template <class R, class V>                                                       \
        requires std::is_same_v<std::remove_const_t<R>, Type>                         \
    inline void engineJsonFields(R& r, V&& field) {                                   \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ENGINE_JSON_FIELD_, __VA_ARGS__))    \
    }
