// The clock/calendar driver against the simulated chip: each operation's transactions byte
// for byte, its arithmetic, and a not-acknowledge at every byte it sends.
#include "clock.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

#include "call_log.h"
#include "pcf8583.h"
#include "sim_bench.h"
#include "transaction_cut.h"

namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;

i2csim::Pcf8583& clock_chip(int address = 0xA0) {
    auto* chip = dynamic_cast<i2csim::Pcf8583*>(i2csim::device_at(address));
    if (chip == nullptr) throw std::runtime_error("no clock chip on the bus");
    return *chip;
}

struct Time {
    int weekday, hours, minutes, seconds;
    bool operator==(const Time&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Time& t) {
    return out << t.weekday << ' ' << t.hours << ':' << t.minutes << ':' << t.seconds;
}

// Every field -1: what a read must overwrite (or clear, after a failure).
constexpr ClockDateTime kUnsetDateTime{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

std::string text(const ClockDateTime& v) {
    char line[96];
    std::snprintf(line, sizeof line, "%d.%d year %d weekday %d %d:%d:%d.%d 12h %d pm %d", v.day,
                  v.month, v.year, v.weekday, v.hours, v.minutes, v.seconds, v.hundredths,
                  v.format_12h, v.pm);
    return line;
}

// 31.12 year 2 weekday 3 13:59:30.25.
constexpr ClockDateTime kNewYearsEve{2, 12, 31, 3, 13, 59, 30, 25, 0, 0};

// Loads the test time with the clock stopped, so reads see exactly the registers written.
void freeze_registers(std::array<std::uint8_t, 7> regs) {
    for (int r = 0; r < 7; ++r) clock_chip().set_reg(r, regs[r]);
}

}  // namespace

// --- Each operation's transactions --------------------------------------------------------

namespace {

struct TransactionCase {
    const char* name;
    std::function<int()> run;
    Lines transactions;
};

class ClockTransactions : public ClockPresent,
                          public ::testing::WithParamInterface<TransactionCase> {};

const TransactionCase kTransactionCases[] = {
    {"start", [] { return clock_start(0); }, {"S A0+ 00+ 00+ P"}},
    {"set_time",
     [] { return clock_set_time(0, 3, 13, 59, 30); },
     {"S A0+ 00+ 80+ 00+ 30+ 59+ 13+ 01+ 60+ P", "S A0+ 00+ 00+ P"}},
    // Inputs clamped to their ranges: weekday 9 -> 6, hours 24 -> 23, minutes -5 -> 0,
    // seconds 75 -> 59.
    {"set_time_clamps",
     [] { return clock_set_time(0, 9, 24, -5, 75); },
     {"S A0+ 00+ 80+ 00+ 59+ 00+ 23+ 01+ C0+ P", "S A0+ 00+ 00+ P"}},
    {"set_time_clamps_low",
     [] { return clock_set_time(0, -1, -2, 60, -3); },
     {"S A0+ 00+ 80+ 00+ 00+ 59+ 00+ 01+ 00+ P", "S A0+ 00+ 00+ P"}},
    {"write_ram_low_8_bits", [] { return clock_write_ram(0, 0x1F0, 0x3AB); }, {"S A0+ F0+ AB+ P"}},
    {"read_ram",
     [] {
         int value = -1;
         return clock_read_ram(0, 0x110, &value);
     },
     {"S A0+ 10+ Sr A1+ 00- P"}},
    {"read_time",
     [] {
         int w, h, m, s;
         return clock_read_time(0, &w, &h, &m, &s);
     },
     {"S A0+ 02+ Sr A1+ 00+ 00+ 00+ 01+ 00- P"}},
    {"selector_2_is_a0", [] { return clock_write_ram(2, 0x20, 0x55); }, {"S A0+ 20+ 55+ P"}},
    // Registers 0x01 to 0x06 in one read, the last byte not acknowledged.
    {"read_datetime",
     [] {
         ClockDateTime value = kUnsetDateTime;
         return clock_read_datetime(0, &value);
     },
     {"S A0+ 01+ Sr A1+ 00+ 00+ 00+ 00+ 01+ 00- P"}},
    // Stopped, hundredths to weekday/month in BCD (year 2 in bits 7-6 of 0xB1, weekday 3 in
    // bits 7-5 of 0x72), then running.
    {"set_datetime",
     [] { return clock_set_datetime(0, &kNewYearsEve); },
     {"S A0+ 00+ 80+ 25+ 30+ 59+ 13+ B1+ 72+ P", "S A0+ 00+ 00+ P"}},
    // Clamped: year 5 -> 3, month 13 -> 12, day 32 -> 31, weekday 9 -> 6, hours 24 -> 23,
    // minutes 60 -> 59, seconds 75 -> 59, hundredths 100 -> 99; always 24-hour format.
    {"set_datetime_clamps",
     [] {
         const ClockDateTime value{5, 13, 32, 9, 24, 60, 75, 100, 1, 1};
         return clock_set_datetime(0, &value);
     },
     {"S A0+ 00+ 80+ 99+ 59+ 59+ 23+ F1+ D2+ P", "S A0+ 00+ 00+ P"}},
    {"set_datetime_clamps_low",
     [] {
         const ClockDateTime value{-1, 0, 0, -1, -2, -5, -3, -9, 0, 0};
         return clock_set_datetime(0, &value);
     },
     {"S A0+ 00+ 80+ 00+ 00+ 00+ 00+ 01+ 01+ P", "S A0+ 00+ 00+ P"}},
    // The 12-hour flag and PM are not written: 13 stays 13, bits 7 and 6 clear.
    {"set_datetime_ignores_12_hour_fields",
     [] {
         const ClockDateTime value{0, 1, 1, 0, 13, 0, 0, 0, 1, 1};
         return clock_set_datetime(0, &value);
     },
     {"S A0+ 00+ 80+ 00+ 00+ 00+ 13+ 01+ 01+ P", "S A0+ 00+ 00+ P"}},
};

}  // namespace

TEST_P(ClockTransactions, SendsExactlyItsBytes) {
    freeze_registers({0x80, 0, 0, 0, 0, 0x01, 0x00});
    EXPECT_EQ(GetParam().run(), 0);
    EXPECT_EQ(i2csim::transactions(), GetParam().transactions);
    EXPECT_EQ(i2csim::open_transaction(), "");
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockTransactions, ::testing::ValuesIn(kTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ClockAtA2 : public SimBench {
  protected:
    ClockAtA2() : SimBench("pcf8583@0xA2") {}
};

TEST_F(ClockAtA2, SelectorThreeAddressesA2) {
    EXPECT_EQ(clock_write_ram(3, 0x20, 0x55), 0);
    int value = 0;
    EXPECT_EQ(clock_read_ram(3, 0x20, &value), 0);
    EXPECT_EQ(value, 0x55);
    EXPECT_EQ(i2csim::transactions(), (Lines{"S A2+ 20+ 55+ P", "S A2+ 20+ Sr A3+ 55- P"}));
    EXPECT_EQ(clock_start(0), 1) << "selector 0 is 0xA0, where nothing answers";
}

// --- Arithmetic -------------------------------------------------------------------------

TEST_F(ClockPresent, ReadsBackTheTimeItLoaded) {
    ASSERT_EQ(clock_set_time(0, 3, 13, 59, 30), 0);
    Time t{};
    ASSERT_EQ(clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds), 0);
    EXPECT_EQ(t, (Time{3, 13, 59, 30}));
    EXPECT_EQ(clock_chip().reg(0x00), 0x00) << "the clock was left counting";
}

TEST_F(ClockPresent, TimeRunsOnThirtyFiveSecondsLater) {
    ASSERT_EQ(clock_set_time(0, 3, 13, 59, 30), 0);
    i2csim::advance_ns(35 * kSecond);
    Time t{};
    ASSERT_EQ(clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds), 0);
    EXPECT_EQ(t, (Time{3, 14, 0, 5}));
}

namespace {

struct DecodeCase {
    const char* name;
    std::array<std::uint8_t, 7> registers;  // 0x00 to 0x06, the clock stopped
    Time expected;
};

class ClockDecodes : public ClockPresent, public ::testing::WithParamInterface<DecodeCase> {};

const DecodeCase kDecodeCases[] = {
    {"bcd", {0x80, 0x00, 0x45, 0x07, 0x21, 0x01, 0xA0}, {5, 21, 7, 45}},
    // 12-hour format with bit 7, PM with bit 6: both ignored, the hour read as it stands.
    {"hours_0x92_read_as_12", {0x80, 0x00, 0x00, 0x00, 0x92, 0x01, 0x00}, {0, 12, 0, 0}},
    {"pm_bit_ignored", {0x80, 0x00, 0x00, 0x00, 0xC7, 0x01, 0x00}, {0, 7, 0, 0}},
    // No range check on what the chip holds: weekday 7, a byte that is not BCD.
    {"weekday_7_and_not_bcd", {0x80, 0x00, 0x7F, 0xAA, 0x3F, 0x01, 0xFF}, {7, 45, 110, 85}},
};

}  // namespace

TEST_P(ClockDecodes, DecodesWhateverTheChipHolds) {
    freeze_registers(GetParam().registers);
    Time t{-1, -1, -1, -1};
    ASSERT_EQ(clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds), 0);
    EXPECT_EQ(t, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockDecodes, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct DateTimeDecodeCase {
    const char* name;
    std::array<std::uint8_t, 7> registers;  // 0x00 to 0x06, the clock stopped
    ClockDateTime expected;
};

class ClockDecodesDateTime : public ClockPresent,
                             public ::testing::WithParamInterface<DateTimeDecodeCase> {};

const DateTimeDecodeCase kDateTimeDecodeCases[] = {
    {"power_on", {0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"new_years_eve", {0x80, 0x25, 0x30, 0x59, 0x13, 0xB1, 0x72}, kNewYearsEve},
    // Year 3 in bits 7-6, weekday 6 in bits 7-5, September.
    {"year_3_weekday_6",
     {0x80, 0x99, 0x00, 0x00, 0x23, 0xD9, 0xC9},
     {3, 9, 19, 6, 23, 0, 0, 99, 0, 0}},
    // 24-hour format: bit 6 is no PM flag there.
    {"bit_6_in_24_hour_format",
     {0x80, 0x00, 0x00, 0x00, 0x53, 0x01, 0x01},
     {0, 1, 1, 0, 13, 0, 0, 0, 0, 0}},
    // 12-hour format (bit 7): hours 1..12, PM in bit 6.
    {"12_hour_am", {0x80, 0x00, 0x00, 0x00, 0x91, 0x01, 0x01}, {0, 1, 1, 0, 11, 0, 0, 0, 1, 0}},
    {"12_hour_pm", {0x80, 0x00, 0x00, 0x00, 0xD2, 0x01, 0x01}, {0, 1, 1, 0, 12, 0, 0, 0, 1, 1}},
    {"12_hour_12_am", {0x80, 0x00, 0x00, 0x00, 0x92, 0x01, 0x01}, {0, 1, 1, 0, 12, 0, 0, 0, 1, 0}},
};

}  // namespace

TEST_P(ClockDecodesDateTime, DecodesEveryField) {
    freeze_registers(GetParam().registers);
    ClockDateTime value = kUnsetDateTime;
    ASSERT_EQ(clock_read_datetime(0, &value), 0);
    EXPECT_EQ(text(value), text(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockDecodesDateTime, ::testing::ValuesIn(kDateTimeDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockPresent, DateTimeReadsBackAsSetAndLeavesTheClockRunning) {
    ASSERT_EQ(clock_set_datetime(0, &kNewYearsEve), 0);
    EXPECT_EQ(clock_chip().reg(0x00), 0x00) << "the clock was left counting";
    ClockDateTime value = kUnsetDateTime;
    ASSERT_EQ(clock_read_datetime(0, &value), 0);
    // The read latches the counters a few round trips after the clock started again.
    EXPECT_LT(value.hundredths - kNewYearsEve.hundredths, 5);
    value.hundredths = kNewYearsEve.hundredths;
    EXPECT_EQ(text(value), text(kNewYearsEve));
}

// 23:59:59.90 on 31 December of year 2, a Wednesday (3): a few tenths later the chip has
// carried into 1 January of year 3, a Thursday (4).
TEST_F(ClockPresent, DateTimeCarriesIntoTheNextYear) {
    const ClockDateTime eve{2, 12, 31, 3, 23, 59, 59, 90, 0, 0};
    ASSERT_EQ(clock_set_datetime(0, &eve), 0);
    i2csim::advance_ns(kSecond / 5);
    ClockDateTime value = kUnsetDateTime;
    ASSERT_EQ(clock_read_datetime(0, &value), 0);
    EXPECT_GE(value.hundredths, 10);
    EXPECT_LT(value.hundredths, 20);
    value.hundredths = 0;
    EXPECT_EQ(text(value), text({3, 1, 1, 4, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ClockPresent, RamRoundTripAtEveryAddress) {
    for (int a = 0x10; a <= 0xFF; ++a) ASSERT_EQ(clock_write_ram(0, a, a ^ 0x5A), 0) << a;
    for (int a = 0x10; a <= 0xFF; ++a) {
        int value = -1;
        ASSERT_EQ(clock_read_ram(0, a, &value), 0) << a;
        EXPECT_EQ(value, a ^ 0x5A) << a;
    }
}

// --- Not acknowledged at every byte position --------------------------------------------

namespace {

struct Operation {
    const char* name;
    int acknowledged_sends;  // bytes the master sends and the chip acknowledges
    std::function<int(Time&)> run;
    Time outputs_after_failure;  // from {-1, -1, -1, -1}: a read clears its outputs first
};

constexpr Time kUntouched{-1, -1, -1, -1};

// clock_read_datetime's ten fields folded into four: each sum is 0 only when every field in
// it was cleared (an untouched field holds -1, a read one 0 or more).
Time folded(const ClockDateTime& v) {
    return {v.year + v.month + v.day + v.weekday, v.hours + v.format_12h + v.pm,
            v.minutes + v.hundredths, v.seconds};
}

const Operation kOperations[] = {
    {"start", 3, [](Time&) { return clock_start(0); }, kUntouched},
    {"set_time", 12, [](Time&) { return clock_set_time(0, 3, 13, 59, 30); }, kUntouched},
    {"read_time",
     3,
     [](Time& t) { return clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds); },
     {0, 0, 0, 0}},
    {"write_ram", 3, [](Time&) { return clock_write_ram(0, 0x42, 0x99); }, kUntouched},
    {"read_ram", 3, [](Time& t) { return clock_read_ram(0, 0x42, &t.seconds); }, {-1, -1, -1, 0}},
    {"read_datetime",
     3,
     [](Time& t) {
         ClockDateTime value = kUnsetDateTime;
         const int status = clock_read_datetime(0, &value);
         t = folded(value);
         return status;
     },
     {0, 0, 0, 0}},
    {"set_datetime", 12, [](Time&) { return clock_set_datetime(0, &kNewYearsEve); }, kUntouched},
};

class ClockNotAcknowledged : public ClockPresent,
                             public ::testing::WithParamInterface<Operation> {};

}  // namespace

TEST_P(ClockNotAcknowledged, StopsAndReturnsOneAtEveryBytePosition) {
    const Operation& op = GetParam();
    freeze_registers({0x80, 0x00, 0x30, 0x59, 0x13, 0x01, 0x60});
    clock_chip().set_reg(0x42, 0x77);

    Time clean_out{};
    ASSERT_EQ(op.run(clean_out), 0);
    const Lines clean = i2csim::transactions();

    for (int n = 0; n < op.acknowledged_sends; ++n) {
        SCOPED_TRACE("not acknowledged after " + std::to_string(n) + " bytes");
        freeze_registers({0x80, 0x00, 0x30, 0x59, 0x13, 0x01, 0x60});
        i2csim::clear_records();
        ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(n)), "");
        Time out = kUntouched;
        EXPECT_EQ(op.run(out), 1);
        EXPECT_EQ(i2csim::transactions(), cut_after_acknowledged(clean, n));
        EXPECT_EQ(i2csim::open_transaction(), "");
        EXPECT_FALSE(i2csim::wires().scl);
        EXPECT_TRUE(i2csim::wires().sda);
        EXPECT_EQ(out, op.outputs_after_failure);
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, ClockNotAcknowledged, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ClockNotAcknowledged, NoChipFailsAtTheFirstAddressByte) {
    ASSERT_EQ(i2csim::set_faults("nack-after=0"), "");
    Time out = kUntouched;
    EXPECT_EQ(GetParam().run(out), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{"S A0- P"});
    EXPECT_EQ(out, GetParam().outputs_after_failure);
}

// Every pin sample failing: the first acknowledge slot reads not-acknowledged, although the
// chip did acknowledge on the wires.
TEST_P(ClockNotAcknowledged, FailedSamplesFailTheFirstAcknowledgeSlot) {
    ASSERT_EQ(i2csim::set_faults("fail-sample"), "");
    Time out = kUntouched;
    EXPECT_EQ(GetParam().run(out), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{"S A0+ P"});
    EXPECT_EQ(out, GetParam().outputs_after_failure);
}

// An adapter unplugged in the read phase of a time read: that read has no failure path of
// its own and returns what it sampled (all ones); the next acknowledge slot reports it.
TEST_F(ClockPresent, UnpluggedAdapterIsReportedByTheNextAcknowledgeSlot) {
    ASSERT_EQ(clock_set_time(0, 3, 13, 59, 30), 0);
    // Counted from here: start, A0, 02, start, A1 take 1 + 4 + 4 + 1 + 4 = 14 calls; ten more
    // clock three bits of the seconds byte and raise SCL for the fourth, whose sample fails.
    ASSERT_EQ(i2csim::set_faults("unplug-after=" + std::to_string(14 + 10)), "");
    Time t{};
    EXPECT_EQ(clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds), 0);
    EXPECT_EQ(t.weekday, 7) << "the weekday byte sampled as 0xFF";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clock_read_time(0, &t.weekday, &t.hours, &t.minutes, &t.seconds), 1);
        EXPECT_EQ(t, (Time{0, 0, 0, 0}));
    }
}

// The date and time read has the same phase with no acknowledge slot, but reports a lost
// adapter itself: status 1 and every field cleared, and i2c_adapter_lost tells why.
TEST_F(ClockPresent, DateTimeReadReportsAnAdapterLostWhileTheChipSends) {
    ASSERT_EQ(clock_set_datetime(0, &kNewYearsEve), 0);
    // Counted from here: start, A0, 01, start, A1 take 14 calls; ten more clock three bits of
    // the hundredths byte and raise SCL for the fourth, whose sample fails.
    ASSERT_EQ(i2csim::set_faults("unplug-after=" + std::to_string(14 + 10)), "");
    ClockDateTime value = kUnsetDateTime;
    EXPECT_EQ(clock_read_datetime(0, &value), 1);
    EXPECT_EQ(text(value), text({}));
    EXPECT_EQ(i2c_adapter_lost(), 1);
    EXPECT_EQ(i2csim::open_transaction(), "S A0+ 01+ Sr A1+") << "nothing after the unplug";
}

// One sample failing among the data bits, the adapter otherwise working: the bytes went out
// and came back, but one bit of them is not known, so the read fails.
TEST_F(ClockPresent, DateTimeReadFailsOnOneSampleLostAmongTheData) {
    freeze_registers({0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01});
    // Samples: the acknowledges of A0, 01 and A1, then the data bits; the 20th is in the
    // third byte.
    ASSERT_EQ(i2csim::set_faults("fail-sample=20"), "");
    ClockDateTime value = kUnsetDateTime;
    EXPECT_EQ(clock_read_datetime(0, &value), 1);
    EXPECT_EQ(text(value), text({}));
    EXPECT_EQ(i2csim::transactions(), Lines{"S A0+ 01+ Sr A1+ 00+ 00+ 00+ 00+ 01+ 01- P"});
    EXPECT_EQ(i2c_adapter_lost(), 1);
}
