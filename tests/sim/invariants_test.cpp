// What every model is told when its transfer ends, the models' invariant checks, and closing
// the adapter to open a new world in the same process.
#include <string>
#include <vector>

#include "ds1621.h"
#include "pcf8583.h"
#include "serial_eeprom.h"
#include "sim_test.h"

namespace {

struct LeftByRestartCase {
    const char* name;
    std::vector<int> first;  // the transfer a repeated START to the expander cuts short
    int reads;               // bytes read after it, the last not acknowledged
    const char* line;
};

// Each stateful model is left mid-transfer by a repeated START to the expander at 0x40.
const LeftByRestartCase kLeftByRestart[] = {
    {"clock read latch held", {0xA1}, 1, "S A1+ 00- Sr 40+ 12+ P"},
    {"clock waiting for its word address", {0xA0}, 0, "S A0+ Sr 40+ 12+ P"},
    {"eeprom data byte waiting for a STOP", {0xA8, 0x00, 0x55}, 0, "S A8+ 00+ 55+ Sr 40+ 12+ P"},
    {"eeprom waiting for its word address", {0xA8}, 0, "S A8+ Sr 40+ 12+ P"},
    {"eeprom current-address read", {0xA9}, 2, "S A9+ FF+ FF- Sr 40+ 12+ P"},
    {"thermometer waiting for a command", {0x90}, 0, "S 90+ Sr 40+ 12+ P"},
};

class EveryKind : public SimBench {
  protected:
    EveryKind() : SimBench("pcf8583@0xA0,24c02@0xA8,ds1621@0x90,pcf8574@0x40") {}
};

i2csim::SerialEeprom& eeprom_model() {
    return dynamic_cast<i2csim::SerialEeprom&>(*i2csim::device_at(0xA8));
}

i2csim::Ds1621& thermometer_model() {
    return dynamic_cast<i2csim::Ds1621&>(*i2csim::device_at(0x90));
}

}  // namespace

TEST_F(EveryKind, ARepeatedStartToAnotherAddressEndsTheFirstTransfer) {
    for (const LeftByRestartCase& c : kLeftByRestart) {
        SCOPED_TRACE(c.name);
        i2csim::clear_records();
        send_bytes(c.first, false);
        for (int i = 0; i + 1 < c.reads; ++i) transfer_read_then_ack();
        if (c.reads > 0) transfer_read_then_nack();
        EXPECT_EQ(send_bytes({0x40, 0x12}), 2);
        ASSERT_EQ(i2csim::transactions(), std::vector<std::string>{c.line});
        EXPECT_EQ(i2csim::check_models(), "");
    }
    // The EEPROM's byte was cut off by the repeated START: nothing written, no write cycle.
    EXPECT_EQ(eeprom_model().peek(0), 0xFF);
    EXPECT_FALSE(eeprom_model().busy());
}

TEST_F(EveryKind, ADataByteCutOffByARepeatedStartIsNotWrittenAtALaterStop) {
    send_bytes({0xA8, 0x07, 0x55}, false);
    send_bytes({0x40, 0x12});
    // The EEPROM's next STOP ends a transfer that wrote no data.
    ASSERT_EQ(send_bytes({0xA8, 0x07}), 2);
    EXPECT_EQ(eeprom_model().peek(7), 0xFF);
    EXPECT_FALSE(eeprom_model().busy());
}

TEST_F(EveryKind, ModelsHoldTheirInvariantsThroughLongRunsAndStrangeValues) {
    // Counters written with values the chip never makes itself, a thermometer converting and
    // an EEPROM page written, then months of counting: every check holds throughout.
    send_bytes({0xA0, 0x01, 0x99, 0x5A, 0x7F, 0x3F, 0x3F, 0xFF});
    send_bytes({0x90, 0xEE});
    send_bytes({0xA8, 0x06, 1, 2, 3, 4});
    EXPECT_EQ(i2csim::check_models(), "");
    for (int day = 0; day < 800; ++day) {
        i2csim::advance_ns(86'400'000'000'000 / 2);
        ASSERT_EQ(i2csim::check_models(), "") << "after " << day << " half days";
    }
    // The clock has counted every field back into range.
    const std::vector<int> time = bus_read(0x01, 6);
    EXPECT_LE(time[0], 0x99);
    EXPECT_EQ(eeprom_model().peek(6), 1);
    EXPECT_EQ(eeprom_model().peek(7), 2);
    EXPECT_EQ(eeprom_model().peek(0), 3);  // the 8-byte page rolled over from 7 to 0
    EXPECT_EQ(eeprom_model().peek(1), 4);
}

TEST_F(EveryKind, ATransferInProgressIsOnlyBrokenOnceTheBusIsIdle) {
    send_bytes({0xA1}, false);
    EXPECT_EQ(i2csim::check_models(), "");  // a read latch inside its transaction is fine
    i2c_stop();
    EXPECT_EQ(i2csim::check_models(), "");
}

struct BrokenThermometerCase {
    const char* name;
    std::uint16_t temperature;
    std::uint8_t slope;
    std::uint8_t counter;
    std::uint8_t config;
    const char* problem;
};

// The thermometer's test hooks may set what a conversion never leaves; the check names it.
const BrokenThermometerCase kBrokenThermometer[] = {
    {"done clear while idle", 0x1900, 80, 40, 0x00, "DONE clear with no conversion"},
    {"reserved bit stored", 0x1900, 80, 40, 0x84,
     "NVB or a reserved bit stored in the configuration"},
    {"temperature past 125 C", 0x7F00, 80, 40, 0x80,
     "temperature register 32512 is no measurement"},
    {"low bits in the temperature", 0x1901, 80, 40, 0x80,
     "temperature register 6401 is no measurement"},
    {"counter above slope", 0x1900, 80, 81, 0x80, "counter and slope out of range"},
    {"slope not 80", 0x1900, 79, 40, 0x80, "counter and slope out of range"},
};

TEST_F(EveryKind, TheThermometerCheckNamesWhatIsBroken) {
    for (const BrokenThermometerCase& c : kBrokenThermometer) {
        SCOPED_TRACE(c.name);
        thermometer_model().force_registers(c.temperature, c.slope, c.counter);
        thermometer_model().force_config(c.config);
        EXPECT_EQ(i2csim::check_models(), std::string("ds1621@0x90: ") + c.problem);
    }
    thermometer_model().force_registers(i2csim::Ds1621::kPowerUpTemperature, 80, 60);
    thermometer_model().force_config(0x80);
    EXPECT_EQ(i2csim::check_models(), "");
}

TEST(CloseAdapter, TheNextOpenReadsTheSettingsAfreshAtTimeZero) {
    FtHandle handle = raw_open("pcf8583@0xA0");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(write_pins(handle, {0x00, 0x02}), FT_STATUS_OK);
    EXPECT_GT(i2csim::now_ns(), 0u);

    i2csim::close_adapter();
    EXPECT_FALSE(i2csim::adapter_open());
    EXPECT_EQ(i2csim::now_ns(), 0u);
    EXPECT_TRUE(i2csim::calls().empty());
    // The old handle is refused once the adapter is closed.
    EXPECT_EQ(write_pins(handle, {0x00}), FT_STATUS_INVALID_HANDLE);

    FtHandle again = raw_open("24c02@0xA0");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(i2csim::device_at(0xA0)->kind(), "24c02");
    EXPECT_EQ(i2csim::now_ns(), i2csim::round_trip_ns());  // only the FT_Open so far
}
