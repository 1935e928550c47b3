// libFuzzer target: the programs' reading of the seed text against an independent model of
// its rules, and against the C library's atoi wherever atoi's result is defined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "programs/report.h"

namespace {

// The rules written out on their own: C-locale white space, an optional sign, decimal digits
// up to the first other character, the value taken modulo 2^32 as a two's complement number.
std::int32_t model_seed(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] != '\0' && std::strchr(" \t\n\v\f\r", text[at]) != nullptr) ++at;
    int sign = 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        value = (value * 10 + static_cast<std::uint64_t>(text[at] - '0')) % 4294967296u;
    }
    const std::uint64_t wrapped = sign < 0 ? (4294967296u - value) % 4294967296u : value;
    return wrapped >= 2147483648u ? static_cast<std::int32_t>(static_cast<std::int64_t>(wrapped) - 4294967296)
                                  : static_cast<std::int32_t>(wrapped);
}

// Returns whether text (up to its first NUL) holds at most nine digits after its sign, so that
// its value fits in an int and atoi's result is defined.
bool atoi_defined(const char* text) {
    const char* p = text;
    while (*p != '\0' && std::strchr(" \t\n\v\f\r", *p) != nullptr) ++p;
    if (*p == '+' || *p == '-') ++p;
    std::size_t digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    return digits <= 9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
    const std::int32_t read = shufadd::read_seed(text.c_str());
    if (read != model_seed(text.substr(0, std::strlen(text.c_str())))) std::abort();
    if (atoi_defined(text.c_str()) && read != std::atoi(text.c_str())) std::abort();
    return 0;
}
