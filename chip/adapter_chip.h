// The adapter chip as the bus layer, the simulated adapter and the adapter library over
// libftdi1 all take it: how its data-bus pins are wired to the I2C bus, the rates its
// baud-rate generator makes, and how fast its pins follow the bytes written in asynchronous
// bit-bang mode.
#pragma once

#include <cstdint>

// ---- Wiring ----
// Bit n of a pin byte is the chip's data-bus pin Dn, a set bit a high level. D0 drives SCL;
// D1 drives SDA through the open-drain arrangement of the board (0 pulls SDA low, 1 releases
// it); D2 senses the level of SDA. The bus layer makes D0 and D1 outputs, D2 an input.
inline constexpr std::uint8_t CHIP_PIN_SCL = 0x01;      // D0
inline constexpr std::uint8_t CHIP_PIN_SDA_OUT = 0x02;  // D1
inline constexpr std::uint8_t CHIP_PIN_SDA_IN = 0x04;   // D2

// ---- Rates ----
// The generator divides 3 MHz by 1 to 16384; the set-baud-rate call takes the rates that
// gives. After power-on (and after libftdi's open, which programs that divisor) the chip runs
// at 9600 baud until a rate is set.
inline constexpr std::uint32_t CHIP_GENERATOR_HZ = 3'000'000;
inline constexpr std::uint32_t CHIP_MIN_BAUD_RATE = CHIP_GENERATOR_HZ / 16384;  // 183
inline constexpr std::uint32_t CHIP_MAX_BAUD_RATE = CHIP_GENERATOR_HZ;
inline constexpr std::uint32_t CHIP_POWER_ON_BAUD_RATE = 9600;

// ---- Buffers and USB ----
// The chip holds 128 bytes written by the host and not yet clocked onto the pins, and 256
// samples not yet sent back (the sizes the open-source drivers give for this chip); in
// synchronous bit-bang mode it stops clocking while the 256 are full.
inline constexpr std::uint32_t CHIP_TRANSMIT_BYTES = 128;
inline constexpr std::uint32_t CHIP_RECEIVE_BYTES = 256;
// Samples travel in 64-byte USB packets: 2 status bytes (which the host library strips) and
// 62 data bytes. A packet goes as soon as it is full; one that is not waits for the latency
// timer, counted from its first sample: 16 ms at power-on, 2 to 255 ms settable through the
// libraries (the chip itself takes 1).
inline constexpr std::uint32_t CHIP_PACKET_DATA_BYTES = 62;
inline constexpr std::uint32_t CHIP_DEFAULT_LATENCY_MS = 16;
inline constexpr std::uint32_t CHIP_MIN_LATENCY_MS = 2;
inline constexpr std::uint32_t CHIP_MAX_LATENCY_MS = 255;
// The host library's buffer for the packets read in the background, and its transfer size:
// 4 KiB unless the USB-parameters call sets another multiple of 64, up to 64 KiB.
inline constexpr std::uint32_t CHIP_HOST_BUFFER_BYTES = 4096;
inline constexpr std::uint32_t CHIP_HOST_BUFFER_STEP_BYTES = 64;
inline constexpr std::uint32_t CHIP_MAX_HOST_BUFFER_BYTES = 65536;

// ---- Pin updates per baud unit in asynchronous bit-bang mode ----
// The documented range: the vendor's notes say 16; libftdi's maintainer measured 4 on BM, R
// and 2232D chips, with the vendor's library and with libftdi alike; users report 4, 8 or 16.
inline constexpr std::uint32_t CHIP_BITBANG_FACTOR_MEASURED = 4;
inline constexpr std::uint32_t CHIP_BITBANG_FACTOR_VENDOR = 16;

// The figure each user takes:
// - the simulated adapter, by default (I2CSIM_BITBANG_FACTOR chooses another of the range):
//   the vendor's figure, which a user's scope measurement agrees with, and which the cost
//   table and the README quote too;
inline constexpr std::uint32_t CHIP_BITBANG_FACTOR_SIMULATED = CHIP_BITBANG_FACTOR_VENDOR;
// - the adapter library over libftdi1, which waits until the pin states it wrote should be
//   out before it samples the pins: the measured one, the slowest pin rate of the range, so
//   that its wait is long enough for any chip of the range.
inline constexpr std::uint32_t CHIP_BITBANG_FACTOR_FOR_WAITS = CHIP_BITBANG_FACTOR_MEASURED;

static_assert(CHIP_BITBANG_FACTOR_MEASURED <= CHIP_BITBANG_FACTOR_SIMULATED &&
                  CHIP_BITBANG_FACTOR_SIMULATED <= CHIP_BITBANG_FACTOR_VENDOR,
              "the simulator's default lies in the documented range");
static_assert(CHIP_BITBANG_FACTOR_FOR_WAITS <= CHIP_BITBANG_FACTOR_MEASURED,
              "waits assume the slowest pin rate of the documented range");

// One pin state lasts one bit-bang period: 1 / (baud x factor) seconds, in whole nanoseconds
// rounded down.
constexpr std::uint64_t chip_bitbang_period_ns(std::uint32_t baud, std::uint32_t factor) {
    return 1'000'000'000ULL / (static_cast<std::uint64_t>(baud) * factor);
}
