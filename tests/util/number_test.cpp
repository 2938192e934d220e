// Number and address parsing as the command-line tool and the simulator's settings use it.
#include "number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "address.h"

namespace {

using i2cutil::parse_address;
using i2cutil::parse_number;
using i2cutil::parse_value;

constexpr std::uint64_t kMax64 = UINT64_MAX;

struct NumberCase {
    const char* text;
    std::uint64_t max;
    bool allow_hex;
    std::optional<std::uint64_t> expected;
};

const NumberCase kNumberCases[] = {
    {"0", 10, false, 0},
    {"255", 255, false, 255},
    {"256", 255, false, std::nullopt},  // above max
    {"0xff", 255, true, 255},
    {"0XFF", 255, true, 255},
    {"0xff", 255, false, std::nullopt},  // hex not allowed
    {"0x100", 255, true, std::nullopt},
    {"0x", 255, true, std::nullopt},
    {"", 255, true, std::nullopt},
    {"12a", 255, true, std::nullopt},
    {"-1", 255, true, std::nullopt},
    {" 1", 255, true, std::nullopt},
    {"0b101", 255, true, std::nullopt},  // binary is for values only
    {"007", 255, true, 7},
    {"18446744073709551615", kMax64, false, kMax64},
    {"18446744073709551616", kMax64, false, std::nullopt},  // one past 2^64 - 1
    {"0xffffffffffffffff", kMax64, true, kMax64},
    {"0x1ffffffffffffffff", kMax64, true, std::nullopt},
    {"000000000000000000000000000000000000000001", 1, false, 1},
};

TEST(ParseNumber, AcceptsDecimalAndHexUpToMax) {
    for (const NumberCase& c : kNumberCases) {
        EXPECT_EQ(parse_number(c.text, c.max, c.allow_hex), c.expected)
            << '"' << c.text << "\" max " << c.max << (c.allow_hex ? " hex" : "");
    }
}

struct ValueCase {
    const char* text;
    std::optional<std::uint64_t> expected;
};

const ValueCase kValueCases[] = {
    {"0b00001111", 15},    {"0B1", 1},
    {"0b11111111", 255},   {"0b100000000", std::nullopt},
    {"0b", std::nullopt},  {"0b102", std::nullopt},
    {"0x0f", 15},          {"15", 15},
    {"256", std::nullopt}, {"0b1 ", std::nullopt},
    {"b1", std::nullopt},
};

TEST(ParseValue, AcceptsBinaryBesideDecimalAndHex) {
    for (const ValueCase& c : kValueCases) {
        EXPECT_EQ(parse_value(c.text, 255), c.expected) << '"' << c.text << '"';
    }
}

struct AddressCase {
    const char* text;
    std::optional<int> expected;
    const char* why;  // when refused
};

const AddressCase kAddressCases[] = {
    {"0x50", 0x50, ""},
    {"80", 0x50, ""},
    {"0x08", 0x08, ""},
    {"0x77", 0x77, ""},
    {"0xa0", std::nullopt, "0xa0 is an 8-bit bus address; its 7-bit address is 0x50"},
    {"0xA1", std::nullopt, "0xa1 is an 8-bit bus read address; its 7-bit address is 0x50"},
    {"0x80", std::nullopt, "0x80 is an 8-bit bus address; its 7-bit address is 0x40"},
    {"0x07", std::nullopt, "0x07 is reserved: 7-bit addresses run from 0x08 to 0x77"},
    {"0", std::nullopt, "0x00 is reserved: 7-bit addresses run from 0x08 to 0x77"},
    {"0x78", std::nullopt, "0x78 is reserved: 7-bit addresses run from 0x08 to 0x77"},
    {"0x7f", std::nullopt, "0x7f is reserved: 7-bit addresses run from 0x08 to 0x77"},
    {"0x100", std::nullopt, "0x100 is out of range: 7-bit addresses run from 0x08 to 0x77"},
    {"eeprom", std::nullopt,
     "\"eeprom\" is not an address: 7-bit addresses run from 0x08 to 0x77 (hex with 0x, or "
     "decimal)"},
    {"0b1010000", std::nullopt,
     "\"0b1010000\" is not an address: 7-bit addresses run from 0x08 to 0x77 (hex with 0x, or "
     "decimal)"},
};

TEST(ParseAddress, TakesSevenBitAddressesAndExplainsTheRest) {
    for (const AddressCase& c : kAddressCases) {
        std::string why;
        EXPECT_EQ(parse_address(c.text, why), c.expected) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

}  // namespace
