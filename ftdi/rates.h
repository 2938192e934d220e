// The rate and mode arithmetic of the adapter library over libftdi, free of USB so that the
// tests can hold it against the chips' documentation. The library and its tests compile it.
//
// Rates. The R and BM chips (and the 2232C/D) derive every rate from a 3 MHz clock divided by
// 1, 1.5, or 2 to 16383.875 in steps of 1/8. In asynchronous bit-bang mode the chip updates
// the pins CHIP_BITBANG_FACTOR_FOR_WAITS times per baud unit of that rate (the figure this
// library takes, chip/adapter_chip.h): libftdi's maintainer measured it with libftdi programming
// the divisor for the value itself and found the vendor's library to give the same pin rate for
// the same value. libftdi's ftdi_set_baudrate programs the divisor for 4 times the value
// whenever its context says a bit mode is on, and for the value itself otherwise, so with
// libftdi the pin rate depends on which call came first (4 x 57600 pin states a second, or
// 16 x 57600). The library therefore always has libftdi program the divisor for the value
// itself (adapter.cpp), which is what baud_setting() describes: the vendor's pin rate for the
// value, whichever call comes first.
#pragma once

#include <cstdint>
#include <optional>

namespace ftdi_adapter {

// The largest divisor the chip takes, times 8 (16383.875).
inline constexpr std::uint32_t kMaxDivisorEighths = 0x1FFFF;

struct BaudSetting {
    std::uint32_t divisor_eighths;  // the divisor the chip gets, times 8
    std::uint32_t rate;             // the generator's rate with that divisor, to the nearest unit
};

// The divisor the chip gets for a value and the rate it gives, as the vendor's notes work it
// out: divisor = 3,000,000 / value, to the nearest multiple of 1/8, capped at the largest. From
// 1.5 MBd up only the divisors 1, 1.5 and 2 exist (3, 2 and 1.5 MBd), and ftdi_set_baudrate
// takes the fastest rate not above the value. Empty when the value is outside
// CHIP_MIN_BAUD_RATE..CHIP_MAX_BAUD_RATE (the generator divided by 1 to 16384, as the
// simulated adapter takes them), or when the rate is more than 3 % away from it: the vendor's
// library refuses those (libftdi's own tolerance, 5 %, is wider).
std::optional<BaudSetting> baud_setting(std::uint32_t value);

// The latest time by which every pin state written so far has been clocked out, given that
// time for the states written before (`settled_by_ns`, 0 if none), the time a write of
// `states` more returned, and the generator rate. A write's states are in the chip when the
// write returns, and leave one per bit-bang period once those before them are out. The
// period is rounded up, so that this is a bound when the chip keeps its nominal rate.
std::uint64_t settled_by_ns(std::uint64_t settled_by_ns, std::uint64_t returned_ns,
                            std::uint32_t rate, std::uint64_t states);

// Bit modes: what the library asks the chip for when the set-bit-mode call names `requested`.
struct ChipMode {
    std::uint8_t mode;  // the mode byte of the chip's set-bit-mode request
    bool bitbang;       // the pins are then driven from written bytes
};

// Reset (0x00, back to serial mode), asynchronous bit-bang (0x01) and synchronous bit-bang
// (0x04, one pin sample returned per byte written: adapter.cpp reads them back) are carried
// out. Every other mode is refused (empty): MPSSE, MCU host, fast opto, CBUS bit-bang and
// synchronous FIFO use other pins or other meanings of the written bytes than the entry points
// provide; undefined values are no mode at all.
std::optional<ChipMode> chip_mode(std::uint8_t requested);

}  // namespace ftdi_adapter
