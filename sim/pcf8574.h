// Model of the PCF8574 and PCF8574A 8-bit I/O expanders: write addresses 0x40 to 0x4E and
// 0x70 to 0x7E. The two kinds differ only in the fixed part of their address.
//
// No command byte: every byte written after the write address goes straight to the port
// latch, and every byte read after the read address is the level of the eight pins, P7 in
// bit 7. The pins are quasi-bidirectional: a latched 0 pulls its pin low; a latched 1 only
// holds it high weakly, so something outside may pull it low. A pin therefore reads low
// where the latch is 0 or where it is held low from outside:
//   pins = latch & ~held_low
// which is why a pin used as an input must be written as 1 first. Nothing outside raises a
// pin whose latch is 0 (the chip's strong pull-down wins).
//
// Several bytes in one write: each byte is latched in turn as it is acknowledged, so the
// last one stays, as NXP's datasheet describes. TI's datasheet says the chip ignores bytes
// after the first; the model follows NXP, the original maker. A driver that writes one byte
// per transaction sees no difference. Several bytes in one read: each is a fresh sample of the
// pins, taken as the chip starts to send it (at the end of the acknowledge slot before it).
//
// Power-up: latch 0xFF, every pin high unless held low from outside. The pins held low from
// outside come from the device parameter inputs= (none by default) or set_inputs(). The INT
// output (open drain, pulled low by an input change until the chip is read or written or
// the input changes back) is not modelled.
//
// Invariants: none beyond the types. The latch is one byte, the pins are worked out from it
// at each read, and no state belongs to a transfer, so broken_invariant() and in_transfer()
// keep the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "bus_addresses.h"
#include "bus_timing.h"
#include "device.h"
#include "i2csim.h"

namespace i2csim {

struct DeviceKind;

// The bus timing the PCF8574 and PCF8574A need: their datasheets rate the I2C interface for
// 100 kHz only (standard mode), so every standard-mode minimum applies, and the data they send
// is valid within the standard mode's tVD;DAT of SCL falling.
inline constexpr BusTiming kPcf8574Timing = kStandardModeTiming;
// The kinds pcf8574 and pcf8574a (device_kind.h), with their parameter inputs=.
std::span<const DeviceKind> pcf8574_kinds();

// Visible outside the library so that tests can inspect the latch and steer the pins.
class I2CSIM_API Pcf8574 : public Device {
  public:
    struct Variant {
        const char* kind;
        std::array<std::uint8_t, 8> addresses;  // A2 A1 A0 = 000 to 111
    };
    static constexpr std::array<Variant, 2> kVariants = {{
        {"pcf8574", family_bus_addresses<EXPANDER_FAMILY>},
        {"pcf8574a", family_bus_addresses<EXPANDER_A_FAMILY>},
    }};
    static constexpr std::uint8_t kPowerUpLatch = 0xFF;

    // `variant` is one of kVariants; `address` one of its addresses.
    Pcf8574(const Variant& variant, std::uint8_t address, std::uint8_t held_low = 0x00);

    const char* kind() const override { return variant_->kind; }
    std::vector<std::uint8_t> addresses() const override { return {address_}; }
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override;

    // The port latch: the last byte written.
    std::uint8_t latch() const { return latch_; }
    // The pins held low from outside (a set bit: that pin is pulled low), from now on.
    void set_inputs(std::uint8_t held_low) { held_low_ = held_low; }
    std::uint8_t inputs() const { return held_low_; }
    // The level of the pins now, as a read returns it.
    std::uint8_t pins() const;

  private:
    const Variant* variant_;
    std::uint8_t address_;
    std::uint8_t latch_ = kPowerUpLatch;
    std::uint8_t held_low_;
};

}  // namespace i2csim
