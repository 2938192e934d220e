// Whole numbers as written on command lines and in settings. Every function takes any input,
// however long or strange, and never throws or reads out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace i2cutil {

// A whole number: decimal digits, or "0x"/"0X" and hex digits when hex is allowed. Nothing
// else (no sign, no blanks); empty when malformed or above max.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max, bool allow_hex);

// A value such as a byte to write: decimal, "0x"/"0X" and hex digits, or "0b"/"0B" and binary
// digits. Nothing else; empty when malformed or above max.
std::optional<std::uint64_t> parse_value(std::string_view text, std::uint64_t max);

}  // namespace i2cutil
