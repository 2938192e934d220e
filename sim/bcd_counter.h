// Counting in BCD registers, shared by the clock models: a counter field steps by n and
// reports how many times it carried out of its range.
#pragma once

#include <cstdint>

namespace i2csim {

// The value of a BCD byte, or -1 when a nibble is not a decimal digit.
inline int from_bcd(std::uint8_t b) {
    const int tens = b >> 4;
    const int units = b & 0x0F;
    return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

inline std::uint8_t to_bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | v % 10);
}

// Steps a counter that runs from first to top - 1 by n and returns the carries out. A value
// below first steps to first with no carry; a value that is invalid (-1) or at or past top
// wraps to first with a carry.
inline std::uint64_t step(int& value, std::uint64_t n, int first, int top) {
    if (n == 0) return 0;
    std::uint64_t carries = 0;
    if (value >= 0 && value < first) {
        value = first;
        --n;
    } else if (value < 0 || value >= top) {
        value = first;
        --n;
        carries = 1;
    }
    const auto span = static_cast<std::uint64_t>(top - first);
    const std::uint64_t total = static_cast<std::uint64_t>(value - first) + n;
    value = first + static_cast<int>(total % span);
    return carries + total / span;
}

// Steps the BCD field `mask` of a register, keeping its other bits.
inline std::uint64_t step_bcd(std::uint8_t& reg, std::uint8_t mask, std::uint64_t n, int first,
                              int top) {
    if (n == 0) return 0;
    int value = from_bcd(reg & mask);
    const std::uint64_t carries = step(value, n, first, top);
    reg = static_cast<std::uint8_t>((reg & ~mask) | to_bcd(value));
    return carries;
}

}  // namespace i2csim
