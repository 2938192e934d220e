#include "number.h"

namespace i2cutil {

namespace {

int digit_value(char c, unsigned base) {
    int value = 16;  // above every base
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < static_cast<int>(base) ? value : -1;
}

// The digits of text in base, at least one; empty when malformed or above max.
std::optional<std::uint64_t> parse_digits(std::string_view text, unsigned base, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int d = digit_value(c, base);
        if (d < 0) return std::nullopt;
        // Checked before multiplying, so no digit count can overflow.
        const auto digit = static_cast<std::uint64_t>(d);
        if (digit > max || value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// True when text starts with '0' and the letter, in either case, and has more after them.
bool has_prefix(std::string_view text, char lower_letter) {
    return text.size() > 2 && text[0] == '0' && (text[1] | 0x20) == lower_letter;
}

}  // namespace

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max,
                                          bool allow_hex) {
    if (allow_hex && has_prefix(text, 'x')) return parse_digits(text.substr(2), 16, max);
    return parse_digits(text, 10, max);
}

std::optional<std::uint64_t> parse_value(std::string_view text, std::uint64_t max) {
    if (has_prefix(text, 'b')) return parse_digits(text.substr(2), 2, max);
    return parse_number(text, max, true);
}

}  // namespace i2cutil
