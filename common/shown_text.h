// How a message quotes text from outside (a program's output, a row of a file): on one line,
// every byte visible, and short.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace shufadd {

// Returns text with control bytes, non-ASCII bytes, quotes and backslashes escaped (\n, \r,
// \t, \xNN), cut with "…" once it has reached limit characters.
inline std::string shown_text(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text) {
        if (out.size() >= limit) {
            out += "…";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace shufadd
