// Model of a PCF8583 clock/calendar with RAM, at write address 0xA0 or 0xA2.
//
// 256 bytes of registers and RAM behind an 8-bit word address. After the write address, the
// first byte sets the word address and later bytes are stored at it; a read starts at the
// current word address. The word address advances after every byte read or written and
// wraps from 0xFF to 0x00.
//
// Counting runs on simulated time, brought up to date lazily whenever the model is touched:
// hundredths (0x01) -> seconds (0x02) -> minutes (0x03) -> hours (0x04) -> date (0x05, bits
// 5-0, BCD 1..days in the month; year in bits 7-6, 0..3, year 0 the leap year) -> month
// (0x06, bits 4-0, BCD 1..12; weekday in bits 7-5, 0..6, advancing with each day).
// Hours count 00..23, or, with bit 7 set, 1..12 with bit 6 the PM flag: 11 -> 12 toggles
// PM, and 11 PM -> 12 AM carries to the day. In 24-hour format bit 6 is left as it is.
//
// Control register 0x00: bit 7 stops counting and resets the divider (the time left before
// the next hundredth); bits 5-4 select the function, 00 (32.768 kHz) and 01 (50 Hz) count
// time, 10 (event counter) and 11 (test) do not; bit 3 masks reads of 0x05 and 0x06 to the
// date and the month. The other control bits are stored and have no effect.
//
// A read latches the counters 0x01..0x06 when its address byte arrives, so a multi-byte read
// is coherent; the latch holds until the next START or STOP while the clock counts on.
//
// Values the chip never produces itself (none of them crash the model):
// - a counter that is not valid BCD, or is at or past its top (seconds 0x60, hours 0x24, a
//   day past the end of its month, month 0x13), wraps to its first value with a carry on
//   its next step;
// - a day or month of 0 steps to 1 with no carry; month 0 (which the driver writes) counts
//   as a month of 31 days;
// - a weekday of 7 steps to 0;
// - in 12-hour format an hour outside 1..12 wraps to 12 AM with a carry to the day.
// Alarms and the timer are not modelled: registers 0x07 to 0x0F are plain RAM.
//
// Power-on: counting, 24-hour format, 1 January 00:00:00.00, year 0, weekday 0; every other
// byte 0x00.
//
// Invariants (broken_invariant()):
// - a counter field that has counted since its register was last written holds valid BCD
//   within its range: hundredths 00..99, seconds and minutes 00..59, hours 00..23 (12-hour
//   format: 1..12), day 1..the days of its month (writing the month register makes the day
//   unchecked again), weekday 0..6, month 1..12;
// - less than a hundredth is counted towards the next one, and none while bit 7 stops the
//   clock;
// - the read latch is held only inside a transfer (in_transfer()).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bus_addresses.h"
#include "bus_timing.h"
#include "device.h"
#include "i2csim.h"

namespace i2csim {

struct DeviceKind;

// The bus timing the PCF8583 needs: its datasheet rates its I2C interface for 100 kHz only
// (standard mode), so every standard-mode minimum applies; its data is valid within the
// standard mode's tVD;DAT of SCL falling.
inline constexpr BusTiming kPcf8583Timing = kStandardModeTiming;
// The kind pcf8583 (device_kind.h), with no parameters.
std::span<const DeviceKind> pcf8583_kinds();

// Visible outside the library so that tests can inspect and set registers.
class I2CSIM_API Pcf8583 : public Device {
  public:
    static constexpr const char* kKind = "pcf8583";
    static constexpr auto kAddresses = family_bus_addresses<CLOCK_FAMILY>;

    Pcf8583(std::uint8_t address, SimClock clock);

    const char* kind() const override { return kKind; }
    std::vector<std::uint8_t> addresses() const override { return {address_}; }
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override;
    void stop(std::uint64_t now_ns) override;
    void restarted(std::uint64_t now_ns) override { stop(now_ns); }
    bool in_transfer() const override { return latched_ || expect_word_address_; }
    std::string broken_invariant() const override;
    int word_pointer() const override;

    // A register as a read would see it now (counted up to now, mask applied, no latch).
    std::uint8_t reg(int address);
    // Stores a register now, as a bus write would.
    void set_reg(int address, std::uint8_t value);

  private:
    void advance_to(std::uint64_t now_ns);
    bool counting() const;
    void store(std::uint8_t address, std::uint8_t value);
    std::uint8_t masked(std::uint8_t address, std::uint8_t value) const;
    void add_hundredths(std::uint64_t n);
    void add_hours(std::uint64_t n);
    void add_days(std::uint64_t n);

    std::uint8_t address_;
    SimClock clock_;
    std::array<std::uint8_t, 256> regs_{};
    std::array<std::uint8_t, 7> latch_{};  // counters 0x01..0x06 at the start of a read
    std::uint8_t pointer_ = 0;             // the word address
    bool expect_word_address_ = false;     // the next written byte sets the word address
    bool latched_ = false;                 // reads of 0x01..0x06 come from latch_
    std::uint64_t updated_ns_ = 0;         // counters are valid up to this time
    std::uint64_t divider_ns_ = 0;         // time counted towards the next hundredth
    std::uint8_t counted_ = 0;  // counter fields stepped since their register was written
};

}  // namespace i2csim
