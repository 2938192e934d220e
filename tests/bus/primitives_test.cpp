// The bus primitives: the exact pin bytes each one writes, how they are grouped into library
// calls, and what the bus makes of them.
#include <functional>
#include <string>

#include "call_log.h"
#include "sim_bench.h"

namespace {

struct PrimitiveCase {
    const char* name;
    std::function<void()> run;
    Lines calls;
};

// Bit 1, bit 0 of a data byte or an acknowledge slot: three pin states each.
const std::string kReadBit[] = {"write 02 03", "sample", "write 02"};

Lines read_byte_calls() {
    Lines calls;
    for (int bit = 0; bit < 8; ++bit)
        calls.insert(calls.end(), std::begin(kReadBit), std::end(kReadBit));
    return calls;
}

const PrimitiveCase kPrimitiveCases[] = {
    {"start", [] { i2c_start(); }, {"write 02 03 01 00"}},
    {"stop", [] { i2c_stop(); }, {"write 00 01 03 02"}},
    {"ack", [] { i2c_send_ack(0); }, {"write 00 01 00"}},
    {"nack", [] { i2c_send_ack(1); }, {"write 02 03 02"}},
    {"ack_only_bit0_counts", [] { i2c_send_ack(2); }, {"write 00 01 00"}},
    {"nack_only_bit0_counts", [] { i2c_send_ack(-1); }, {"write 02 03 02"}},
    {"write_byte_low_8_bits",
     [] { i2c_write_byte(0x1A5); },
     {"write 02 03 02 00 01 00 02 03 02 00 01 00 00 01 00 02 03 02 00 01 00 02 03 02"}},
    {"read_bit", [] { i2c_read_bit(); }, Lines(std::begin(kReadBit), std::end(kReadBit))},
    {"read_byte", [] { i2c_read_byte(); }, read_byte_calls()},
    {"write_pins_low_8_bits", [] { i2c_write_pins(0x1F3); }, {"write F3"}},
    {"read_sda", [] { i2c_read_sda(); }, {"sample"}},
};

class Primitive : public BusEmpty, public ::testing::WithParamInterface<PrimitiveCase> {};

}  // namespace

