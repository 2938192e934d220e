// The devices' output on SDA follows SCL's fall by their data-valid time (3.45 µs for the clock
// chip, the standard mode's tVD;DAT; 0.9 µs for a 24Cxx, its clock-to-output time), so a master
// that samples sooner reads the old bit, as it would on the wires.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "eeprom_block.h"
#include "eeprom_parts.h"
#include "i2c_speed.h"
#include "pin_program.h"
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

// Moves the fast path's sample within each sampled slot (02 03 03 02) for one scope.
class SampleInSlot {
  public:
    explicit SampleInSlot(std::uint32_t state) { pin_sample_in_slot = state; }
    ~SampleInSlot() { pin_sample_in_slot = PIN_SAMPLE_IN_SLOT; }
    SampleInSlot(const SampleInSlot&) = delete;
    SampleInSlot& operator=(const SampleInSlot&) = delete;
};

// End to end at 16 pin updates per baud unit and each bus speed's rate (as i2c-bench sets it):
// bytes stored with the production sample, then read back through the fast path with each
// slot's sample taken at the given state of the slot. The slot's SCL fall is one state before
// the slot, and the sample of state n reads the pins as state n begins (the chip's documented
// timing, the simulator's default), so the sample of state s comes s + 1 states after the fall:
// 3 for production's state 2. A state lasts at least 4.7 us at 100k and 650 ns at 400k (4,708 ns
// at 13,274 baud, 666 ns at 93,750 baud), so the sample one state early, 2 states after the
// fall, still comes after every modelled data-valid time (3.45 us for the clock chip, 0.9 us for
// a 24Cxx): it reads right, the margin the layout keeps, and only the pin program's layout test
// tells it from production's. Two states early (1 state after the fall) is caught at 400k,
// where a state is shorter than the 24Cxx's 0.9 us; at 100k no sample in the slot comes before
// 3.45 us.
TEST(DataValid, ASampleTakenTooEarlyInTheSlotReadsTheOldBit) {
    struct Case {
        const char* devices;
        int khz;
        std::optional<std::uint32_t> sample;  // the slot's state sampled; none: production's
        int status;                           // i2c_program_run's
        int nack_step;                        // the step read as refused, or -1
        std::array<std::uint8_t, 3> got;
    };
    const std::array cases = {
        // Production's sample, left where the program takes it (3 states after the fall).
        Case{"24c02@0xA0", I2C_SPEED_FAST, {}, 0, -1, {0x55, 0xAA, 0x5A}},
        Case{"24c02@0xA0", I2C_SPEED_STANDARD, {}, 0, -1, {0x55, 0xAA, 0x5A}},
        Case{"pcf8583@0xA0", I2C_SPEED_STANDARD, {}, 0, -1, {0x55, 0xAA, 0x5A}},
        // One state early, 2 states after the fall: past the data-valid time at both speeds.
        Case{"24c02@0xA0", I2C_SPEED_FAST, 1, 0, -1, {0x55, 0xAA, 0x5A}},
        Case{"pcf8583@0xA0", I2C_SPEED_STANDARD, 1, 0, -1, {0x55, 0xAA, 0x5A}},
        // Two states early, 1 state after the fall. At 400k (0.67 us < 0.9 us) the read
        // address's acknowledge is sampled while SDA still holds its bit 0 (released, 1): the
        // read is refused, and every bit the part sends is read as the one before it (a byte's
        // first as the acknowledge before it): 0x55 0xAA 0x5A as 0x2A 0x55 0x2D.
        Case{"24c02@0xA0", I2C_SPEED_FAST, 0, 1, 3, {0x2A, 0x55, 0x2D}},
        // At 100k (4.7 us > 3.45 us) the part's bits are valid by then; only the first bit
        // after the master's acknowledge reads the master's own SDA (low): 0xAA as 0x2A.
        Case{"24c02@0xA0", I2C_SPEED_STANDARD, 0, 0, -1, {0x55, 0x2A, 0x5A}},
        Case{"pcf8583@0xA0", I2C_SPEED_STANDARD, 0, 0, -1, {0x55, 0x2A, 0x5A}},
    };
    // Every bit differs from the one before it, so a sample of the old bit reads it wrong.
    const std::array<std::uint8_t, 4> stored = {0x10, 0x55, 0xAA, 0x5A};  // word, then data
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) + " at " + std::to_string(c.khz) +
                     " kHz, sample at state " +
                     (c.sample ? std::to_string(*c.sample) : std::string("of production")));
        ASSERT_EQ(i2c_request_bus_speed(c.khz), 0);
        open_fast_chip(c.devices, BusPath::Fast);
        ASSERT_EQ(i2c_request_bus_speed(0), 0);
        ASSERT_EQ(i2c_set_bus_speed(c.khz), 0);
        const std::array<std::uint8_t, 5> store = {0xA0, stored[0], stored[1], stored[2],
                                                   stored[3]};
        const std::array write = {pin_start(), pin_write(store), pin_stop()};
        PinResult result;
        ASSERT_EQ(i2c_program_run(write, result), 0);
        ASSERT_EQ(i2c_program_path(), I2C_PATH_FAST);
        i2csim::advance_ns(10'000'000);  // the EEPROM's write cycle

        std::array<std::uint8_t, 3> got{};
        const std::array<std::uint8_t, 2> head = {0xA0, stored[0]};
        const std::uint8_t read_address = 0xA1;
        const std::array read = {pin_start(),   pin_write(head),
                                 pin_start(),   pin_write(std::span(&read_address, 1)),
                                 pin_read(got), pin_stop()};
        int status = 0;
        if (c.sample) {
            const SampleInSlot moved(*c.sample);
            status = i2c_program_run(read, result);
        } else {
            status = i2c_program_run(read, result);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(result.nack_step, c.nack_step);
        EXPECT_EQ(got, c.got);
        i2csim::close_adapter();
    }
}

}  // namespace
