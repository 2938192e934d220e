// 7-bit I2C device addresses as written on a command line. The bus carries an address
// shifted left by one with the read/write bit below it; people who read datasheets often
// write that 8-bit byte instead, so values that can only be one get a hint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace i2cutil {

// 0x00 to 0x07 and 0x78 to 0x7F are reserved by the bus (general call, START byte, other
// bus formats, 10-bit addressing): no device of this project answers there.
constexpr int kFirstDeviceAddress = 0x08;
constexpr int kLastDeviceAddress = 0x77;

// The address as "0x%02x".
std::string address_text(int address);

// A 7-bit device address: hex with "0x" or decimal, 0x08 to 0x77. Empty when it is not one,
// with `why` set to one line saying what is wrong and what is accepted (the 7-bit address
// of an 8-bit bus address, for 0x80 to 0xFF).
std::optional<int> parse_address(std::string_view text, std::string& why);

}  // namespace i2cutil
