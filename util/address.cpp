#include "address.h"

#include <cstdint>
#include <cstdio>

#include "number.h"

namespace i2cutil {

namespace {

constexpr std::uint64_t kLastEightBit = 0xFF;

std::string accepted() {
    return "7-bit addresses run from " + address_text(kFirstDeviceAddress) + " to " +
           address_text(kLastDeviceAddress);
}

}  // namespace

std::string address_text(int address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", address);
    return text;
}

std::optional<int> parse_address(std::string_view text, std::string& why) {
    // Passing UINT64_MAX means a large number is reported as out of range rather than as not an
    // address.
    const std::optional<std::uint64_t> number = parse_number(text, UINT64_MAX, true);
    if (!number) {
        why = "\"" + std::string(text) + "\" is not an address: " + accepted() +
              " (hex with 0x, or decimal)";
        return std::nullopt;
    }
    if (*number > kLastEightBit) {
        why = std::string(text) + " is out of range: " + accepted();
        return std::nullopt;
    }
    const int value = static_cast<int>(*number);
    // For example, 0xA1 is odd, so it is a read byte whose 7-bit address is 0xA1 >> 1 = 0x50.
    if (value > 0x7F) {
        why = address_text(value) + " is an 8-bit bus " + ((value & 1) != 0 ? "read " : "") +
              "address; its 7-bit address is " + address_text(value >> 1);
        return std::nullopt;
    }
    if (value < kFirstDeviceAddress || value > kLastDeviceAddress) {
        why = address_text(value) + " is reserved: " + accepted();
        return std::nullopt;
    }
    return value;
}

}  // namespace i2cutil
