// The I/O expander models: power-up state, the latch and the wired-AND with the pins held
// low from outside, several bytes in one write or one read, and the device settings of both
// kinds (addresses, the inputs= parameter).
#include "pcf8574.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_log.h"
#include "sim_test.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

i2csim::Pcf8574& expander_model(int address) {
    auto* model = dynamic_cast<i2csim::Pcf8574*>(i2csim::device_at(address));
    if (model == nullptr)
        throw std::runtime_error("no expander model at " + std::to_string(address));
    return *model;
}

// Reads `n` bytes from the chip at write address `address`, through the bus.
std::vector<int> port_read(int address, int n) {
    if (send_bytes({address + 1}, false) != 1) return {};
    return read_bytes(n);
}

class Pcf8574Pair : public SimBench {
  protected:
    Pcf8574Pair() : SimBench("pcf8574@0x40,pcf8574a@0x7E") {}
};

}  // namespace

TEST_F(Pcf8574Pair, PowersUpHigh) {
    for (const int address : {0x40, 0x7E}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(expander_model(address).latch(), 0xFF);
        EXPECT_EQ(expander_model(address).inputs(), 0x00);
        EXPECT_EQ(port_read(address, 1), std::vector<int>{0xFF});
    }
    EXPECT_STREQ(expander_model(0x40).kind(), "pcf8574");
    EXPECT_STREQ(expander_model(0x7E).kind(), "pcf8574a");
}

TEST_F(Pcf8574Pair, ReadsTheWiredAndOfLatchAndInputs) {
    struct Case {
        std::uint8_t latch, held_low, pins;
    };
    for (const Case c : {Case{0xFF, 0x00, 0xFF}, Case{0x00, 0x00, 0x00}, Case{0x00, 0xFF, 0x00},
                         Case{0xF0, 0x3C, 0xC0}, Case{0x0F, 0xF0, 0x0F}}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "latch " << int{c.latch} << ", held low " << int{c.held_low});
        ASSERT_EQ(send_bytes({0x7E, c.latch}), 2);
        expander_model(0x7E).set_inputs(c.held_low);
        EXPECT_EQ(port_read(0x7E, 1), std::vector<int>{c.pins});
        EXPECT_EQ(expander_model(0x7E).pins(), c.pins);
        EXPECT_EQ(expander_model(0x7E).latch(), c.latch) << "the inputs never change the latch";
    }
    EXPECT_EQ(expander_model(0x40).latch(), 0xFF) << "the other chip was never addressed";
}

TEST_F(Pcf8574Pair, WriteLatchesEachByteInTurn) {
    i2c_start();
    ASSERT_TRUE(transfer_send(0x40));
    EXPECT_EQ(expander_model(0x40).latch(), 0xFF) << "the address byte alone changes nothing";
    for (const int value : {0x12, 0x00, 0xA5}) {
        ASSERT_TRUE(transfer_send(value));
        EXPECT_EQ(expander_model(0x40).latch(), value);
        EXPECT_EQ(expander_model(0x40).pins(), value);
    }
    i2c_stop();
    EXPECT_EQ(expander_model(0x40).latch(), 0xA5) << "the last byte stays";
    EXPECT_EQ(i2csim::transactions(), Lines{"S 40+ 12+ 00+ A5+ P"});
}

// Each byte of one read is a fresh sample of the pins, taken as the chip starts to send it:
// at the end of the acknowledge slot before it.
TEST_F(Pcf8574Pair, ReadSamplesThePinsForEachByte) {
    i2csim::Pcf8574& chip = expander_model(0x40);
    ASSERT_EQ(send_bytes({0x41}, false), 1);  // the address's acknowledge samples 0xFF
    chip.set_inputs(0x0C);
    EXPECT_EQ(transfer_read_then_ack(), 0xFF);  // its acknowledge samples 0xF3
    chip.set_inputs(0x80);
    EXPECT_EQ(transfer_read_then_ack(), 0xF3);  // and this one 0x7F
    EXPECT_EQ(transfer_read_then_nack(), 0x7F);
    i2c_stop();
    EXPECT_EQ(i2csim::transactions(), Lines{"S 41+ FF+ F3+ 7F- P"});
    EXPECT_EQ(chip.latch(), 0xFF);
}

// --- Settings -----------------------------------------------------------------------------

