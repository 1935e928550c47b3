#include "json_fields.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "error.h"

namespace shufadd::sweep {

using nlohmann::json;

json parse_json_text(const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        throw failure(std::string("not JSON: ") + e.what());
    }
}

void check_format(const json& j, const char* name, int version, const char* kind) {
    if (!j.is_object() || j.value("format", "") != name) throw failure(std::string("not a ") + name);
    if (j.at("version") != version) {
        throw failure(std::string("a ") + kind + " of format version " + j.at("version").dump() +
                      "; this build reads version " + std::to_string(version));
    }
}

std::uint64_t count_field(const json& j, const char* name) {
    const json& value = j.at(name);
    if (!value.is_number_unsigned()) {
        throw failure(std::string("\"") + name + "\" is " + value.dump() + ", not a whole number from 0 to 2^64 - 1");
    }
    return value.get<std::uint64_t>();
}

std::int64_t seed_value(const json& value) {
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT32_MAX) ||
        (!value.is_number_unsigned() && value.get<std::int64_t>() < INT32_MIN)) {
        throw failure(value.dump() + " is not a seed (an integer of the signed 32-bit range)");
    }
    return value.get<std::int64_t>();
}

}  // namespace shufadd::sweep
