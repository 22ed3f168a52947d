/*
 * Checks JSON values against an Avro schema by walking both together. Avro C parses the schema
 * text once, and copies of an AvroSchema share the parsed result. Check hands the root to the
 * recursive check(), which switches on the schema type, goes down into items, map values, record
 * fields and the chosen union branch, and extends the path on the way. The first mismatch ends the
 * walk and comes back as a message that starts with that path.
 */
#include "devservers/avro_check.h"

#include <avro.h>

#include <limits>

namespace devservers {

// Owns the one reference the parser gives out. It sits behind a shared_ptr, so the reference is
// released when the last AvroSchema that uses it goes.
struct AvroSchema::Handle {
    avro_schema_t schema = nullptr;
    ~Handle() {
        if (schema) avro_schema_decref(schema);
    }
};

std::optional<AvroSchema> AvroSchema::Parse(const std::string& text, std::string* error) {
    avro_schema_t s = nullptr;
    if (avro_schema_from_json_length(text.data(), text.size(), &s) != 0 || !s) {
        // Avro C keeps the text of its last error in its own storage, so the text is copied into
        // the caller's string at once.
        if (error) *error = avro_strerror();
        return std::nullopt;
    }
    AvroSchema out;
    out.h_ = std::make_shared<Handle>();
    out.h_->schema = s;
    return out;
}

namespace {

// Only numbers show their value. Strings, arrays and objects are named by kind, so their content
// stays out of the message.
std::string kind(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::number_float: return "the number " + j.dump();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "the number " + j.dump();
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unreadable value";
    }
}

// Returns the message as a filled optional, so a case in check() can pass it straight on as its
// failure.
std::optional<std::string> expected(const std::string& path, const std::string& what, const Json& got) {
    return path + ": expected " + what + ", got " + kind(got);
}

// Namespace "org.x" and name "Key" give "org.x.Key"; without a namespace the bare name is
// returned.
std::string fullName(avro_schema_t s) {
    const char* ns = avro_schema_namespace(s);
    const std::string name = avro_schema_name(s) ? avro_schema_name(s) : "";
    return ns && *ns ? std::string(ns) + "." + name : name;
}

bool isNamed(avro_schema_t s) {
    return is_avro_record(s) || is_avro_enum(s) || is_avro_fixed(s);
}

// The name a union branch is written under in the JSON encoding.
std::string branchName(avro_schema_t s) {
    // A link is Avro C's reference to a named type defined elsewhere in the schema, and the branch
    // goes by the name of its target.
    if (is_avro_link(s)) s = avro_schema_link_target(s);
    return isNamed(s) ? fullName(s) : avro_schema_type_name(s);
}

// True for a JSON integer within the range; a number written as 3.0 is a float to the parser and
// is refused.
bool integerIn(const Json& j, long long min, long long max) {
    // Unsigned values come first because one above the signed maximum would turn negative if read
    // as long long. 2147483648 is refused for an int here. The lower bound needs no test, since
    // both callers pass a negative one.
    if (j.is_number_unsigned()) return j.get<unsigned long long>() <= static_cast<unsigned long long>(max);
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        return v >= min && v <= max;
    }
    return false;
}

// Counts code points, not UTF-8 bytes. The lead bytes C2 and C3 cover U+0080 to U+00FF, so 41 C3
// BF is three bytes but counts as 2. The count is written only on success.
bool latin1Bytes(const std::string& utf8, size_t* count) {
    // Avro's JSON encoding writes bytes as code points 0..255.
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++n) {
        const unsigned char c = utf8[i];
        if (c < 0x80) ++i;
        else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) i += 2;
        else return false;
    }
    *count = n;
    return true;
}

