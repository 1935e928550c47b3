/*
 * Parses JSON text and hands out its values only after checking their kind, with each mismatch
 * reported as a work_error. parse_json_text gives the document, check_format confirms what it is,
 * and the accessors that take a name then look it up through field and report a wrong kind through
 * wrong_kind and excerpt. References returned by field and array_field point into the caller's
 * document, which must outlive them.
 */
#include "sweep/json_fields.h"

#include <cstdint>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/shown_text.h"

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Deepest nesting accepted: a checkpoint nests five levels (its summary's fingerprint's seeds);
// the margin keeps a reformatted file readable, and stops a crafted one early.
constexpr int max_depth = 16;
// Characters of a value quoted in a message at most.
constexpr std::size_t excerpt_chars = 40;

// Returns the kind of value j holds, as a message says it.
std::string kind_of(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        // The library keeps signed, unsigned and floating-point numbers as separate types; a
        // message needs no such distinction.
        default:
            return "a number";
    }
}

// Throws the refusal of j[name] for holding excerpt(value) instead of wanted.
[[noreturn]] void wrong_kind(const char* name, const json& value, const char* wanted) {
    throw work_error("", std::string("\"") + name + "\" is " + excerpt(value) + ", not " + wanted);
}

}  // namespace

json parse_json_text(const std::string& text) {
    std::vector<std::set<std::string>> keys;  // the keys seen in each object being read
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        // Throwing inside the callback ends the parse at this point, before the rest of the text
        // is read.
        if (depth > max_depth)
            throw work_error("", "not JSON of the sweep: nested deeper than " + std::to_string(max_depth));
        // The innermost open object is at the back. In {"a": {"a": 1}} the inner key goes into a
        // second set and is no repeat, while in {"a": 1, "a": 2} the second insert fails.
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end) keys.pop_back();
        if (event == json::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second) {
            throw work_error("", "not JSON of the sweep: the key " + excerpt(parsed) + " appears twice in one object");
        }
        // False would make the parser discard the value.
        return true;
    };
    try {
        return json::parse(text, check);
    } catch (const json::exception& e) {
        throw work_error("", std::string("not JSON: ") + e.what());
    }
}

std::string excerpt(const json& value) {
    // Gives "an array of 3", so the message stays short however large the container is.
    if (value.is_array() || value.is_object()) return kind_of(value) + " of " + std::to_string(value.size());
    if (value.is_string()) {
        std::string quoted = "\"";
        quoted += shown_text(value.get_ref<const std::string&>(), excerpt_chars);
        return quoted + "\"";
    }
    return value.dump();
}

void check_format(const json& j, const char* name, int version, const char* kind) {
    const auto format = j.is_object() ? j.find("format") : j.end();
    if (!j.is_object() || format == j.end() || *format != name) throw work_error("", std::string("not a ") + name);
    // Compared only once the name matches, so another sort of file is not refused over its
    // version. The string "1" differs from the number 1 too, and excerpt shows it in quotes.
    if (field(j, "version") != version) {
        throw work_error("", std::string("a ") + kind + " of format version " + excerpt(j.at("version")) +
                                 "; this build reads version " + std::to_string(version));
    }
}

const json& field(const json& j, const char* name) {
    if (!j.is_object()) throw work_error("", std::string("the object that holds \"") + name + "\" is " + excerpt(j));
    const auto it = j.find(name);
    if (it == j.end()) throw work_error("", std::string("no \"") + name + "\" field");
    return *it;
}

std::string string_field(const json& j, const char* name) {
    const json& value = field(j, name);
    if (!value.is_string()) wrong_kind(name, value, "a string");
    return value.get<std::string>();
}

double number_field(const json& j, const char* name) {
    const json& value = field(j, name);
    if (!value.is_number()) wrong_kind(name, value, "a number");
    return value.get<double>();
}

const json& array_field(const json& j, const char* name) {
    const json& value = field(j, name);
    if (!value.is_array()) wrong_kind(name, value, "an array");
    return value;
}

std::uint64_t count_field(const json& j, const char* name) {
    const json& value = field(j, name);
    // The parser stores a whole number as unsigned only if it has no minus sign and fits 64 bits;
    // -1 is stored as signed, and 1.0 or 2^64 as floating-point, so all three are refused.
    if (!value.is_number_unsigned()) wrong_kind(name, value, "a whole number from 0 to 2^64 - 1");
    return value.get<std::uint64_t>();
}

std::int64_t seed_value(const json& value) {
    // Each bound is tested in the type that holds the number, before any conversion could wrap it:
    // 4294967295 is refused rather than turning into -1 later, and -2147483648 is the lowest seed
    // accepted.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT32_MAX) ||
        (!value.is_number_unsigned() && value.get<std::int64_t>() < INT32_MIN)) {
        throw work_error("", excerpt(value) + " is not a seed (an integer of the signed 32-bit range)");
    }
    return value.get<std::int64_t>();
}

}  // namespace shufadd::sweep
