// Model of a DS1621 digital thermometer and thermostat, at write address 0x90 to 0x9E.
//
// After the write address, the first byte is a command; data bytes follow it in the same
// write, or are read after a repeated START with the read address:
//   0xAA read temperature, 2 bytes: whole degrees (two's complement), then bit 7 the half
//        degree (+25.0 = 0x1900, -0.5 = 0xFF80, -25 = 0xE700)
//   0xA8 read counter (COUNT_REMAIN), 0xA9 read slope (COUNT_PER_C), 1 byte each
//   0xA1 TH, 0xA2 TL: 2 bytes in the temperature format, written or read; a write of the
//        first byte alone sets the half degree to 0
//   0xAC configuration, 1 byte written or read
//   0xEE start conversion, 0x22 stop conversion: no data
// Bytes read past a command's data, or after a command without data, read 0xFF; data bytes
// written past a command's data, and unknown commands, are acknowledged and ignored. A read
// address right after a START reads the data of the last command.
//
// Configuration: DONE 0x80 (read-only: 0 while a conversion is in progress), THF 0x40 and
// TLF 0x20 (set by a conversion whose result is >= TH, resp. <= TL; latched until written
// as 0, a written 1 leaves them as they are), NVB 0x10 (read-only: a non-volatile write in
// progress), bits 3-2 (reserved: read 0, not written), POL 0x02 and 1SHOT 0x01 (kept in
// non-volatile memory). The thermostat output pin is not modelled; POL is only stored.
//
// Non-volatile writes: every data byte written with 0xAC, 0xA1 or 0xA2 takes effect at once
// and starts a copy to non-volatile memory that keeps NVB set for kNvWriteNs (the
// datasheet's maximum). A write during the copy is accepted and restarts it (the datasheet
// only asks the master to wait).
//
// Conversions run on simulated time, brought up to date whenever the model is touched.
// 0xEE starts one when none is running; each takes kConversionNs and then stores the
// temperature of that moment in the temperature, counter and slope registers and updates
// THF and TLF. At
// the end of a conversion the chip goes idle and sets DONE when 1SHOT is 1 or a 0x22 came
// during it; otherwise (continuous mode) the next conversion starts at once and DONE stays
// 0. So 0x22 lets the conversion in progress finish. 0xEE during a conversion only
// withdraws an earlier 0x22.
//
// The temperature register holds the temperature rounded to the nearest half degree, a
// value halfway between rounding up (0.25 to 0.5, -0.25 to 0). The counter and slope registers hold
// what the datasheet's high resolution formula needs to give the temperature back:
//   T = TEMP_READ - 0.25 + (COUNT_PER_C - COUNT_REMAIN) / COUNT_PER_C
// with TEMP_READ the register's whole degrees (its half-degree bit dropped), COUNT_PER_C the
// constant kCountPerC and COUNT_REMAIN = round(kCountPerC * (TEMP_READ + 0.75 - T)), which
// always lies in 0..kCountPerC.
//
// Power-up: idle (no conversion until 0xEE), DONE 1, THF TLF NVB 0, POL and 1SHOT 0;
// temperature register -60 C (0xC400) with slope 80 and counter 60, which give -60 C back;
// TH +15 C, TL +10 C. The DS1621 datasheet gives no power-up values for these registers;
// the model takes those its pin-compatible successor (DS1631) documents. The simulated
// temperature is 25.0 C unless the device parameter temp= says otherwise.
//
// Invariants (broken_invariant(); the test hooks force_registers() and force_config() may
// break them): the stored configuration holds neither NVB nor the reserved bits; DONE is set
// exactly when no conversion runs; the temperature register holds the power-up value or a
// measurement from kMinCelsius to kMaxCelsius in half degrees, with COUNT_REMAIN at most
// COUNT_PER_C; TH and TL use no bit of their low byte but the half degree; a read hands out
// no more bytes than the command has.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bus_addresses.h"
#include "bus_timing.h"
#include "device.h"
#include "i2csim.h"

