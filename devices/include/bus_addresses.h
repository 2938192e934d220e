// The bus addresses each device family can be given, as 8-bit write addresses (the 7-bit
// address shifted left, read/write bit 0), derived from the family table (device_families.h):
// the simulator's models answer them.
#pragma once

#include <array>
#include <cstdint>

#include "device_families.h"

// Every write address of a family in order, for tables: family_bus_addresses<CLOCK_FAMILY>
// is {0xA0, 0xA2}.
template <const DeviceFamily& Family>
inline constexpr std::array<std::uint8_t, Family.count> family_bus_addresses = [] {
    std::array<std::uint8_t, Family.count> addresses{};
    for (int i = 0; i < Family.count; ++i) {
        addresses[i] = static_cast<std::uint8_t>((Family.first + i) << 1);
    }
    return addresses;
}();
