// The bus speed (i2c_speed.h): the pin rate measured on the fast path against the simulator's
// clock, the rate chosen from it, and the timing the simulator's checker then finds on the
// wires at 4, 8 and 16 pin updates per baud unit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "eeprom.h"
#include "eeprom_block.h"
#include "i2c_speed.h"
#include "sim_bench.h"

namespace {

// Opens a world at `updates` pin updates per baud unit, the round trip jittered by `jitter`
// percent.
int open_at(int updates, const std::string& devices, BusPath path, int jitter = 0) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    setenv("I2CSIM_BITBANG_FACTOR", std::to_string(updates).c_str(), 1);
    if (jitter != 0) setenv("I2CSIM_ROUNDTRIP_JITTER", std::to_string(jitter).c_str(), 1);
    i2csim::record(false);
    i2c_program_allow_fast(path == BusPath::Fast ? 1 : 0);
    return i2c_open();
}

std::uint64_t violations() {
    std::uint64_t total = 0;
    for (const auto& part : i2csim::timing_violations()) total += part.violations;
    return total;
}

struct RateCase {
    int khz;
    int updates;
    int baud;  // 3 MHz over the smallest divisor giving a state of 4.7 µs (100k) or 0.65 µs
};

// The divisors by hand: 4.7 µs x 16 x 3 MHz = 225.6, so 226 and 13,274 baud (4.708 µs a state);
// x 8: 112.8 -> 113, 26,548; x 4: 56.4 -> 57, 52,631 (4.750 µs). 0.65 µs x 16 x 3 MHz = 31.2 ->
// 32, 93,750 (0.667 µs); x 8: 15.6 -> 16, 187,500; x 4: 7.8 -> 8, 375,000.
const RateCase kRates[] = {
    {100, 4, 52631},  {100, 8, 26548},  {100, 16, 13274},
    {400, 4, 375000}, {400, 8, 187500}, {400, 16, 93750},
};