namespace i2csim {

struct DeviceKind;

// The bus timing the DS1621 needs: its datasheet says it works in both the standard mode
// (100 kHz) and the fast mode (400 kHz) and gives the fast-mode minimums in its AC
// characteristics (tLOW 1.3 us, tHIGH 0.6 us, tBUF 1.3 us, ...); its data is valid within the
// fast mode's tVD;DAT (0.9 us) of SCL falling.
inline constexpr BusTiming kDs1621Timing = kFastModeTiming;
// The kind ds1621 (device_kind.h), with its parameter temp=.
std::span<const DeviceKind> ds1621_kinds();

// Visible outside the library so that tests can set the temperature and force registers.
class I2CSIM_API Ds1621 : public Device {
  public:
    static constexpr const char* kKind = "ds1621";
    static constexpr auto kAddresses = family_bus_addresses<THERMOMETER_FAMILY>;

    // The DS1621 datasheet promises a conversion in under 1 s; current parts take at most
    // 750 ms (the figure Linux's driver allows), older ones up to 1 s.
    static constexpr std::uint64_t kConversionNs = 750'000'000;
    // Copy to non-volatile memory: at most 10 ms.
    static constexpr std::uint64_t kNvWriteNs = 10'000'000;
    // COUNT_PER_C: the datasheet gives no value (on the real part it varies with temperature
    // and from part to part); a constant that gives a resolution of 1/80 C.
    static constexpr int kCountPerC = 80;
    // The range the part measures, in C.
    static constexpr double kMinCelsius = -55.0;
    static constexpr double kMaxCelsius = 125.0;
    static constexpr double kDefaultCelsius = 25.0;
    static constexpr std::uint16_t kPowerUpTemperature = 0xC400;  // -60 C

    static constexpr std::uint8_t kDone = 0x80;
    static constexpr std::uint8_t kThf = 0x40;
    static constexpr std::uint8_t kTlf = 0x20;
    static constexpr std::uint8_t kNvb = 0x10;
    static constexpr std::uint8_t kPol = 0x02;
    static constexpr std::uint8_t kOneShot = 0x01;

    Ds1621(std::uint8_t address, SimClock clock, double celsius = kDefaultCelsius);

    const char* kind() const override { return kKind; }
    std::vector<std::uint8_t> addresses() const override { return {address_}; }
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override;
    void stop(std::uint64_t now_ns) override;
    void restarted(std::uint64_t now_ns) override { stop(now_ns); }
    bool in_transfer() const override { return expect_command_; }
    std::string broken_invariant() const override;

    // The temperature the next conversion measures, clamped to kMinCelsius..kMaxCelsius.
    void set_temperature(double celsius);
    double temperature() const { return celsius_; }

    // Registers as a read would see them now.
    std::uint8_t config();
    std::uint16_t temperature_register();
    std::uint8_t slope();
    std::uint8_t counter();
    std::uint16_t th() const { return th_; }
    std::uint16_t tl() const { return tl_; }
    bool converting();

    // Test hooks. Registers as if a conversion had left them so (no range check).
    void force_registers(std::uint16_t temperature, std::uint8_t slope, std::uint8_t counter);
    // The configuration as if the chip held it: every bit but NVB, which tells whether a
    // non-volatile write is in progress. Neither starts nor ends a conversion.
    void force_config(std::uint8_t value);

  private:
    void advance_to(std::uint64_t now_ns);
    void convert();
    void start_conversion(std::uint64_t now_ns);
    void write_data(std::uint8_t value, std::uint64_t now_ns);
    void latch_read_data(std::uint64_t now_ns);

    std::uint8_t address_;
    SimClock clock_;
    double celsius_;

    std::uint16_t temperature_ = kPowerUpTemperature;
    std::uint8_t slope_ = kCountPerC;
    std::uint8_t counter_ = 60;
    std::uint16_t th_ = 0x0F00;
    std::uint16_t tl_ = 0x0A00;
    std::uint8_t config_ = kDone;  // every bit but NVB

    bool converting_ = false;
    bool stop_requested_ = false;  // 0x22 came during the conversion in progress
    std::uint64_t conversion_end_ns_ = 0;
    std::uint64_t nv_busy_until_ns_ = 0;

    int command_ = -1;             // the last command byte, -1 before the first
    bool expect_command_ = false;  // the next written byte is a command
    int data_written_ = 0;         // data bytes written after the command
    std::array<std::uint8_t, 2> out_{};
    std::size_t out_size_ = 0;
    std::size_t out_next_ = 0;
};

}  // namespace i2csim
