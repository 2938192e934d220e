// Pin-state sequences of the bus master, one pin byte each: D0 is SCL, D1 drives SDA (1
// releases it). Shared by the per-call primitives (i2c_bus.cpp), which send each sequence in
// one write call, and the pin program compiler (pin_program.cpp), which strings them together.
// SCL is low at the start and the end of every sequence, so the bus rests with SDA high and
// SCL low between transactions, and the sequences join in any order.
#pragma once

#include <array>
#include <cstdint>

namespace i2c_pin_states {

// START (or repeated START): SDA falls while SCL is high.
inline constexpr std::array<std::uint8_t, 4> kStart = {0x02, 0x03, 0x01, 0x00};
// STOP: SDA rises while SCL is high.
inline constexpr std::array<std::uint8_t, 4> kStop = {0x00, 0x01, 0x03, 0x02};
// A written bit, or the master's answer to a byte it read: data 0 or ACK, data 1 or NACK.
inline constexpr std::array<std::uint8_t, 3> kBitLow = {0x00, 0x01, 0x00};
inline constexpr std::array<std::uint8_t, 3> kBitHigh = {0x02, 0x03, 0x02};

// The bus at rest: SDA released, SCL low.
inline constexpr std::uint8_t kRest = 0x02;

}  // namespace i2c_pin_states
