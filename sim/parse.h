// Small text helpers shared by the setting parsers. Every function takes any input, however
// long or strange, and never throws or reads out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "number.h"

namespace i2csim {

// The text without leading and trailing blanks and tabs.
std::string_view trim(std::string_view text);

// The pieces between separators, blanks around each piece removed; "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// Whole numbers: the parser the command-line tool uses too (util/number.h).
using i2cutil::parse_number;

// A number with decimals: an optional sign, digits, and optionally a point and more digits
// ("-10.5", "+3", "0.25"). Nothing else; empty when malformed.
std::optional<double> parse_decimal(std::string_view text);

// The text in double quotes, safe to print on one line: quotes, backslashes, control and
// non-ASCII bytes escaped, long values cut short with "...".
std::string quoted(std::string_view text);

// The one-line message for a bad setting: VARIABLE: "value": what is accepted.
std::string bad_setting(std::string_view variable, std::string_view value, std::string_view why);

}  // namespace i2csim
