// The I/O expander driver against the simulated chips: each operation's transaction byte
// for byte, the selector's address in both ranges, a not-acknowledge at every byte it
// sends, and the port's wired-AND seen through a write and a read.
#include "expander.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "call_log.h"
#include "pcf8574.h"
#include "sim_bench.h"

namespace {

i2csim::Pcf8574& expander_chip(int address) {
    auto* chip = dynamic_cast<i2csim::Pcf8574*>(i2csim::device_at(address));
    if (chip == nullptr) throw std::runtime_error("no expander at " + std::to_string(address));
    return *chip;
}

// A driver call; a read leaves its output in `value`, which starts at -1.
using Run = std::function<int(int& value)>;

// Two chips of the first range and one of the second, with pins 7 and 0 of that one held
// low from outside.
class ExpandersPresent : public SimBench {
  protected:
    ExpandersPresent() : SimBench("pcf8574@0x40, pcf8574@0x4A, pcf8574a@0x7A:inputs=0x81") {}
};

}  // namespace

// --- Each operation's transaction ---------------------------------------------------------

namespace {

struct TransactionCase {
    const char* name;
    Run run;
    Lines transactions;
    int value;  // a read's output; -1 (untouched) for a write
};

class ExpanderTransactions : public ExpandersPresent,
                             public ::testing::WithParamInterface<TransactionCase> {};

const TransactionCase kTransactionCases[] = {
    // Selector 5: pins 101 in the first range; only the low 8 bits of the value go out.
    {"write_sends_the_low_8_bits",
     [](int&) { return expander_write(5, 0x1F0); },
     {"S 4A+ F0+ P"},
     -1},
    // Selector 13: pins 101 in the second range; the pins held low read as 0.
    {"read_second_range", [](int& v) { return expander_read(13, &v); }, {"S 7B+ 7E- P"}, 0x7E},
    // Bits above 3 are ignored: 16 is selector 0.
    {"selector_16_writes_as_0", [](int&) { return expander_write(16, 0x55); }, {"S 40+ 55+ P"}, -1},
    {"selector_16_reads_as_0", [](int& v) { return expander_read(16, &v); }, {"S 41+ FF- P"}, 0xFF},
};

}  // namespace

TEST_P(ExpanderTransactions, SendsExactlyItsBytes) {
    int value = -1;
    EXPECT_EQ(GetParam().run(value), 0);
    EXPECT_EQ(i2csim::transactions(), GetParam().transactions);
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Expander, ExpanderTransactions, ::testing::ValuesIn(kTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The selector reaches each of the sixteen addresses ----------------------------------

namespace {

// Selectors 0 to 15, in order.
constexpr int kAddresses[16] = {0x40, 0x42, 0x44, 0x46, 0x48, 0x4A, 0x4C, 0x4E,
                                0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, 0x7C, 0x7E};

class ExpandersAtEveryAddress : public SimBench {
  protected:
    ExpandersAtEveryAddress()
        : SimBench(
              "pcf8574@0x40,pcf8574@0x42,pcf8574@0x44,pcf8574@0x46,"
              "pcf8574@0x48,pcf8574@0x4A,pcf8574@0x4C,pcf8574@0x4E,"
              "pcf8574a@0x70,pcf8574a@0x72,pcf8574a@0x74,pcf8574a@0x76,"
              "pcf8574a@0x78,pcf8574a@0x7A,pcf8574a@0x7C,pcf8574a@0x7E") {}
};

}  // namespace

// Every write carries a value no other write uses, so a selector reaching the wrong chip
// leaves the right one's latch short of it.
TEST_F(ExpandersAtEveryAddress, EachSelectorReachesItsOwnChip) {
    int round = 0;
    for (const int high : {0, 16, 0x100, -16}) {  // bits above 3, the sign included
        for (int s = 0; s < 16; ++s) {
            SCOPED_TRACE("selector " + std::to_string(high + s));
            const int written = round * 16 + s;
            ASSERT_EQ(expander_write(high + s, written), 0);
            EXPECT_EQ(expander_chip(kAddresses[s]).latch(), written);
            int value = -1;
            ASSERT_EQ(expander_read(high + s, &value), 0);
            EXPECT_EQ(value, written);
        }
        ++round;
    }
}

// --- Not acknowledged ---------------------------------------------------------------------

namespace {

struct NackCase {
    const char* name;
    int acknowledged;  // bytes the chip acknowledges before it stops
    Run run;
    Lines transactions;
    int value;  // a read's output after the failure; -1 (untouched) for a write
};

class ExpanderNotAcknowledged : public ExpandersPresent,
                                public ::testing::WithParamInterface<NackCase> {};

const NackCase kNackCases[] = {
    {"write_at_the_address", 0, [](int&) { return expander_write(0, 0x55); }, {"S 40- P"}, -1},
    {"write_at_the_value", 1, [](int&) { return expander_write(0, 0x55); }, {"S 40+ 55- P"}, -1},
    {"read_at_the_address", 0, [](int& v) { return expander_read(0, &v); }, {"S 41- P"}, 0},
};

}  // namespace

TEST_P(ExpanderNotAcknowledged, StopsAndReturnsOne) {
    const NackCase& c = GetParam();
    ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(c.acknowledged)), "");
    int value = -1;
    EXPECT_EQ(c.run(value), 1);
    EXPECT_EQ(i2csim::transactions(), c.transactions);
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Expander, ExpanderNotAcknowledged, ::testing::ValuesIn(kNackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusEmpty, NoExpanderFailsAtTheAddressByte) {
    int value = -1;
    EXPECT_EQ(expander_read(0, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(expander_write(0, 0x55), 1);
    EXPECT_EQ(i2csim::transactions(), (Lines{"S 41- P", "S 40- P"}));
}

// --- The port: latch and inputs -------------------------------------------------------------

namespace {

struct PortCase {
    const char* name;
    int selector;
    int address;
    int written;   // the latch
    int held_low;  // pins pulled low from outside
    Lines transactions;
    int read;  // latch & ~held_low
};

class ExpanderPort : public SimBench, public ::testing::WithParamInterface<PortCase> {
  protected:
    ExpanderPort() : SimBench("pcf8574@0x44,pcf8574a@0x76") {}
};

const PortCase kPortCases[] = {
    {"first_range", 2, 0x44, 0xF0, 0x3C, {"S 44+ F0+ P", "S 45+ C0- P"}, 0xC0},
    {"second_range", 11, 0x76, 0x0F, 0x05, {"S 76+ 0F+ P", "S 77+ 0A- P"}, 0x0A},
    {"every_pin_an_input", 11, 0x76, 0xFF, 0xA5, {"S 76+ FF+ P", "S 77+ 5A- P"}, 0x5A},
};

}  // namespace

TEST_P(ExpanderPort, ReadsTheWiredAndOfLatchAndInputs) {
    const PortCase& c = GetParam();
    ASSERT_EQ(expander_write(c.selector, c.written), 0);
    expander_chip(c.address).set_inputs(static_cast<std::uint8_t>(c.held_low));
    int value = -1;
    ASSERT_EQ(expander_read(c.selector, &value), 0);
    EXPECT_EQ(value, c.read);
    EXPECT_EQ(expander_chip(c.address).latch(), c.written) << "a read leaves the latch alone";
    EXPECT_EQ(i2csim::transactions(), c.transactions);
}

INSTANTIATE_TEST_SUITE_P(Expander, ExpanderPort, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });
