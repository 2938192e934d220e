// The bus decoder and routing: pin-state sequences written one state at a time, and the
// transaction lines the simulator decodes from them.
#include <string>
#include <vector>

#include "sim_test.h"
#include "waveform.h"

namespace {

using namespace waveform;

// Two states a bit: data set in the same state as SCL rises, the next bit's data in the same
// state as SCL falls; the 9th "bit" releases SDA for the acknowledge slot.
Pins data_with_clock_edges(int value) {
    Pins pins;
    for (int i = 7; i >= 0; --i) {
        const int bit = (value >> i) & 1;
        const int next = i > 0 ? (value >> (i - 1)) & 1 : 1;
        pins.push_back(static_cast<std::uint8_t>(bit * 2 | 1));
        pins.push_back(static_cast<std::uint8_t>(next * 2));
    }
    return pins;
}

void play(const Pins& pins) {
    for (const std::uint8_t p : pins) i2c_write_pins(p);
}

struct WaveformCase {
    const char* name;
    Pins pins;
    std::vector<std::string> transactions;
};

const WaveformCase kWaveforms[] = {
    {"two bytes written",
     kStart + sent(0xA0) + sent(0x10) + sent(0x55) + kStop,
     {"S A0+ 10+ 55+ P"}},
    {"repeated start, one byte read and not acknowledged",
     kStart + sent(0xA0) + sent(0x05) + kStart + sent(0xA1) + bits(0xFF, 8) + kReleasedSlot + kStop,
     {"S A0+ 05+ Sr A1+ 01- P"}},
    {"two bytes read, the first acknowledged",
     kStart + sent(0xA0) + sent(0x05) + kStart + sent(0xA1) + bits(0xFF, 8) + kAckSlot +
         bits(0xFF, 8) + kReleasedSlot + kStop,
     {"S A0+ 05+ Sr A1+ 01+ 01- P"}},
    {"no device at the address", kStart + sent(0x50) + kStop, {"S 50- P"}},
    // No device takes part after a not-acknowledge, but the wires still carry what the master
    // clocks (the fast path sends a whole program at once): shown as any decoder reads it,
    // each byte with the level of its ninth bit.
    {"bytes after a not-acknowledge reach no device and are shown",
     kStart + sent(0x50) + sent(0x10) + kStop,
     {"S 50- 10- P"}},
    {"a byte read after a refused read address, the master's acknowledge low",
     kStart + sent(0x51) + bits(0xFF, 8) + kAckSlot + bits(0xFF, 8) + kReleasedSlot + kStop,
     {"S 51- FF+ FF- P"}},
    {"a partial byte after a not-acknowledge is dropped",
     kStart + sent(0xA0) + sent(0x10) + kStop + kStart + sent(0x50) + sent(0x11) + bits(0x3, 5) +
         kStop,
     {"S A0+ 10+ P", "S 50- 11- P"}},
    {"SDA rising while SCL is high mid-byte is a STOP",
     kStart + bits(0x5, 3) + Pins{0x00, 0x01, 0x03} + bits(0x0, 5) + kReleasedSlot + kStop,
     {"S P"}},
    {"SDA falling while SCL is high mid-byte is a repeated START",
     kStart + bits(0x2, 2) + Pins{0x02, 0x03, 0x01, 0x00} + sent(0xA0) + sent(0x10) + kStop,
     {"S Sr A0+ 10+ P"}},
    {"a partial byte before STOP is dropped",
     kStart + sent(0xA0) + bits(0x1, 4) + kStop,
     {"S A0+ P"}},
    {"SDA changing in the same state as an SCL edge is data, not START or STOP",
     kStart + data_with_clock_edges(0xA0) + Pins{0x03, 0x00, 0x01, 0x03},
     {"S A0+ P"}},
    {"SCL held high with SDA toggling: START, STOP, START, STOP",
     Pins{0x03, 0x01, 0x03, 0x01, 0x03, 0x02},
     {"S P", "S P"}},
};

TEST_F(ClockPresent, WaveformsDecodeToTransactions) {
    for (const WaveformCase& c : kWaveforms) {
        SCOPED_TRACE(c.name);
        i2csim::clear_records();
        play(c.pins);
        EXPECT_EQ(i2csim::transactions(), c.transactions);
        EXPECT_EQ(i2csim::open_transaction(), "");
    }
}

// A device stopped in the middle of a byte it sends (held-bits): SDA low for its bits left,
// released for the acknowledge slot; acknowledged, it sends another byte of zeros; not
// acknowledged, it lets go for good.
TEST_F(ClockPresent, DeviceInterruptedMidByteLetsGoOnlyWhenNotAcknowledged) {
    ASSERT_EQ(i2csim::set_faults("held-bits=3"), "");
    EXPECT_FALSE(i2csim::wires().sda);
    play(bits(0x7, 2));  // SDA released by the master: the device still holds it
    EXPECT_FALSE(i2csim::wires().sda);
    play(bits(0x1, 1));
    EXPECT_TRUE(i2csim::wires().sda) << "three clocks: the byte is out";
    play(kAckSlot);
    EXPECT_FALSE(i2csim::wires().sda) << "acknowledged: another byte follows";
    play(bits(0xFF, 8));
    EXPECT_TRUE(i2csim::wires().sda);
    play(kReleasedSlot + bits(0xFF, 8));
    EXPECT_TRUE(i2csim::wires().sda) << "not acknowledged: let go for good";
    EXPECT_EQ(i2csim::check_models(), "");
}

// A device that dies after its Nth clock holds SDA low for good: no STOP frees it.
TEST_F(ClockPresent, DeviceDeadAfterItsNthClockHoldsSdaForGood) {
    ASSERT_EQ(i2csim::set_faults("sda-stuck-after=4"), "");
    play(bits(0xFF, 3));
    EXPECT_TRUE(i2csim::wires().sda);
    play(bits(0xFF, 1));
    EXPECT_FALSE(i2csim::wires().sda);
    play(kStop + bits(0xFF, 9) + kStop);
    EXPECT_FALSE(i2csim::wires().sda);
    ASSERT_EQ(i2csim::set_faults(""), "");
    EXPECT_TRUE(i2csim::wires().sda) << "the faults cleared, SDA released";
}

TEST_F(ClockPresent, WrongWaveformDoesNotReachTheModel) {
    // Meant as "write 0x77 at 0x10", but SDA rises while SCL is high inside the data byte.
    play(kStart + sent(0xA0) + sent(0x10) + bits(0x3, 3) + Pins{0x00, 0x01, 0x03} + bits(0x17, 5) +
         kReleasedSlot + kStop);
    EXPECT_EQ(i2csim::transactions(), std::vector<std::string>{"S A0+ 10+ P"});
    EXPECT_EQ(clock_model().reg(0x10), 0x00);
}

TEST_F(ClockPresent, TransactionStaysOpenUntilStop) {
    play(kStart + sent(0xA0) + sent(0x10));
    EXPECT_EQ(i2csim::open_transaction(), "S A0+ 10+");
    EXPECT_TRUE(i2csim::transactions().empty());
    play(kStop);
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_EQ(i2csim::transactions(), std::vector<std::string>{"S A0+ 10+ P"});
}

TEST_F(ClockPresent, DriverPrimitivesProduceTheDriversTransactions) {
    ASSERT_EQ(send_bytes({0xA0, 0x02}, false), 2);
    ASSERT_EQ(send_bytes({0xA1}, false), 1);
    read_bytes(2);
    EXPECT_EQ(i2csim::transactions(), std::vector<std::string>{"S A0+ 02+ Sr A1+ 00+ 00- P"});
}

TEST_F(ClockPresent, RepeatedStartRoutesByItsOwnAddress) {
    // A repeated START to an absent device, then back to the clock: the clock's word pointer,
    // set in the first part, survives (a repeated START never resets a model).
    play(kStart + sent(0xA0) + sent(0x05) + kStart + sent(0xB0) + kStart + sent(0xA1) +
         bits(0xFF, 8) + kReleasedSlot + kStop);
    EXPECT_EQ(i2csim::transactions(), std::vector<std::string>{"S A0+ 05+ Sr B0- Sr A1+ 01- P"});
}

class TwoClocks : public SimBench {
  protected:
    TwoClocks() : SimBench("pcf8583@0xA0, pcf8583@0xA2") {}
};

TEST_F(TwoClocks, EachAddressReachesItsOwnDevice) {
    ASSERT_EQ(send_bytes({0xA2, 0x20, 0x5A}), 3);
    EXPECT_EQ(clock_model(0xA2).reg(0x20), 0x5A);
    EXPECT_EQ(clock_model(0xA0).reg(0x20), 0x00);
    EXPECT_EQ(i2csim::transactions(), std::vector<std::string>{"S A2+ 20+ 5A+ P"});
}

}  // namespace