// Each recursive call gets a child of v, so a schema that refers to itself still ends when the
// value does.
std::optional<std::string> check(avro_schema_t s, const Json& v, const std::string& path) {
    if (is_avro_link(s)) s = avro_schema_link_target(s);
    switch (avro_typeof(s)) {
        case AVRO_NULL:
            if (!v.is_null()) return expected(path, "null", v);
            return std::nullopt;
        case AVRO_BOOLEAN:
            if (!v.is_boolean()) return expected(path, "a boolean", v);
            return std::nullopt;
        case AVRO_INT32:
            if (!integerIn(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
                return expected(path, "an int", v);
            return std::nullopt;
        case AVRO_INT64:
            if (!integerIn(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
                return expected(path, "a long", v);
            return std::nullopt;
        case AVRO_FLOAT:
        case AVRO_DOUBLE:
            // Whole numbers pass too, since JSON may write 2.0 as 2.
            if (!v.is_number()) return expected(path, is_avro_float(s) ? "a float" : "a double", v);
            return std::nullopt;
        case AVRO_STRING:
            if (!v.is_string()) return expected(path, "a string", v);
            return std::nullopt;
        case AVRO_BYTES: {
            size_t n = 0;
            if (!v.is_string() || !latin1Bytes(v.get_ref<const std::string&>(), &n)) return expected(path, "bytes", v);
            return std::nullopt;
        }
        case AVRO_FIXED: {
            size_t n = 0;
            // The size is compared with the number of code points: a fixed of size 2 takes two
            // characters, however many UTF-8 bytes they fill.
            const auto size = avro_schema_fixed_size(s);
            if (!v.is_string() || !latin1Bytes(v.get_ref<const std::string&>(), &n) || int64_t(n) != size)
                return expected(path, std::to_string(size) + " bytes of " + fullName(s), v);
            return std::nullopt;
        }
        case AVRO_ENUM: {
            std::string symbols;
            for (int i = 0; i < avro_schema_enum_number_of_symbols(s); ++i)
                symbols += (i ? ", " : "") + std::string(avro_schema_enum_get(s, i));
            // get_ref throws on another type, so is_string has to be tested first. The lookup
            // gives a negative number for an unknown symbol.
            if (!v.is_string() || avro_schema_enum_get_by_name(s, v.get_ref<const std::string&>().c_str()) < 0)
                return expected(path, "one of " + symbols, v);
            return std::nullopt;
        }
        case AVRO_ARRAY: {
            if (!v.is_array()) return expected(path, "an array", v);
            for (size_t i = 0; i < v.size(); ++i)
                if (auto e = check(avro_schema_array_items(s), v[i], path + "[" + std::to_string(i) + "]")) return e;
            return std::nullopt;
        }
        case AVRO_MAP: {
            if (!v.is_object()) return expected(path, "a map (an object)", v);
            for (auto it = v.begin(); it != v.end(); ++it)
                if (auto e = check(avro_schema_map_values(s), it.value(), path + "." + it.key())) return e;
            return std::nullopt;
        }
        case AVRO_RECORD: {
            if (!v.is_object()) return expected(path, "a " + fullName(s) + " record (an object)", v);
            const size_t n = avro_schema_record_size(s);
            // First pass: each schema field must be present and fit. The second pass below looks
            // for members the schema does not have.
            for (size_t i = 0; i < n; ++i) {
                const std::string name = avro_schema_record_field_name(s, int(i));
                const auto it = v.find(name);
                // A field has to be written out even when the schema gives it a default; nothing
                // is filled in here.
                if (it == v.end()) return path + ": the field \"" + name + "\" of " + fullName(s) + " is missing";
                if (auto e = check(avro_schema_record_field_get_by_index(s, int(i)), *it, path + "." + name)) return e;
            }
            // (avro_schema_record_field_get cannot be asked: it crashes on a name it does not know.)
            for (auto it = v.begin(); it != v.end(); ++it) {
                bool known = false;
                for (size_t i = 0; i < n && !known; ++i) known = it.key() == avro_schema_record_field_name(s, int(i));
                if (!known) return path + ": " + fullName(s) + " has no field \"" + it.key() + "\"";
            }
            return std::nullopt;
        }
        case AVRO_UNION: {
            const size_t n = avro_schema_union_size(s);
            std::string names;
            for (size_t i = 0; i < n; ++i) names += (i ? ", " : "") + branchName(avro_schema_union_branch(s, int(i)));
            // Null is written bare, while another branch is wrapped in an object with its name.
            // For a union of null and string, null and {"string": "x"} pass, but a plain "x" does
            // not.
            if (v.is_null()) {
                for (size_t i = 0; i < n; ++i)
                    if (is_avro_null(avro_schema_union_branch(s, int(i)))) return std::nullopt;
                return expected(path, "one of the union branches " + names, v);
            }
            if (!v.is_object() || v.size() != 1)
                return expected(path, "null or an object naming one branch of " + names, v);
            const std::string chosen = v.begin().key();
            for (size_t i = 0; i < n; ++i) {
                avro_schema_t b = avro_schema_union_branch(s, int(i));
                // Because the null branch is skipped, {"null": null} ends in the message that it
                // is not a branch.
                if (is_avro_null(b)) continue;
                const std::string bn = branchName(b);
                // "org.x.Key" may also be written as "Key". If two branches share a short name,
                // the earlier one in the schema is taken.
                const std::string shortName = bn.substr(bn.rfind('.') == std::string::npos ? 0 : bn.rfind('.') + 1);
                if (chosen == bn || chosen == shortName) return check(b, v.begin().value(), path + "." + chosen);
            }
            return path + ": \"" + chosen + "\" is not a branch of the union " + names;
        }
        default:
            return path + ": the schema type " + avro_schema_type_name(s) + " is not supported";
    }
}

}  // namespace

std::optional<std::string> AvroSchema::Check(const Json& value, const std::string& path) const {
    // A default-constructed AvroSchema has no handle, so this reports a problem instead of
    // following a null pointer.
    if (!h_ || !h_->schema) return path + ": no schema";
    return check(h_->schema, value, path);
}

}  // namespace devservers
