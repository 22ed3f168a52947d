/*
 * Does the part of record reading and writing that needs no templates: text to JSON values and
 * back, integer range checks and error wording. A bad member is thrown as a FieldError from fail,
 * which JsonUtility::FromJsonValue catches and words through describeError; bad syntax comes back
 * as a false or empty result instead.
 */
#include "engine/json.h"

#include <charconv>
#include <cstdlib>

namespace engine {
namespace json_detail {

Json writeFloat(float f) {
    // The shortest decimal of the float, so 0.1f is written 0.1 and not 0.10000000149011612.
    char buf[64];
    // to_chars writes no terminating zero, which strtod needs; the shortest float text stays far
    // below 64 bytes, leaving room for it.
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = '\0';
    return Json(std::strtod(buf, nullptr));
}

std::string describe(const Json& j) {
    switch (j.type()) {
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return j.get<bool>() ? "true" : "false";
        case Json::value_t::number_float: return "the number " + j.dump();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "the number " + j.dump();
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::null: return "null";
        default: return "an unreadable value";
    }
}

void fail(const std::string& path, const std::string& expected, const Json& got) {
    throw FieldError{path, "expected " + expected + ", got " + describe(got)};
}

void readInteger(const Json& j, long long min, unsigned long long max, const std::string& path, long long* out,
                 unsigned long long* uout) {
    const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    // Must come before the signed test, because is_number_integer also holds for unsigned values.
    // The parser stores 5 as unsigned, -5 as signed and 5.0 as a float, so 5.0 is refused below.
    if (j.is_number_unsigned()) {
        const auto u = j.get<unsigned long long>();
        if (u > max) fail(path, range, j);
        *uout = u;
        *out = static_cast<long long>(u);
        return;
    }
    if (j.is_number_integer()) {
        const auto s = j.get<long long>();
        // Without the s >= 0 test, -5 would turn into a huge unsigned number and exceed max.
        if (s < min || (s >= 0 && static_cast<unsigned long long>(s) > max)) fail(path, range, j);
        *out = s;
        *uout = static_cast<unsigned long long>(s);
        return;
    }
    fail(path, range, j);
}

bool parseObject(const QString& text, Json* out, QString* error) {
    const QByteArray utf8 = text.toUtf8();
    Json j = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = QStringLiteral("not JSON");
        return false;
    }
    if (!j.is_object()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return false;
    }
    *out = std::move(j);
    return true;
}

QString dump(const Json& j, bool prettyPrint) {
    // The replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
    return QString::fromStdString(j.dump(prettyPrint ? 4 : -1, ' ', false, Json::error_handler_t::replace));
}

QString describeError(const FieldError& e) {
    return QString::fromStdString(e.path.empty() ? e.message : e.path + ": " + e.message);
}

}  // namespace json_detail

std::optional<Json> JsonUtility::Parse(const QString& text, QString* error) {
    const QByteArray utf8 = text.toUtf8();
    Json j = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = QStringLiteral("not JSON");
        return std::nullopt;
    }
    // The text null gives a filled optional holding JSON null, not an empty one.
    return j;
}

}  // namespace engine
