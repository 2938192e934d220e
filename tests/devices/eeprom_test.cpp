// The serial EEPROM driver against simulated 24Cxx chips: the address mode chosen by type,
// the bus address and word-address bytes on each side of every block boundary, masking,
// acknowledge polling and its bound, failures, and write/read round trips.
#include "eeprom.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_log.h"
#include "serial_eeprom.h"
#include "sim_bench.h"
#include "timing.h"

namespace {

// The polling bound holds on the fastest adapter: each poll is at least three library calls
// of the shortest round trip, and all polls together outlast the longest write cycle of the
// 24Cxx parts ten times over.
constexpr std::uint64_t kLongestWriteCycleNs = 10'000'000;
constexpr std::uint64_t kPollMargin = 10;
static_assert(std::uint64_t{EEPROM_POLL_LIMIT} * 3 * i2csim::timing::kShortestRoundTripNs >=
              kPollMargin * kLongestWriteCycleNs);
static_assert(std::ranges::all_of(i2csim::kEepromParts,
                                  [](const i2csim::EepromPart& part) {
                                      return part.write_cycle_us * std::uint64_t{1000} <=
                                             kLongestWriteCycleNs;
                                  }),
              "a model's write cycle is longer than the one the polling bound was sized for");

i2csim::SerialEeprom& chip(int address) {
    auto* model = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(address));
    if (model == nullptr) throw std::runtime_error("no serial EEPROM at that address");
    return *model;
}

std::string hex(int byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

bool bus_at_rest() {
    return i2csim::open_transaction().empty() && !i2csim::wires().scl && i2csim::wires().sda;
}

// A bench whose devices a table case names.
template <typename Case>
using EepromBench = TableBench<Case>;

}  // namespace

// --- No type: nothing at all reaches the adapter ------------------------------------------

namespace {

struct NoTypeCase {
    const char* name;
    std::function<void()> choose;
};

const NoTypeCase kNoTypeCases[] = {
    {"before_any_type", [] {}},
    {"type_0", [] { eeprom_set_type(0); }},
    {"type_4", [] { eeprom_set_type(4); }},
    {"type_1_then_4",
     [] {
         eeprom_set_type(1);
         eeprom_set_type(4);
     }},
};

class EepromNoType : public SimBench, public ::testing::WithParamInterface<NoTypeCase> {
  protected:
    EepromNoType() : SimBench("24c16@0xA0") {}
};

}  // namespace

