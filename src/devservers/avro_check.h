#pragma once
// Avro schemas parsed by Avro C and the check of a record in Avro's JSON encoding against one,
// as a Kafka REST proxy does before it accepts a produce request.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devservers {

using Json = nlohmann::ordered_json;

class AvroSchema {
public:
    // Parses a schema text; empty with `error` set when Avro refuses it.
    static std::optional<AvroSchema> Parse(const std::string& text, std::string* error);

    // Why `value` is not a datum of this schema in Avro's JSON encoding (`path` names the value in
    // the message), or nothing when it is one.
    std::optional<std::string> Check(const Json& value, const std::string& path) const;

private:
    struct Handle;
    std::shared_ptr<Handle> h_;
};

}  // namespace devservers
