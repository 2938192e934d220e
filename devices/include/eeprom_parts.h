// The 24Cxx serial EEPROM parts: what a program needs to address, page and time each of them.
// Page sizes and write-cycle maxima are the datasheets'. The drivers, the command-line tool
// and the simulator's models all read this one table.
//
// Addressing. After the write address byte come the word-address bytes (one or two, high
// byte first). A part larger than its word-address bytes reach takes the missing high
// address bits from bits 3..1 of the bus address byte (24c04: A2 A1 P0, 24c08: A2 P1 P0,
// 24c16: P2 P1 P0, 24m01: A2 A1 a16, 24m02: A2 a17 a16): block_bits of them, so the part
// answers 2^block_bits bus addresses from a base aligned to that count.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct EepromPartData {
    const char* name;              // as written on the command line and in I2CSIM_DEVICES
    std::uint32_t size;            // bytes
    std::uint32_t page_size;       // bytes one write can fill before rolling over
    int address_bytes;             // word-address bytes after the write address: 1 or 2
    int block_bits;                // bus-address bits (from bit 1 up) that carry memory bits
    std::uint32_t write_cycle_us;  // longest write cycle, from the STOP that ends a write

    constexpr int bus_addresses() const { return 1 << block_bits; }
};

// The bases a part can be given: eeprom_base_allowed (device_families.h).

// clang-format off
inline constexpr std::array<EepromPartData, 12> EEPROM_PARTS = {{
    {"24c01",    128,   8, 1, 0,  5'000}, {"24c02",    256,   8, 1, 0,  5'000},
    {"24c04",    512,  16, 1, 1,  5'000}, {"24c08",   1024,  16, 1, 2,  5'000},
    {"24c16",   2048,  16, 1, 3,  5'000}, {"24c32",   4096,  32, 2, 0,  5'000},
    {"24c64",   8192,  32, 2, 0,  5'000}, {"24c128", 16384,  64, 2, 0,  5'000},
    {"24c256", 32768,  64, 2, 0,  5'000}, {"24c512", 65536, 128, 2, 0,  5'000},
    {"24m01", 131072, 256, 2, 1,  5'000}, {"24m02", 262144, 256, 2, 2, 10'000},
}};
// clang-format on

// The part of that name, or nullptr.
constexpr const EepromPartData* eeprom_find_part(std::string_view name) {
    for (const EepromPartData& part : EEPROM_PARTS) {
        if (name == part.name) return &part;
    }
    return nullptr;
}
