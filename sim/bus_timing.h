// The bus timing a part needs from the master: the minimum times of the I2C bus's standard
// mode (up to 100 kHz) and fast mode (up to 400 kHz), and the time after SCL falls at which
// the part's data is valid on SDA. Each device kind declares the figures of its part's fastest
// mode beside its model (a kind that declares none is held to standard mode, the figures every
// I2C part meets); the timing checker (timing_check.h) measures the wires against them.
//
// Source of the mode figures: the I2C-bus standard's table (NXP's user manual UM10204) of the
// characteristics of the SDA and SCL bus lines, as the datasheets of the parts repeat it (e.g. the
// two-wire interface of Microchip's AVR parts, the DS1621 datasheet's AC characteristics). Times in
// ns.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace i2csim {

// The figures the checker measures, in the order of BusTiming::minimum.
enum class TimingFigure : std::uint8_t {
    Low,         // tLOW: SCL low, from its fall to its rise
    High,        // tHIGH: SCL high, from its rise to its fall
    HoldStart,   // tHD;STA: from a (repeated) START to SCL falling
    SetupStart,  // tSU;STA: from SCL rising to a (repeated) START
    SetupData,   // tSU;DAT: from SDA changing with SCL low to SCL rising
    SetupStop,   // tSU;STO: from SCL rising to a STOP
    BusFree,     // tBUF: from a STOP to the next START
};
inline constexpr std::size_t kTimingFigures = 7;

// "tSU;STA": the figure as the I2C-bus standard names it.
constexpr std::string_view timing_figure_name(TimingFigure figure) {
    constexpr std::array<std::string_view, kTimingFigures> kNames = {
        "tLOW", "tHIGH", "tHD;STA", "tSU;STA", "tSU;DAT", "tSU;STO", "tBUF"};
    return kNames[static_cast<std::size_t>(figure)];
}

struct BusTiming {
    std::uint32_t max_khz = 100;  // the fastest mode the part is rated for
    // The minimum of each figure, in ns, in the order of TimingFigure.
    std::array<std::uint64_t, kTimingFigures> minimum{};
    // How long after SCL falls the part's next bit is on SDA (at most; the model takes the
    // figure as the time its output changes): tVD;DAT, or the part's own clock-to-output time.
    std::uint64_t data_valid_ns = 0;

    constexpr std::uint64_t required(TimingFigure figure) const {
        return minimum[static_cast<std::size_t>(figure)];
    }
};

// Standard mode: tLOW 4.7 µs, tHIGH 4.0, tHD;STA 4.0, tSU;STA 4.7, tSU;DAT 250 ns, tSU;STO 4.0,
// tBUF 4.7; data valid (tVD;DAT) at most 3.45 µs after SCL falls.
inline constexpr BusTiming kStandardModeTiming{
    100, {4700, 4000, 4000, 4700, 250, 4000, 4700}, 3450};
// Fast mode: tLOW 1.3 µs, tHIGH 0.6, tHD;STA 0.6, tSU;STA 0.6, tSU;DAT 100 ns, tSU;STO 0.6,
// tBUF 1.3; data valid (tVD;DAT) at most 0.9 µs after SCL falls.
inline constexpr BusTiming kFastModeTiming{400, {1300, 600, 600, 600, 100, 600, 1300}, 900};

}  // namespace i2csim
