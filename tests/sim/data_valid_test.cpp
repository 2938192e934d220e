// The devices' output on SDA follows SCL's fall by their data-valid time (3.45 µs for the clock
// chip, the standard mode's tVD;DAT; 0.9 µs for a 24Cxx, its clock-to-output time), so a master
// that samples sooner reads the old bit, as it would on the wires.
#include <array>
#include <cstdint>
#include <string>

#include "eeprom_block.h"
#include "eeprom_parts.h"
#include "i2c_speed.h"
#include "sim_test.h"

namespace {

// Opens the adapter through the bus layer at 16 pin updates per baud unit, calls taking no time,
// so that a pin sample follows the last pin state written at once.
void open_fast_chip(const std::string& devices, BusPath path) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    setenv("I2CSIM_BITBANG_FACTOR", "16", 1);
    setenv("I2CSIM_ROUNDTRIP_US", "0", 1);
    i2csim::record(false);
    i2c_program_allow_fast(path == BusPath::Fast ? 1 : 0);
    ASSERT_EQ(i2c_open(), 0);
}

// At the clock test's rate (57,600 baud, 1.09 µs a pin state at 16 updates) the per-call path
// samples an acknowledge slot 3.26 µs after SCL fell: before the clock chip's acknowledge is
// valid, so it reads SDA still released, though the chip acknowledged (the log's '+'). Set to the
// bus speed's rate, the same calls read the acknowledge.
TEST(DataValid, ASampleBeforeTheDataIsValidReadsTheOldLevel) {
    open_fast_chip("pcf8583@0xA0", BusPath::PerCall);
    i2csim::record(true);
    EXPECT_EQ(send_bytes({0xA0}), 0);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S A0+ P"}));
    i2csim::close_adapter();

    ASSERT_EQ(i2c_request_bus_speed(I2C_SPEED_STANDARD), 0);
    open_fast_chip("pcf8583@0xA0", BusPath::PerCall);
    ASSERT_EQ(i2c_request_bus_speed(0), 0);
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x55}), 3);
    EXPECT_EQ(bus_read(0x10, 1), std::vector<int>{0x55});
    i2csim::close_adapter();
}

// A 24Cxx puts its data out 0.9 µs after the fall: at the same rate the same calls read it.
TEST(DataValid, AFastPartIsReadAtTheClockTestsRate) {
    open_fast_chip("24c02@0xA0", BusPath::PerCall);
    ASSERT_EQ(send_bytes({0xA0, 0x10, 0x55}), 3);
    // The write cycle passes before the read (no call takes time here).
    i2csim::advance_ns(10'000'000);
    send_bytes({0xA0, 0x10}, false);
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0x55});
    i2csim::close_adapter();
}

// The fast path samples 3.26 µs after each fall at the clock test's rate and 16 updates: the
// clock chip's acknowledge is not there yet, and its read is refused; at the bus speed it reads.
TEST(DataValid, TheFastPathKeepsTheDataValidTimeAtTheBusSpeed) {
    open_fast_chip("pcf8583@0xA0", BusPath::Fast);
    std::uint8_t word = 0x10;
    std::array<std::uint8_t, 1> got{};
    const std::uint8_t read_address = 0xA1;
    const std::array<std::uint8_t, 2> head = {0xA0, word};
    const std::array steps = {pin_start(),   pin_write(head),
                              pin_start(),   pin_write(std::span(&read_address, 1)),
                              pin_read(got), pin_stop()};
    PinResult result;
    EXPECT_EQ(i2c_program_run(steps, result), 1);
    EXPECT_EQ(result.nack_step, 1);  // the address byte's acknowledge read too soon
    i2csim::close_adapter();

    ASSERT_EQ(i2c_request_bus_speed(I2C_SPEED_STANDARD), 0);
    open_fast_chip("pcf8583@0xA0", BusPath::Fast);
    ASSERT_EQ(i2c_request_bus_speed(0), 0);
    ASSERT_EQ(i2c_set_bus_speed(I2C_SPEED_STANDARD), 0);
    const std::array<std::uint8_t, 3> store = {0xA0, 0x10, 0x55};
    const std::array write = {pin_start(), pin_write(store), pin_stop()};
    ASSERT_EQ(i2c_program_run(write, result), 0);
    ASSERT_EQ(i2c_program_run(steps, result), 0);
    EXPECT_EQ(got[0], 0x55);
    i2csim::close_adapter();
}

}  // namespace
