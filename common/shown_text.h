// How a message quotes text from outside (a path, a name, an argument, a field of a file, a
// program's output): on one line, every character visible, nothing a terminal would act on.
// Every message passes outside text through shown_text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace shufadd {

// No limit on the characters shown: for a path, which a message names whole.
inline constexpr std::size_t whole_text = std::numeric_limits<std::size_t>::max();

namespace shown_detail {

// Returns the length of the well-formed UTF-8 sequence at the start of text and its code
// point, or length 0 for a byte that starts none (overlong, surrogate, cut short, stray).
inline std::size_t utf8_sequence(std::string_view text, std::uint32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code_point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return code_point < min || code_point > 0x10FFFF || surrogate ? 0 : length;
}

// Returns whether a code point changes how a terminal shows the text around it: C1 controls,
// and the marks, embeddings, overrides and isolates of bidirectional text.
inline bool acts_on_display(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Appends "\xNN" for each byte of bytes.
inline void append_escaped_bytes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
        out += escaped;
    }
}

// Appends "\u{XXXX}" for a code point that acts on the display.
inline void append_escaped_code_point(std::string& out, std::uint32_t c) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u{%04x}", static_cast<unsigned>(c));
    out += escaped;
}

}  // namespace shown_detail

// Returns text with what a terminal would act on escaped: \n, \r and \t as such; other control
// bytes, DEL and bytes that are not well-formed UTF-8 as \xNN; C1 controls and bidirectional
// marks and overrides as \u{XXXX}; with quotes, a backslash and a double quote escaped too
// (\\, \"); any other UTF-8 character as it is. Cut with "…" once limit characters are shown.
inline std::string escaped_text(std::string_view text, std::size_t limit, bool quotes) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++shown) {
        if (shown >= limit) {
            out += "…";
            break;
        }
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            std::uint32_t code_point = 0;
            const std::size_t length = shown_detail::utf8_sequence(text.substr(i), code_point);
            if (length == 0) {
                shown_detail::append_escaped_bytes(out, text.substr(i, 1));
                i += 1;
            } else {
                if (shown_detail::acts_on_display(code_point)) {
                    shown_detail::append_escaped_code_point(out, code_point);
                } else {
                    out.append(text.substr(i, length));
                }
                i += length;
            }
            continue;
        }
        ++i;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (quotes && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            shown_detail::append_escaped_bytes(out, std::string_view(&c, 1));
        } else {
            out += c;
        }
    }
    return out;
}

// Returns text as a message shows it between quotes: escaped_text with the quotes escaped.
inline std::string shown_text(std::string_view text, std::size_t limit) { return escaped_text(text, limit, true); }

// Returns a whole message made safe for a terminal, its quoted parts already shown: whatever
// still holds a control character or a bidirectional override is escaped, quotes left alone.
inline std::string terminal_safe(std::string_view message) { return escaped_text(message, whole_text, false); }

// Returns a path (or another name given by the user) as a message shows it: whole, escaped
// as shown_text escapes.
inline std::string shown_path(std::string_view path) { return shown_text(path, whole_text); }

}  // namespace shufadd
