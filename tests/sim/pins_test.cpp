// The pin model: what a sample reads back for each driven state, the SDA sense pin following
// the wired bus level, and reset mode leaving the pins alone.
#include "sim_test.h"

namespace {

struct PinCase {
    std::uint8_t written;
    std::uint8_t sampled;
};

// D0/D1 read back as driven; D2 senses SDA (low whenever D1 pulls it low); D3..D7 are inputs
// with pull-ups, whatever was written for them.
const PinCase kPinCases[] = {
    {0x00, 0xF8}, {0x01, 0xF9}, {0x02, 0xFE}, {0x03, 0xFF}, {0xFC, 0xF8}, {0xF9, 0xF9},
};

TEST_F(BusEmpty, SampleShowsDrivenOutputsAndSensedInputs) {
    for (const PinCase& c : kPinCases) {
        SCOPED_TRACE(c.written);
        i2c_write_pins(c.written);
        i2c_read_sda();
        EXPECT_EQ(last_sample(), c.sampled);
    }
}

TEST_F(ClockPresent, SensePinFollowsTheDevicesAcknowledge) {
    i2c_start();
    i2c_write_byte(0xA0);
    i2c_write_pins(PIN_SDA_OUT);  // SCL stays low, the master releases SDA
    // The clock acknowledges from the falling edge after the 8th bit, pulling SDA low.
    EXPECT_EQ(i2c_read_sda(), 0);
    EXPECT_EQ(last_sample() & (PIN_SDA_OUT | PIN_SDA_IN), PIN_SDA_OUT);
    EXPECT_FALSE(i2csim::wires().sda);
    EXPECT_EQ(i2c_read_bit(), 0);  // the acknowledge slot; the clock releases SDA after it
    EXPECT_EQ(i2c_read_sda(), 1);
    EXPECT_TRUE(i2csim::wires().sda);
}

TEST_F(BusEmpty, SensePinStaysHighWithNoDevice) {
    i2c_start();
    i2c_write_byte(0xA0);
    i2c_write_pins(PIN_SDA_OUT);
    EXPECT_EQ(i2c_read_sda(), 1);
    EXPECT_EQ(i2c_read_bit(), 1);
}

TEST(PinModes, ResetModeLeavesThePinsAlone) {
    FtHandle handle = raw_open();
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(write_pins(handle, {0x02}), FT_STATUS_OK);  // SCL low, SDA released
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_RESET), FT_STATUS_OK);
    // In reset mode the bytes go to the serial port: a START pattern changes nothing.
    ASSERT_EQ(write_pins(handle, {0x03, 0x01, 0x00}), FT_STATUS_OK);
    std::uint8_t sample = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &sample), FT_STATUS_OK);
    EXPECT_EQ(sample, 0xFE);
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
    EXPECT_EQ(i2csim::open_transaction(), "");
    // The write is recorded all the same.
    const i2csim::Call& write = i2csim::calls()[i2csim::calls().size() - 2];
    EXPECT_EQ(write.kind, i2csim::CallKind::Write);
    EXPECT_EQ(write.bytes, (std::vector<std::uint8_t>{0x03, 0x01, 0x00}));
    // Back in bit-bang mode the pins follow writes again.
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(write_pins(handle, {0x03}), FT_STATUS_OK);
    ASSERT_EQ(FT_GetBitMode(handle, &sample), FT_STATUS_OK);
    EXPECT_EQ(sample, 0xFF);
}

TEST(PinModes, InputPinsReleaseTheBus) {
    FtHandle handle = raw_open();
    std::uint8_t sample = 0;
    // Before any mode is set every pin is an input: both lines pulled high.
    ASSERT_EQ(FT_GetBitMode(handle, &sample), FT_STATUS_OK);
    EXPECT_EQ(sample, 0xFF);
    // Only D1 an output, driven low: SDA low, SCL still pulled high, D0 reads high.
    ASSERT_EQ(FT_SetBitMode(handle, 0x02, FT_BITMODE_SYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(write_pins(handle, {0x00}), FT_STATUS_OK);
    ASSERT_EQ(FT_GetBitMode(handle, &sample), FT_STATUS_OK);
    EXPECT_EQ(sample, 0xF9);
    EXPECT_TRUE(i2csim::wires().scl);
    EXPECT_FALSE(i2csim::wires().sda);
}

}  // namespace
