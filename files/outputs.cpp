#include "files/outputs.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string_view>

#include "common/shown_text.h"

namespace shufadd::files {

namespace {

// Characters a POSIX shell takes literally in a word.
constexpr char shell_safe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@";
// The first byte that is not ASCII, and DEL: each starts or is a byte that may need escaping.
constexpr unsigned char first_non_ascii = 0x80, delete_byte = 0x7f;
// Bytes below this are control characters.
constexpr unsigned char first_printable = 0x20;
// ESC, which starts a terminal's escape sequences; bash writes it \e.
constexpr unsigned char escape_byte = 0x1b;

// Returns the length of the character at the start of text and whether a terminal would act on
// it (a control character, a C1 control, a bidirectional mark or override) or it is not UTF-8.
std::size_t next_character(std::string_view text, bool& needs_escape) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < first_non_ascii) {
        needs_escape = byte < first_printable || byte == delete_byte;
        return 1;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = shown_detail::utf8_sequence(text, code_point);
    needs_escape = length == 0 || shown_detail::acts_on_display(code_point);
    return length == 0 ? 1 : length;
}

// Returns whether text holds a character a terminal would act on, or bytes that are not UTF-8.
bool needs_ansi_c_quotes(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        bool needs_escape = false;
        i += next_character(text.substr(i), needs_escape);
        if (needs_escape) return true;
    }
    return false;
}

// Returns the escape of one byte inside bash's $'…': \t, \n, \r, \e by name, any other as \xNN.
std::string escaped_byte(unsigned char byte) {
    switch (byte) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case escape_byte:
            return "\\e";
        default: {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02x", byte);
            return text;
        }
    }
}

// Returns text in bash's $'…' quotes, every character a terminal would act on and every byte
// that is not UTF-8 escaped, so that the text shows on one line and pastes back whole.
std::string ansi_c_quoted(std::string_view text) {
    std::string quoted = "$'";
    for (std::size_t i = 0; i < text.size();) {
        bool needs_escape = false;
        const std::size_t length = next_character(text.substr(i), needs_escape);
        for (std::size_t k = i; k < i + length; ++k) {
            const char c = text[k];
            if (needs_escape) {
                quoted += escaped_byte(static_cast<unsigned char>(c));
            } else {
                quoted += c == '\\' || c == '\'' ? std::string{'\\', c} : std::string(1, c);
            }
        }
        i += length;
    }
    return quoted + "'";
}

// Writes text to output and writes it out; throws its error, option named.
void write_text(const output_text& out) {
    try {
        std::fputs(out.text.c_str(), out.output->stream());
        out.output->write_out();
    } catch (shufadd::error& e) {
        e.named_by(out.option);
        throw;
    }
}

// Renames each regular file of outputs into place, in order; throws the error of the first that
// fails, its option named, with the outputs replaced before it.
void commit_in_order(const std::vector<const output_text*>& outputs) {
    std::string replaced;  // the outputs already renamed into place, for a later failure
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const output_text& out = *outputs[i];
        try {
            out.output->commit();
        } catch (shufadd::error& e) {
            e.named_by(out.option);
            if (i > 0) e.add_note(replaced + (i == 1 ? " was" : " were") + " already replaced by this run");
            throw;
        }
        replaced += (i == 0 ? "" : " and ") + out.option + " " + shown_path(out.output->path());
    }
}

}  // namespace

void write_all_or_none(const std::vector<output_text>& outputs) {
    std::vector<const output_text*> replaced, direct;
    for (const output_text& out : outputs) {
        if (out.output != nullptr) (out.output->direct() ? direct : replaced).push_back(&out);
    }
    for (const output_text* out : replaced) write_text(*out);
    for (const output_text* out : direct) write_text(*out);
    commit_in_order(replaced);
}

std::string shell_quoted(const std::string& path) {
    if (path.find_first_not_of(shell_safe) == std::string::npos) return path;
    if (needs_ansi_c_quotes(path)) return ansi_c_quoted(path);
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void check_distinct(const std::vector<named_path>& named) {
    std::map<std::string, std::string> seen;  // identity -> what named it first
    for (const auto& [what, path] : named) {
        if (path.empty()) continue;
        const auto [it, fresh] = seen.try_emplace(file_identity(path), what);
        if (!fresh) throw input_error("", it->second + " and " + what + " name the same file: " + shown_path(path));
    }
}

std::unique_ptr<output_file> open_output(const std::string& option, const std::string& path, output_mode mode,
                                         std::optional<std::uint64_t> resume_bytes) {
    if (path.empty()) return nullptr;
    try {
        return std::make_unique<output_file>(path, mode, resume_bytes);
    } catch (shufadd::error& e) {
        e.named_by(option);
        throw;
    }
}

}  // namespace shufadd::files