TEST_P(Primitive, WritesItsPinStatesInTheExpectedCalls) {
    GetParam().run();
    EXPECT_EQ(call_log(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Bus, Primitive, ::testing::ValuesIn(kPrimitiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a device on the wires makes of the primitives.
TEST_F(ClockPresent, AddressedClockAcknowledgesAndByteGoesOutMsbFirst) {
    i2c_start();
    i2c_write_byte(0x1A0);  // only the low 8 bits: the clock's write address
    EXPECT_EQ(i2c_read_bit(), 0) << "the clock pulls SDA low in the acknowledge slot";
    i2c_write_byte(0x10);
    EXPECT_EQ(i2c_read_bit(), 0);
    i2c_stop();
    EXPECT_EQ(i2csim::transactions(), Lines{"S A0+ 10+ P"});
}

TEST_F(BusEmpty, NothingAnswersSoSdaReadsHigh) {
    i2c_start();
    i2c_write_byte(0x1A5);
    EXPECT_EQ(i2c_read_bit(), 1);
    EXPECT_EQ(i2c_read_byte(), 0xFF);
    EXPECT_EQ(i2c_read_sda(), 1);
    i2c_stop();
    EXPECT_EQ(i2csim::transactions(), Lines{"S A5- P"});
}

TEST_F(BusEmpty, BusRestsWithSdaHighAndSclLowAfterStop) {
    i2c_start();
    const i2csim::Wires during = i2csim::wires();
    EXPECT_FALSE(during.scl);
    EXPECT_FALSE(during.sda);
    i2c_stop();
    const i2csim::Wires after = i2csim::wires();
    EXPECT_FALSE(after.scl);
    EXPECT_TRUE(after.sda);
}

// A sample lost while reading a byte has no status of its own: the next acknowledge slot
// reads as not-acknowledged although the device acknowledged, and only that one.
TEST_F(ClockPresent, SampleFailedInAReadIsReportedByTheNextAcknowledgeSlot) {
    i2c_start();
    i2c_write_byte(0xA1);
    ASSERT_EQ(i2c_read_ack(), 0);
    ASSERT_EQ(i2csim::set_faults("fail-sample=3"), "");
    i2c_read_byte();
    i2c_send_ack(1);
    i2c_stop();
    i2c_start();
    i2c_write_byte(0xA0);
    EXPECT_EQ(i2c_read_bit(), 0) << "the clock acknowledges; i2c_read_bit keeps no memory";
    i2c_write_byte(0x10);
    EXPECT_EQ(i2c_read_ack(), 1) << "the failed sample of the read is reported here";
    i2c_write_byte(0x00);
    EXPECT_EQ(i2c_read_ack(), 0) << "reported once";
    i2c_stop();
}

// A failed pin sample reads as SDA released: a lost adapter shows up as a not-acknowledge
// instead of a false acknowledge and a byte of zeros.
TEST_F(ClockPresent, FailedSampleReadsAsSdaHigh) {
    ASSERT_EQ(i2csim::set_faults("fail-sample"), "");
    i2c_start();
    i2c_write_byte(0xA0);
    EXPECT_EQ(i2c_read_bit(), 1) << "the clock acknowledged, but the sample failed";
    EXPECT_EQ(i2c_read_sda(), 1);
    i2c_start();
    i2c_write_byte(0xA1);
    i2c_read_bit();
    EXPECT_EQ(i2c_read_byte(), 0xFF);
    i2c_send_ack(1);
    i2c_stop();
    for (const i2csim::Call& call : i2csim::calls()) {
        if (call.kind == i2csim::CallKind::GetBitMode) {
            EXPECT_NE(call.status, 0u);
        }
    }
}

// --- i2c_adapter_lost: a failed library call apart from a device's not-acknowledge --------

namespace {

struct LostCase {
    const char* name;
    const char* faults;  // set after the open; counts start there
    int lost;            // i2c_adapter_lost after the clock's address byte and a stop
};

const LostCase kLostCases[] = {
    {"every_call_succeeds", "", 0},
    {"not_acknowledged", "nack-after=0", 0},
    {"sample_fails", "fail-sample=1", 1},
    // The start goes out; the address byte's write is the first call to fail.
    {"write_fails", "unplug-after=1", 1},
};

class AdapterLost : public ClockPresent, public ::testing::WithParamInterface<LostCase> {};

}  // namespace

TEST_P(AdapterLost, SaysWhetherALibraryCallFailed) {
    ASSERT_EQ(i2c_adapter_lost(), 0) << "after a clean open";
    ASSERT_EQ(i2csim::set_faults(GetParam().faults), "");
    i2c_start();
    i2c_write_byte(0xA0);
    i2c_read_ack();
    i2c_stop();
    const std::size_t calls = i2csim::calls().size();
    EXPECT_EQ(i2c_adapter_lost(), GetParam().lost);
    EXPECT_EQ(i2csim::calls().size(), calls) << "the query makes no library call";
}

INSTANTIATE_TEST_SUITE_P(Bus, AdapterLost, ::testing::ValuesIn(kLostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One failed sample is enough, and it stays reported after calls that succeed again.
TEST_F(ClockPresent, AdapterLostStaysSetOnceACallFailed) {
    ASSERT_EQ(i2csim::set_faults("fail-sample=2"), "");
    i2c_start();
    i2c_write_byte(0xA1);
    ASSERT_EQ(i2c_read_ack(), 0);
    EXPECT_EQ(i2c_adapter_lost(), 0);
    i2c_read_byte();  // its first sample is the second one: it fails
    EXPECT_EQ(i2c_adapter_lost(), 1);
    i2c_send_ack(1);
    i2c_stop();
    i2c_start();
    i2c_write_byte(0xA0);
    EXPECT_EQ(i2c_read_ack(), 1) << "the failed sample reported at the next slot";
    i2c_stop();
    i2c_start();
    i2c_write_byte(0xA0);
    EXPECT_EQ(i2c_read_ack(), 0);
    i2c_stop();
    EXPECT_EQ(i2c_adapter_lost(), 1);
}