TEST(BusSpeed, RateForEachSpeedAndPinRate) {
    for (const RateCase& c : kRates) {
        EXPECT_EQ(
            i2c_baud_rate_for(c.khz == 100 ? I2C_STANDARD_STATE_NS : I2C_FAST_STATE_NS, c.updates),
            c.baud)
            << c.khz << " kHz at " << c.updates;
    }
    EXPECT_EQ(i2c_baud_rate_for(0, 16), 0);
    // Slower than the chip's slowest rate can make it: none.
    EXPECT_EQ(i2c_baud_rate_for(1'000'000'000, 16), 0);
}

// The fast path measures the pin rate, and the rate chosen for it is set on the adapter.
TEST(BusSpeed, MeasuredOnTheFastPathAndSet) {
    for (const RateCase& c : kRates) {
        ASSERT_EQ(open_at(c.updates, "24c02@0xA0", BusPath::Fast), 0);
        ASSERT_EQ(i2c_set_bus_speed(c.khz), 0);
        EXPECT_EQ(i2c_bus_speed(), c.khz);
        EXPECT_EQ(i2c_bus_updates_measured(), 1) << c.updates;
        EXPECT_EQ(i2c_bus_updates_per_baud(), c.updates);
        EXPECT_EQ(i2c_bus_baud_rate(), c.baud);
        EXPECT_EQ(i2csim::bitbang_period_ns(),
                  1'000'000'000ULL / (static_cast<std::uint64_t>(c.baud) * c.updates));
        i2csim::close_adapter();
    }
}

// Calibration under jitter: every call's round trip moved by up to half of it either way, the
// measurement still finds the chip's figure, 20 runs at each.
TEST(BusSpeed, MeasurementHoldsUnderRoundTripJitter) {
    for (const int updates : {4, 8, 16}) {
        for (int run = 0; run < 20; ++run) {
            ASSERT_EQ(open_at(updates, "24c02@0xA0", BusPath::Fast, 50), 0);
            ASSERT_EQ(i2c_set_bus_speed(I2C_SPEED_STANDARD), 0);
            EXPECT_EQ(i2c_bus_updates_measured(), 1) << updates << " run " << run;
            EXPECT_EQ(i2c_bus_updates_per_baud(), updates) << "run " << run;
            i2csim::close_adapter();
        }
    }
}

// Without the fast path nothing is measured: the rate is chosen for the fastest chip of the
// range, so that a slower one only runs slower.
TEST(BusSpeed, PerCallPathAssumesTheFastestPinRate) {
    ASSERT_EQ(open_at(4, "24c02@0xA0", BusPath::PerCall), 0);
    ASSERT_EQ(i2c_set_bus_speed(I2C_SPEED_STANDARD), 0);
    EXPECT_EQ(i2c_bus_updates_measured(), 0);
    EXPECT_EQ(i2c_bus_updates_per_baud(), 16);
    EXPECT_EQ(i2c_bus_baud_rate(), 13274);
    i2csim::close_adapter();
}

// Told not to measure, the fast path takes the fastest pin rate too, with no call spent on it,
// and the bus wait is refused: sized for 16 updates per baud unit, it would last four times
// as long on a chip of 4, past the reads' time-out (the thermometer's caller then polls).
TEST(BusSpeed, UnmeasuredRateTakesTheFastestAndRefusesTheWait) {
    ASSERT_EQ(open_at(4, "24c02@0xA0", BusPath::Fast), 0);
    ASSERT_EQ(i2c_bus_measure_pin_rate(0), 1);
    const std::size_t calls = i2csim::calls().size();
    ASSERT_EQ(i2c_set_bus_speed(I2C_SPEED_STANDARD), 0);
    EXPECT_EQ(i2c_bus_updates_measured(), 0);
    EXPECT_EQ(i2c_bus_updates_per_baud(), 16);
    EXPECT_EQ(i2c_bus_baud_rate(), 13274);
    EXPECT_LE(i2csim::calls().size() - calls, 2u)
        << "the path's set-up and the rate, no measurement";
    EXPECT_EQ(i2c_bus_wait_us(750'000), 2);
    EXPECT_EQ(i2c_adapter_lost(), 0);
    EXPECT_EQ(i2c_bus_measure_pin_rate(1), 0);
    i2csim::close_adapter();
}

// A requested speed sets the open's own rate for the fastest chip of the range.
TEST(BusSpeed, RequestedSpeedSetsTheOpensRate) {
    ASSERT_EQ(i2c_request_bus_speed(400), 0);
    ASSERT_EQ(open_at(4, "24c02@0xA0", BusPath::PerCall), 0);
    EXPECT_EQ(i2csim::bitbang_period_ns(), 1'000'000'000ULL / (93750ULL * 4));
    i2csim::close_adapter();
    EXPECT_EQ(i2c_request_bus_speed(250), 2);
    ASSERT_EQ(i2c_request_bus_speed(0), 0);
    ASSERT_EQ(open_at(4, "24c02@0xA0", BusPath::PerCall), 0);
    EXPECT_EQ(i2csim::bitbang_period_ns(), 1'000'000'000ULL / (57600ULL * 4));
    i2csim::close_adapter();
}

TEST(BusSpeed, OtherSpeedsAreRefusedAndANewOpenForgetsTheSpeed) {
    ASSERT_EQ(open_at(16, "24c02@0xA0", BusPath::Fast), 0);
    EXPECT_EQ(i2c_set_bus_speed(1000), 2);
    EXPECT_EQ(i2c_bus_speed(), 0);
    ASSERT_EQ(i2c_set_bus_speed(I2C_SPEED_FAST), 0);
    EXPECT_EQ(i2c_bus_speed(), 400);
    i2csim::close_adapter();
    ASSERT_EQ(open_at(16, "24c02@0xA0", BusPath::Fast), 0);
    EXPECT_EQ(i2c_bus_speed(), 0);
    i2csim::close_adapter();
}

// The timing the checker finds: none broken at either speed on either path once the speed is
// set for the parts on the bus (a 24c02, rated for 400 kHz, and a clock chip, for 100 kHz, at
// 100 kHz; the 24c02 alone at 400 kHz); at the clock test's own rate a chip at 16 updates
// breaks the clock chip's timing.
TEST(BusSpeed, NoTimingBrokenAtTheSpeedSet) {
    std::array<std::uint8_t, 64> block{};
    for (const int updates : {4, 8, 16}) {
        for (const BusPath path : {BusPath::PerCall, BusPath::Fast}) {
            for (const int khz : {100, 400}) {
                const std::string devices = khz == 100 ? "24c02@0xA0,pcf8583@0xA2" : "24c02@0xA0";
                // The open's own STOP at the speed's timing too, as i2c-bench asks.
                ASSERT_EQ(i2c_request_bus_speed(khz), 0);
                ASSERT_EQ(open_at(updates, devices, path), 0);
                ASSERT_EQ(i2c_request_bus_speed(0), 0);
                ASSERT_EQ(i2c_set_bus_speed(khz), 0);
                const EepromPartData* part = eeprom_find_part("24c02");
                ASSERT_EQ(eeprom_write_page(part, 0xA0, 0x10, block.data(), 8), 0);
                ASSERT_EQ(eeprom_read_block(part, 0xA0, 0, block.data(), 64), 0);
                EXPECT_EQ(violations(), 0u) << updates << " updates, " << khz << " kHz, "
                                            << (path == BusPath::Fast ? "fast" : "per-call");
                i2csim::close_adapter();
            }
        }
    }
    // The clock test's rate: 1.09 µs a pin state at 16 updates.
    ASSERT_EQ(open_at(16, "24c02@0xA0,pcf8583@0xA2", BusPath::Fast), 0);
    std::uint8_t byte = 0;
    ASSERT_EQ(eeprom_read_block(eeprom_find_part("24c02"), 0xA0, 0, &byte, 1), 0);
    EXPECT_GT(i2csim::timing_violations()[1].violations, 0u);
    i2csim::close_adapter();
}

}  // namespace
