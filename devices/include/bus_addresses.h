// The bus addresses each device family can be given, as 8-bit write addresses (the 7-bit
// address shifted left, read/write bit 0). The drivers address the chips by them, and the
// simulator's models answer them.
#pragma once

#include <array>
#include <cstdint>

// `count` addresses, every second byte from `first`: the chip's address pins (or, for a large
// EEPROM, its block bits) take bits 3..1.
struct BusAddressRange {
    int first;
    int count;

    constexpr int last() const { return first + 2 * (count - 1); }
};

inline constexpr BusAddressRange CLOCK_ADDRESSES = {0xA0, 2};       // PCF8583: A0
inline constexpr BusAddressRange EEPROM_ADDRESSES = {0xA0, 8};      // 24Cxx: A2 A1 A0 or blocks
inline constexpr BusAddressRange THERMO_ADDRESSES = {0x90, 8};      // DS1621: A2 A1 A0
inline constexpr BusAddressRange EXPANDER_ADDRESSES = {0x40, 8};    // PCF8574: A2 A1 A0
inline constexpr BusAddressRange EXPANDER_A_ADDRESSES = {0x70, 8};  // PCF8574A: A2 A1 A0
// Any chip with a register file (registers.h): every address but the reserved ones, 0x08 to
// 0x77 as 7-bit addresses.
inline constexpr BusAddressRange REGISTER_CHIP_ADDRESSES = {0x10, 112};

// Every address of a range in order, for tables: bus_address_list<CLOCK_ADDRESSES> is
// {0xA0, 0xA2}.
template <BusAddressRange Range>
inline constexpr std::array<std::uint8_t, Range.count> bus_address_list = [] {
    std::array<std::uint8_t, Range.count> addresses{};
    for (int i = 0; i < Range.count; ++i) {
        addresses[i] = static_cast<std::uint8_t>(Range.first + 2 * i);
    }
    return addresses;
}();