TEST_P(EepromNoType, ReturnsTwoWithoutALibraryCall) {
    GetParam().choose();
    int value = -1;
    EXPECT_EQ(eeprom_read_byte(0x10, &value), 2);
    EXPECT_EQ(value, -1) << "the output is left untouched";
    EXPECT_EQ(eeprom_write_byte(0x10, 0x55), 2);
    EXPECT_TRUE(i2csim::calls().empty());
    EXPECT_EQ(chip(0xA0).peek(0x10), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromNoType, ::testing::ValuesIn(kNoTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Addressing: bus address and word-address bytes ---------------------------------------

namespace {

constexpr const char* kSixteenKbit = "24c16@0xA0";              // mode 1: 0xA0..0xAE
constexpr const char* kTwoMegabytes = "24m02@0xA0,24m02@0xA8";  // mode 2: 0xA0..0xAE

struct AddressCase {
    const char* name;
    const char* devices;
    int type;
    int address;
    const char* sent;  // the bus address and word-address bytes as the log shows them
    int chip;          // the base address of the chip that holds the byte
    int chip_address;  // where in that chip
};

const AddressCase kAddressCases[] = {
    // Mode 1 (types 1 and 2): a block of 256 bytes per bus address.
    {"m1_0x0FF", kSixteenKbit, 1, 0x0FF, "A0+ FF+", 0xA0, 0x0FF},
    {"m1_0x100", kSixteenKbit, 2, 0x100, "A2+ 00+", 0xA0, 0x100},
    {"m1_0x1FF", kSixteenKbit, 1, 0x1FF, "A2+ FF+", 0xA0, 0x1FF},
    {"m1_0x200", kSixteenKbit, 2, 0x200, "A4+ 00+", 0xA0, 0x200},
    {"m1_0x2FF", kSixteenKbit, 1, 0x2FF, "A4+ FF+", 0xA0, 0x2FF},
    {"m1_0x300", kSixteenKbit, 2, 0x300, "A6+ 00+", 0xA0, 0x300},
    {"m1_0x3FF", kSixteenKbit, 1, 0x3FF, "A6+ FF+", 0xA0, 0x3FF},
    {"m1_0x400", kSixteenKbit, 2, 0x400, "A8+ 00+", 0xA0, 0x400},
    {"m1_0x4FF", kSixteenKbit, 1, 0x4FF, "A8+ FF+", 0xA0, 0x4FF},
    {"m1_0x500", kSixteenKbit, 2, 0x500, "AA+ 00+", 0xA0, 0x500},
    {"m1_0x5FF", kSixteenKbit, 1, 0x5FF, "AA+ FF+", 0xA0, 0x5FF},
    {"m1_0x600", kSixteenKbit, 2, 0x600, "AC+ 00+", 0xA0, 0x600},
    {"m1_0x6FF", kSixteenKbit, 1, 0x6FF, "AC+ FF+", 0xA0, 0x6FF},
    {"m1_0x700", kSixteenKbit, 2, 0x700, "AE+ 00+", 0xA0, 0x700},
    {"m1_0x7FF_last", kSixteenKbit, 1, 0x7FF, "AE+ FF+", 0xA0, 0x7FF},
    // 11 address bits: 0x800 wraps to 0, higher bits are dropped.
    {"m1_0x800_wraps_to_0", kSixteenKbit, 1, 0x800, "A0+ 00+", 0xA0, 0x000},
    {"m1_0xFC3FF_is_0x3FF", kSixteenKbit, 2, 0xFC3FF, "A6+ FF+", 0xA0, 0x3FF},
    // Mode 2 (type 3): a block of 64 KiB per bus address.
    {"m2_0x0FFFF", kTwoMegabytes, 3, 0x0FFFF, "A0+ FF+ FF+", 0xA0, 0x0FFFF},
    {"m2_0x10000", kTwoMegabytes, 3, 0x10000, "A2+ 00+ 00+", 0xA0, 0x10000},
    {"m2_0x1FFFF", kTwoMegabytes, 3, 0x1FFFF, "A2+ FF+ FF+", 0xA0, 0x1FFFF},
    {"m2_0x20000", kTwoMegabytes, 3, 0x20000, "A4+ 00+ 00+", 0xA0, 0x20000},
    {"m2_0x2FFFF", kTwoMegabytes, 3, 0x2FFFF, "A4+ FF+ FF+", 0xA0, 0x2FFFF},
    {"m2_0x30000", kTwoMegabytes, 3, 0x30000, "A6+ 00+ 00+", 0xA0, 0x30000},
    {"m2_0x3FFFF", kTwoMegabytes, 3, 0x3FFFF, "A6+ FF+ FF+", 0xA0, 0x3FFFF},
    {"m2_0x40000", kTwoMegabytes, 3, 0x40000, "A8+ 00+ 00+", 0xA8, 0x00000},
    {"m2_0x4FFFF", kTwoMegabytes, 3, 0x4FFFF, "A8+ FF+ FF+", 0xA8, 0x0FFFF},
    {"m2_0x50000", kTwoMegabytes, 3, 0x50000, "AA+ 00+ 00+", 0xA8, 0x10000},
    {"m2_0x5FFFF", kTwoMegabytes, 3, 0x5FFFF, "AA+ FF+ FF+", 0xA8, 0x1FFFF},
    {"m2_0x60000", kTwoMegabytes, 3, 0x60000, "AC+ 00+ 00+", 0xA8, 0x20000},
    {"m2_0x6FFFF", kTwoMegabytes, 3, 0x6FFFF, "AC+ FF+ FF+", 0xA8, 0x2FFFF},
    {"m2_0x70000", kTwoMegabytes, 3, 0x70000, "AE+ 00+ 00+", 0xA8, 0x30000},
    // Bits 18..16 = 001, 15..8 = 0x23, 7..0 = 0x45; bit 19 is dropped.
    {"m2_0x12345", kTwoMegabytes, 3, 0x12345, "A2+ 23+ 45+", 0xA0, 0x12345},
    {"m2_0x92345_drops_bit_19", kTwoMegabytes, 3, 0x92345, "A2+ 23+ 45+", 0xA0, 0x12345},
    {"m2_0x80000_wraps_to_0", kTwoMegabytes, 3, 0x80000, "A0+ 00+ 00+", 0xA0, 0x00000},
};

using EepromAddressing = EepromBench<AddressCase>;

}  // namespace

TEST_P(EepromAddressing, ReadAndWriteReachTheSameByte) {
    const AddressCase& c = GetParam();
    eeprom_set_type(c.type);
    chip(c.chip).poke(c.chip_address, 0x5A);
    const std::string sent = c.sent;
    const int a = std::stoi(sent.substr(0, 2), nullptr, 16);

    int value = -1;
    EXPECT_EQ(eeprom_read_byte(c.address, &value), 0);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(i2csim::transactions(), Lines{"S " + sent + " Sr " + hex(a + 1) + "+ 5A- P"});

    i2csim::clear_records();
    EXPECT_EQ(eeprom_write_byte(c.address, 0xC3), 0);
    ASSERT_FALSE(i2csim::transactions().empty());
    EXPECT_EQ(i2csim::transactions().front(), "S " + sent + " C3+ P");
    EXPECT_EQ(chip(c.chip).peek(c.chip_address), 0xC3);
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromAddressing, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

class EepromOn24c02 : public SimBench {
  protected:
    EepromOn24c02() : SimBench("24c02@0xA0") {}
};

TEST_F(EepromOn24c02, WritesTheLowEightBitsOfTheValue) {
    eeprom_set_type(1);
    chip(0xA0).poke(0x10, 0x00);
    EXPECT_EQ(eeprom_write_byte(0x10, 0x1FF), 0);
    ASSERT_FALSE(i2csim::transactions().empty());
    EXPECT_EQ(i2csim::transactions().front(), "S A0+ 10+ FF+ P");
    EXPECT_EQ(chip(0xA0).peek(0x10), 0xFF);
}

// --- Acknowledge polling -------------------------------------------------------------------

namespace {

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The fastest adapter, so that several polls fit in one write cycle.
class EepromPolling : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(open_bench_round_trip("24c02@0xA0", 100), 0);
        i2csim::clear_records();
        eeprom_set_type(1);
    }
};

}  // namespace

TEST_F(EepromPolling, RepeatsTheStartUntilTheChipAnswers) {
    EXPECT_EQ(eeprom_write_byte(0x10, 0x5A), 0);
    const Lines& lines = i2csim::transactions();
    ASSERT_EQ(lines.size(), 2u) << "the write, then one transaction of polls";
    EXPECT_EQ(lines[0], "S A0+ 10+ 5A+ P");
    // Each poll a START and the address byte; only the last is acknowledged, then the stop.
    const int refused = count(lines[1], "A0-");
    EXPECT_GE(refused, 2);
    std::string polls = "S A0-";
    for (int i = 1; i < refused; ++i) polls += " Sr A0-";
    EXPECT_EQ(lines[1], polls + " Sr A0+ P");
    EXPECT_FALSE(chip(0xA0).busy());
    EXPECT_EQ(chip(0xA0).peek(0x10), 0x5A);
    EXPECT_TRUE(bus_at_rest());
}

// A chip that never answers again (taken away during its write cycle): the three bytes of
// the write are acknowledged, then nothing.
TEST_F(EepromPolling, GivesUpAfterTheBound) {
    ASSERT_EQ(i2csim::set_faults("nack-after=3"), "");
    EXPECT_EQ(eeprom_write_byte(0x10, 0x5A), 1);
    std::string polls = "S A0-";
    for (int i = 1; i < EEPROM_POLL_LIMIT; ++i) polls += " Sr A0-";
    EXPECT_EQ(i2csim::transactions(), (Lines{"S A0+ 10+ 5A+ P", polls + " P"}));
    EXPECT_TRUE(bus_at_rest());
}

// --- Not acknowledged within the transaction ----------------------------------------------

namespace {

struct FailureCase {
    const char* name;
    const char* devices;
    int type;
    bool write;      // eeprom_write_byte(0x10, 0x5A), else eeprom_read_byte(0x10, ...)
    int nack_after;  // bytes acknowledged before the chip stops answering
    const char* transaction;
};

constexpr const char* kOneByte = "24c02@0xA0";
constexpr const char* kTwoBytes = "24c64@0xA0";

const FailureCase kFailureCases[] = {
    {"read_m1_address", kOneByte, 1, false, 0, "S A0- P"},
    {"read_m1_word", kOneByte, 1, false, 1, "S A0+ 10- P"},
    {"read_m1_read_address", kOneByte, 1, false, 2, "S A0+ 10+ Sr A1- P"},
    {"read_m2_address", kTwoBytes, 3, false, 0, "S A0- P"},
    {"read_m2_word_high", kTwoBytes, 3, false, 1, "S A0+ 00- P"},
    {"read_m2_word_low", kTwoBytes, 3, false, 2, "S A0+ 00+ 10- P"},
    {"read_m2_read_address", kTwoBytes, 3, false, 3, "S A0+ 00+ 10+ Sr A1- P"},
    {"write_m1_address", kOneByte, 1, true, 0, "S A0- P"},
    {"write_m1_word", kOneByte, 1, true, 1, "S A0+ 10- P"},
    {"write_m1_data", kOneByte, 1, true, 2, "S A0+ 10+ 5A- P"},
    {"write_m2_address", kTwoBytes, 3, true, 0, "S A0- P"},
    {"write_m2_word_high", kTwoBytes, 3, true, 1, "S A0+ 00- P"},
    {"write_m2_word_low", kTwoBytes, 3, true, 2, "S A0+ 00+ 10- P"},
    {"write_m2_data", kTwoBytes, 3, true, 3, "S A0+ 00+ 10+ 5A- P"},
};

using EepromNotAcknowledged = EepromBench<FailureCase>;

}  // namespace

TEST_P(EepromNotAcknowledged, StopsAndReturnsOneWithoutPolling) {
    const FailureCase& c = GetParam();
    eeprom_set_type(c.type);
    chip(0xA0).poke(0x10, 0x77);
    ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(c.nack_after)), "");
    int value = -1;
    EXPECT_EQ(c.write ? eeprom_write_byte(0x10, 0x5A) : eeprom_read_byte(0x10, &value), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{c.transaction});
    EXPECT_EQ(value, c.write ? -1 : 0);
    EXPECT_EQ(chip(0xA0).peek(0x10), 0x77);
    EXPECT_TRUE(bus_at_rest());
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromNotAcknowledged, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Round trips ---------------------------------------------------------------------------

TEST_F(EepromOn24c02, EveryByteWrittenReadsBack) {
    eeprom_set_type(2);
    for (int a = 0; a < 256; ++a) ASSERT_EQ(eeprom_write_byte(a, a ^ 0xA5), 0) << a;
    for (int a = 0; a < 256; ++a) {
        int value = -1;
        ASSERT_EQ(eeprom_read_byte(a, &value), 0) << a;
        EXPECT_EQ(value, a ^ 0xA5) << a;
        EXPECT_EQ(chip(0xA0).peek(a), a ^ 0xA5) << a;
    }
}

namespace {

struct RoundTripCase {
    const char* name;
    const char* devices;
    int type;
    std::vector<int> addresses;
};

const RoundTripCase kRoundTripCases[] = {
    {"24c16_every_block",
     kSixteenKbit,
     1,
     {0x000, 0x0FF, 0x100, 0x2AB, 0x3FF, 0x400, 0x5C3, 0x6EE, 0x700, 0x7FF}},
    {"24c512_and_24m02",
     "24c512@0xA0,24m02@0xA8",
     3,
     {0x00000, 0x0ABCD, 0x0FFFF, 0x40000, 0x4FFFF, 0x51234, 0x60000, 0x7FFFF}},
};

using EepromRoundTrip = EepromBench<RoundTripCase>;

}  // namespace

// All bytes written first, then read: a byte landing on another's place would show.
TEST_P(EepromRoundTrip, BytesReadBackAsWritten) {
    const RoundTripCase& c = GetParam();
    eeprom_set_type(c.type);
    const auto value_for = [](std::size_t i) { return static_cast<int>(0x11 * (i + 1)); };
    for (std::size_t i = 0; i < c.addresses.size(); ++i) {
        ASSERT_EQ(eeprom_write_byte(c.addresses[i], value_for(i)), 0) << c.addresses[i];
    }
    for (std::size_t i = 0; i < c.addresses.size(); ++i) {
        int value = -1;
        ASSERT_EQ(eeprom_read_byte(c.addresses[i], &value), 0) << c.addresses[i];
        EXPECT_EQ(value, value_for(i)) << c.addresses[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });
