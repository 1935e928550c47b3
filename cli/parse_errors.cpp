#include "cli/parse_errors.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/arguments.h"
#include "common/shown_text.h"

namespace shufadd::cli {

namespace {

// Characters of a value quoted in a message at most.
constexpr std::size_t value_chars = 40;
// How the parser starts the message of a value it could not convert: "Could not convert: NAME
// = VALUES".
constexpr std::string_view unconverted = "Could not convert: ";
// How the parser ends the message of an option without its value: "NAME: N required TYPE
// missing".
constexpr std::string_view missing_value = " missing";
// How the parser says an option was given too many values: "NAME: At Most N required but
// received M".
constexpr std::string_view too_many_values = ": At Most ";
// How the parser says a required argument is missing: "NAME is required".
constexpr std::string_view required = " is required";

// Returns text with its first letter in lower case, for a message of the parser kept as it is.
std::string lower_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Returns what the parser said of e, split at " WORD " ("A excludes B" into A and B), or
// nothing if it said something else.
std::optional<std::pair<std::string, std::string>> split_at(const std::string& said, const std::string& word) {
    const auto at = said.find(" " + word + " ");
    if (at == std::string::npos) return std::nullopt;
    return std::pair{said.substr(0, at), said.substr(at + word.size() + 2)};
}

// Returns the option named name among app's and its parsed verbs', or nullptr.
const CLI::Option* option_named(const CLI::App& app, const std::string& name) {
    if (const CLI::Option* option = app.get_option_no_throw(name)) return option;
    for (const CLI::App* verb : app.get_subcommands()) {
        if (const CLI::Option* option = verb->get_option_no_throw(name)) return option;
    }
    return nullptr;
}

// Returns the error of an argument left over: an unknown option, or an unexpected argument.
input_error left_over(const std::string& argument) {
    if (argument.size() > 1 && argument[0] == '-') {
        return {"", "unknown option " + shown_text(argument.substr(0, argument.find('=')), value_chars)};
    }
    return {"", "unexpected argument \"" + shown_text(argument, value_chars) + "\""};
}

// Returns the error of a value the parser could not convert ("Could not convert: NAME = V").
input_error unconvertible(const std::string& said, const CLI::App& app) {
    const std::string rest = said.substr(unconverted.size());
    const auto equals = rest.find(" = ");
    if (equals == std::string::npos) return {"", lower_first(said)};
    const std::string name = rest.substr(0, equals), value = shown_text(rest.substr(equals + 3), value_chars);
    const CLI::Option* option = option_named(app, name);
    if (option != nullptr && option->get_expected_max() == 0) {
        return {name, "\"" + value + "\" is not true, false or a number"};
    }
    return {name, "\"" + value + "\" is not a value it takes"};
}

// Returns the error of an option given without its value, or given too many.
input_error value_count(const std::string& said) {
    const auto colon = said.find(": ");
    if (colon == std::string::npos) return {"", lower_first(said)};
    const std::string name = said.substr(0, colon);
    if (said.size() > missing_value.size() && said.ends_with(missing_value)) return {"", name + " needs a value"};
    if (said.find(too_many_values) == colon) return {"", name + " takes one value"};
    return {"", lower_first(said)};
}

}  // namespace

CLI::Validator number_of(const std::string& noun, unsigned min, unsigned max) {
    return CLI::Validator(
        [noun, min, max](std::string& text) {
            const auto value = count_of(text, max);
            if (value && *value >= min) return std::string();
            return shown_text(text, value_chars) + " is not a number of " + noun + " from " + std::to_string(min) +
                   " to " + std::to_string(max);
        },
        "UINT in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

CLI::Validator one_of(const std::vector<std::string>& choices) {
    std::string listed, described;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
        described += (i == 0 ? "" : ",") + choices[i];
    }
    return CLI::Validator(
        [choices, listed](std::string& text) {
            for (const auto& choice : choices) {
                if (text == choice) return std::string();
            }
            return "\"" + shown_text(text, value_chars) + "\" is not one of " + listed;
        },
        "{" + described + "}");
}

CLI::Validator a_number_of(const std::string& noun) {
    return CLI::Validator(
        [noun](std::string& text) {
            if (!std::isnan(seconds_of(text))) return std::string();
            return shown_text(text, value_chars) + " is not a number of " + noun;
        },
        "");
}

input_error in_words(const CLI::ParseError& e, const CLI::App& app) {
    const std::string said = e.what();
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
        const auto colon = said.find(": ");
        if (colon != std::string::npos) return {said.substr(0, colon), said.substr(colon + 2)};
    } else if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr && said.starts_with(unconverted)) {
        return unconvertible(said, app);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        return value_count(said);
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && said.ends_with(required)) {
        return {"", "no " + said.substr(0, said.size() - required.size()) + " given"};
    } else if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        if (const auto both = split_at(said, "excludes"))
            return {"", both->first + " cannot be given with " + both->second};
    } else if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
        if (const auto both = split_at(said, "requires")) return {"", both->first + " needs " + both->second};
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        const std::vector<std::string> left = app.remaining(true);
        if (!left.empty()) return left_over(left.front());
    }
    return {"", lower_first(said)};
}

}  // namespace shufadd::cli
