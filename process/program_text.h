// How a message quotes what a program wrote: its output lines, and the end of its standard error,
// where its reason for failing usually is. Used by the conversation and by explain (its runs,
// its lines files).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/shown_text.h"

namespace shufadd::process {

// Lines at the end of a program's standard error quoted in a message: its last message, with the
// lines that lead to it.
inline constexpr std::size_t err_lines_shown = 3;
// Characters of those lines quoted at most: a long last line is shown by its end.
inline constexpr std::size_t err_chars_shown = 400;
// The byte-order mark in UTF-8: invisible on a terminal, so a message escapes it.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// How a message shows a byte-order mark, as shown_text shows other invisible characters.
inline constexpr std::string_view shown_byte_order_mark = "\\u{feff}";

// Returns whether a byte continues a UTF-8 sequence.
inline bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Returns the number of characters (UTF-8 sequences, or stray bytes) in text.
inline std::size_t characters_in(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += !continues_character(c);
    return count;
}

// Returns text in double quotes, as shown_text shows it cut at limit characters, with every
// byte-order mark escaped too.
inline std::string quoted_output(std::string_view text, std::size_t limit) {
    std::string out(1, '"');
    std::size_t left = limit;
    while (true) {
        const std::size_t mark = text.find(byte_order_mark);
        const std::string_view piece = text.substr(0, mark);
        out += shown_text(piece, left);  // cut with "…" past left
        if (characters_in(piece) > left) break;
        left -= characters_in(piece);
        if (mark == std::string_view::npos) break;
        if (left == 0) {
            out += "…";
            break;
        }
        out += shown_byte_order_mark;
        --left;
        text.remove_prefix(mark + byte_order_mark.size());
    }
    out += '"';
    return out;
}

// Returns the last err_lines_shown lines of a program's standard error (its final newlines left
// out), in double quotes as quoted_output shows them; cut at the front, after "…", to its last
// err_chars_shown characters.
inline std::string quoted_error_tail(std::string_view err) {
    while (!err.empty() && err.back() == '\n') err.remove_suffix(1);
    std::size_t begin = err.size();
    for (std::size_t newlines = 0; begin > 0 && !(err[begin - 1] == '\n' && ++newlines == err_lines_shown);) --begin;
    std::string_view tail = err.substr(begin);
    const bool cut = characters_in(tail) > err_chars_shown;
    if (cut) {
        std::size_t start = tail.size();
        for (std::size_t kept = 0; kept < err_chars_shown; ++kept) {
            do --start;
            while (start > 0 && continues_character(tail[start]));
        }
        tail.remove_prefix(start);
    }
    std::string shown = quoted_output(tail, whole_text);
    if (cut) shown.insert(1, "…");
    return shown;
}

}  // namespace shufadd::process
