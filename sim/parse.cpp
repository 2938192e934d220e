#include "parse.h"

#include <cstdio>

namespace i2csim {

namespace {

constexpr std::size_t kQuotedMax = 80;  // longer values are cut, the message stays readable

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(trim(text.substr(0, at)));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    const bool cut = text.size() > kQuotedMax;
    if (cut) text = text.substr(0, kQuotedMax);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    out += '"';
    return out;
}

std::string bad_setting(std::string_view variable, std::string_view value, std::string_view why) {
    std::string line(variable);
    line += ": ";
    line += quoted(value);
    line += ": ";
    line += why;
    return line;
}

}  // namespace i2csim