namespace {

struct InputsCase {
    const char* name;
    std::string devices;
    int address;
    std::uint8_t held_low;
};

class Pcf8574Inputs : public ::testing::TestWithParam<InputsCase> {};

const InputsCase kInputsCases[] = {
    {"hex", "pcf8574@0x40:inputs=0xF0", 0x40, 0xF0},
    {"decimal", "pcf8574a@0x70:inputs=15", 0x70, 0x0F},
    {"upper_case_and_blanks", "pcf8574@0x4E : inputs = 0XfF", 0x4E, 0xFF},
    {"zero", "pcf8574a@0x7E:inputs=0", 0x7E, 0x00},
    {"most", "pcf8574@0x46:inputs=255", 0x46, 0xFF},
};

}  // namespace

TEST_P(Pcf8574Inputs, HoldPinsLowFromPowerUp) {
    const InputsCase& c = GetParam();
    CaptureStderr();
    ASSERT_EQ(open_bench(c.devices), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(expander_model(c.address).inputs(), c.held_low);
    EXPECT_EQ(expander_model(c.address).latch(), 0xFF);
    EXPECT_EQ(port_read(c.address, 1), std::vector<int>{0xFF & ~c.held_low});
}

INSTANTIATE_TEST_SUITE_P(Pcf8574, Pcf8574Inputs, ::testing::ValuesIn(kInputsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pcf8574Settings, BothKindsAtEveryEndOfTheirRanges) {
    CaptureStderr();
    ASSERT_EQ(open_bench("pcf8574@0x40,pcf8574@0x4E,pcf8574a@0x70,pcf8574a@0x7E"), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    for (int address = 0; address < 256; address += 2) {
        const bool taken = address == 0x40 || address == 0x4E || address == 0x70 || address == 0x7E;
        EXPECT_EQ(i2csim::device_at(address) != nullptr, taken) << address;
    }
}

namespace {

const std::string kPcf8574Answers =
    "pcf8574 answers 0x40, 0x42, 0x44, 0x46, 0x48, 0x4A, 0x4C or 0x4E";
const std::string kPcf8574AAnswers =
    "pcf8574a answers 0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, 0x7C or 0x7E";
const std::string kBadInputs =
    "inputs must be the pins held low from outside, 0 to 255 in decimal or 0x00 to 0xFF in hex "
    "with 0x, e.g. inputs=0xF0";

struct BadDevice {
    const char* name;
    std::string devices;
    std::string why;  // the message after `I2CSIM_DEVICES: "entry": `
};

class Pcf8574BadSetting : public ::testing::TestWithParam<BadDevice> {};

const BadDevice kBadDevices[] = {
    {"pcf8574_at_0x70", "pcf8574@0x70", kPcf8574Answers},
    {"pcf8574_at_0x50", "pcf8574@0x50", kPcf8574Answers},
    {"pcf8574a_at_0x4E", "pcf8574a@0x4E", kPcf8574AAnswers},
    {"pcf8574a_at_0x80", "pcf8574a@0x80", kPcf8574AAnswers},
    {"odd_address", "pcf8574@0x41",
     "the address must be even (the 8-bit write address); " + kPcf8574Answers},
    {"inputs_above_0xFF", "pcf8574@0x40:inputs=0x100", kBadInputs},
    {"inputs_above_255", "pcf8574a@0x70:inputs=256", kBadInputs},
    {"inputs_negative", "pcf8574@0x40:inputs=-1", kBadInputs},
    {"inputs_empty", "pcf8574@0x40:inputs=", kBadInputs},
    {"inputs_hex_without_0x", "pcf8574@0x40:inputs=F0", kBadInputs},
    {"inputs_0x_alone", "pcf8574@0x40:inputs=0x", kBadInputs},
    {"inputs_not_whole", "pcf8574@0x40:inputs=1.5", kBadInputs},
    {"inputs_twice", "pcf8574a@0x70:inputs=1:inputs=2", "inputs is given twice"},
    {"unknown_parameter", "pcf8574@0x40:input=0xF0",
     "unknown parameter \"input\"; pcf8574 takes inputs=<pins held low from outside>"},
    {"unknown_parameter_a", "pcf8574a@0x70:temp=25",
     "unknown parameter \"temp\"; pcf8574a takes inputs=<pins held low from outside>"},
};

}  // namespace

TEST_P(Pcf8574BadSetting, PrintsOneLineAndTheOpenFails) {
    const BadDevice& bad = GetParam();
    CaptureStderr();
    EXPECT_EQ(open_bench(bad.devices), 1);
    EXPECT_EQ(GetCapturedStderr(), "I2CSIM_DEVICES: \"" + bad.devices + "\": " + bad.why + "\n");
    EXPECT_FALSE(i2csim::adapter_open());
}

INSTANTIATE_TEST_SUITE_P(Pcf8574, Pcf8574BadSetting, ::testing::ValuesIn(kBadDevices),
                         [](const auto& info) { return std::string(info.param.name); });
