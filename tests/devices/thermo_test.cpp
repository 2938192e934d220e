// The thermometer driver against the simulated DS1621: each operation's transactions byte
// for byte, the high-resolution arithmetic, the one-shot check, a not-acknowledge at every
// byte it sends, and whole measurements on simulated time.
#include "thermo.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "call_log.h"
#include "ds1621.h"
#include "sim_bench.h"
#include "timing.h"
#include "transaction_cut.h"

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr int kUntouched = -1;

i2csim::Ds1621& thermometer(int address = 0x90) {
    auto* chip = dynamic_cast<i2csim::Ds1621*>(i2csim::device_at(address));
    if (chip == nullptr) throw std::runtime_error("no thermometer on the bus");
    return *chip;
}

// The temperature in C that the low 16 bits of a fine reading stand for.
double celsius_of_fine(int fine) {
    return static_cast<std::int16_t>(fine & 0xFFFF) / 256.0;
}

class ThermoPresent : public SimBench {
  protected:
    ThermoPresent() : SimBench("ds1621@0x90") {}
};

// The chip with A0 high: selector 9 (low three bits 001) addresses it.
class ThermoAt92 : public SimBench {
  protected:
    ThermoAt92() : SimBench("ds1621@0x92") {}
};

}  // namespace

// --- Each operation's transactions --------------------------------------------------------

namespace {

struct TransactionCase {
    const char* name;
    std::function<int(int*)> run;
    Lines transactions;
    int output;  // what the operation leaves in its output, kUntouched for none
};

class ThermoTransactions : public ThermoAt92,
                           public ::testing::WithParamInterface<TransactionCase> {};

// The chip holds configuration 0x80 (power-up: DONE, continuous mode), temperature 0x1980
// (+25.5), slope 80 (0x50) and counter 40 (0x28): 25.25 C in high resolution.
const TransactionCase kTransactionCases[] = {
    {"read_config",
     [](int* out) { return thermo_read_config(9, out); },
     {"S 92+ AC+ Sr 93+ 80- P"},
     0x80},
    {"write_config_low_8_bits",
     [](int*) { return thermo_write_config(9, 0x1A5); },
     {"S 92+ AC+ A5+ P"},
     kUntouched},
    {"set_one_shot_writes_0x01",
     [](int*) { return thermo_set_one_shot(9); },
     {"S 92+ AC+ Sr 93+ 80- P", "S 92+ AC+ 01+ P"},
     kUntouched},
    {"start_conversion",
     [](int*) { return thermo_start_conversion(9); },
     {"S 92+ EE+ P"},
     kUntouched},
    {"conversion_done",
     [](int* out) { return thermo_conversion_done(9, out); },
     {"S 92+ AC+ Sr 93+ 80- P"},
     1},
    {"read_temperature",
     [](int* out) { return thermo_read_temperature(9, out); },
     {"S 92+ AA+ Sr 93+ 19+ 80- P"},
     0x1980},
    // One chain of repeated starts, a single stop; the lsb of the temperature is not read.
    {"read_temperature_fine",
     [](int* out) { return thermo_read_temperature_fine(9, out); },
     {"S 92+ AA+ Sr 93+ 19- Sr 92+ A9+ Sr 93+ 50- Sr 92+ A8+ Sr 93+ 28- P"},
     25 * 256 + 64},
    {"selector_1_is_the_same_chip",
     [](int*) { return thermo_start_conversion(1); },
     {"S 92+ EE+ P"},
     kUntouched},
};

}  // namespace

TEST_P(ThermoTransactions, SendsExactlyItsBytes) {
    thermometer(0x92).force_registers(0x1980, 80, 40);
    int out = kUntouched;
    EXPECT_EQ(GetParam().run(&out), 0);
    EXPECT_EQ(i2csim::transactions(), GetParam().transactions);
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_EQ(out, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoTransactions, ::testing::ValuesIn(kTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThermoAt92, SelectorZeroAddresses0x90WhereNothingAnswers) {
    int raw = kUntouched;
    EXPECT_EQ(thermo_read_temperature(0, &raw), 1);
    EXPECT_EQ(thermo_read_temperature(8, &raw), 1) << "only the low three bits count";
    EXPECT_EQ(i2csim::transactions(), (Lines{"S 90- P", "S 90- P"}));
    EXPECT_EQ(raw, kUntouched);
}

// --- High-resolution arithmetic -----------------------------------------------------------

namespace {

struct FineCase {
    const char* name;
    int msb, slope, count;
    int fine;         // what the driver returns
    int celsius_256;  // its low 16 bits read as signed
};

class ThermoFine : public ThermoPresent, public ::testing::WithParamInterface<FineCase> {};

const FineCase kFineCases[] = {
    // 25 - 0.25 + 40/80 = 25.25
    {"quarter_above_25", 0x19, 80, 40, 25 * 256 + 64, 25 * 256 + 64},
    // -10 - 0.25 + 20/80 = -10: the msb is taken unsigned, the low 16 bits carry the sign.
    {"minus_10", 0xF6, 80, 60, 246 * 256, -10 * 256},
    // (3 - 4) * 256 / 3 = -85.33, truncated toward zero: -85, not -86.
    {"count_above_slope_truncates_toward_zero", 0x19, 3, 4, 25 * 256 - 64 - 85, 25 * 256 - 64 - 85},
    {"slope_0_adds_no_fraction", 0x19, 0, 7, 25 * 256 - 64, 25 * 256 - 64},
    // -1 - 0.25 + 0 = -1.25
    {"msb_0xFF_below_zero", 0xFF, 80, 80, 255 * 256 - 64, -320},
};

}  // namespace

TEST_P(ThermoFine, JoinsWholeDegreesSlopeAndCounter) {
    const FineCase& c = GetParam();
    thermometer().force_registers(static_cast<std::uint16_t>(c.msb << 8), c.slope, c.count);
    int fine = kUntouched;
    ASSERT_EQ(thermo_read_temperature_fine(0, &fine), 0);
    EXPECT_EQ(fine, c.fine);
    EXPECT_EQ(static_cast<std::int16_t>(fine & 0xFFFF), c.celsius_256);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoFine, ::testing::ValuesIn(kFineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThermoPresent, RawTemperatureIsNotSignExtended) {
    thermometer().force_registers(0xE780, 80, 0);  // -24.5
    int raw = kUntouched;
    ASSERT_EQ(thermo_read_temperature(0, &raw), 0);
    EXPECT_EQ(raw, 0xE780);
}

// --- One-shot mode set only when needed ---------------------------------------------------

namespace {

struct OneShotCase {
    const char* name;
    std::uint8_t configuration;
    Lines transactions;
};

class ThermoOneShot : public ThermoPresent, public ::testing::WithParamInterface<OneShotCase> {};

const OneShotCase kOneShotCases[] = {
    {"already_one_shot", 0x01, {"S 90+ AC+ Sr 91+ 01- P"}},
    // Bits other than 1..0 (DONE, the reserved bits) do not matter.
    {"one_shot_among_other_bits", 0x8D, {"S 90+ AC+ Sr 91+ 8D- P"}},
    // One-shot but POL set: the whole byte is replaced by 0x01.
    {"one_shot_with_pol", 0x03, {"S 90+ AC+ Sr 91+ 03- P", "S 90+ AC+ 01+ P"}},
    {"continuous", 0x00, {"S 90+ AC+ Sr 91+ 00- P", "S 90+ AC+ 01+ P"}},
};

}  // namespace

TEST_P(ThermoOneShot, WritesOnlyWhenTheModeBitsAreNot01) {
    thermometer().force_config(GetParam().configuration);
    EXPECT_EQ(thermo_set_one_shot(0), 0);
    EXPECT_EQ(i2csim::transactions(), GetParam().transactions);
    EXPECT_EQ(thermometer().config() & THERMO_MODE, THERMO_ONE_SHOT);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoOneShot, ::testing::ValuesIn(kOneShotCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Failures -----------------------------------------------------------------------------

namespace {

struct Operation {
    const char* name;
    int acknowledged_sends;  // bytes the master sends and the chip acknowledges
    std::function<int(int*)> run;
    int output_after_failure;  // from kUntouched
};

const Operation kOperations[] = {
    {"read_config", 3, [](int* out) { return thermo_read_config(0, out); }, 0},
    {"write_config", 3, [](int*) { return thermo_write_config(0, 0x02); }, kUntouched},
    {"set_one_shot", 6, [](int*) { return thermo_set_one_shot(0); }, kUntouched},
    {"start_conversion", 2, [](int*) { return thermo_start_conversion(0); }, kUntouched},
    {"conversion_done", 3, [](int* out) { return thermo_conversion_done(0, out); }, 1},
    {"read_temperature", 3, [](int* out) { return thermo_read_temperature(0, out); }, kUntouched},
    {"read_temperature_fine", 9, [](int* out) { return thermo_read_temperature_fine(0, out); },
     kUntouched},
};

class ThermoNotAcknowledged : public ThermoPresent,
                              public ::testing::WithParamInterface<Operation> {};

// Continuous mode, so that set_one_shot goes on to its write.
void load_chip() {
    thermometer().force_config(0x80);
    thermometer().force_registers(0x1980, 80, 40);
}

}  // namespace

TEST_P(ThermoNotAcknowledged, StopsAndReturnsOneAtEveryBytePosition) {
    const Operation& op = GetParam();
    load_chip();
    int clean_out = kUntouched;
    ASSERT_EQ(op.run(&clean_out), 0);
    const Lines clean = i2csim::transactions();

    for (int n = 0; n < op.acknowledged_sends; ++n) {
        SCOPED_TRACE("not acknowledged after " + std::to_string(n) + " bytes");
        load_chip();
        i2csim::clear_records();
        ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(n)), "");
        int out = kUntouched;
        EXPECT_EQ(op.run(&out), 1);
        EXPECT_EQ(i2csim::transactions(), cut_after_acknowledged(clean, n));
        EXPECT_EQ(i2csim::open_transaction(), "");
        EXPECT_FALSE(i2csim::wires().scl);
        EXPECT_TRUE(i2csim::wires().sda);
        EXPECT_EQ(out, op.output_after_failure);
    }
}

// Every pin sample failing: a failed sample counts as SDA high, so the first acknowledge
// slot reads not-acknowledged although the chip did acknowledge on the wires.
TEST_P(ThermoNotAcknowledged, FailedSamplesFailTheFirstAcknowledgeSlot) {
    ASSERT_EQ(i2csim::set_faults("fail-sample"), "");
    int out = kUntouched;
    EXPECT_EQ(GetParam().run(&out), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{"S 90+ P"});
    EXPECT_EQ(out, GetParam().output_after_failure);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoNotAcknowledged, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class ThermoAbsent : public BusEmpty, public ::testing::WithParamInterface<Operation> {};

}  // namespace

TEST_P(ThermoAbsent, FailsAtTheAddressByte) {
    int out = kUntouched;
    EXPECT_EQ(GetParam().run(&out), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{"S 90- P"});
    EXPECT_EQ(out, GetParam().output_after_failure);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoAbsent, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Whole measurements on simulated time -------------------------------------------------

namespace {

struct MeasureCase {
    const char* name;
    double celsius;
    int raw;  // the temperature register: rounded to the nearest half degree
};

class ThermoMeasures : public ThermoPresent, public ::testing::WithParamInterface<MeasureCase> {};

const MeasureCase kMeasureCases[] = {
    {"minus_55", -55.0, 0xC900},   {"minus_10_5", -10.5, 0xF580},
    {"minus_half", -0.5, 0xFF80},  {"minus_0_3", -0.3, 0xFF80},
    {"zero", 0.0, 0x0000},         {"quarter_rounds_up", 0.25, 0x0080},
    {"plus_12_34", 12.34, 0x0C80}, {"plus_25_25", 25.25, 0x1980},
    {"plus_85", 85.0, 0x5500},     {"plus_125", 125.0, 0x7D00},
};

}  // namespace

TEST_P(ThermoMeasures, OneShotConversionReadsTheTemperatureBack) {
    const MeasureCase& c = GetParam();
    thermometer().set_temperature(c.celsius);
    ASSERT_EQ(thermo_set_one_shot(0), 0);
    const std::uint64_t started = i2csim::now_ns();
    ASSERT_EQ(thermo_start_conversion(0), 0);

    int done = -1;
    ASSERT_EQ(thermo_conversion_done(0, &done), 0);
    EXPECT_EQ(done, 0) << "a conversion takes time";
    for (int polls = 0; done == 0 && polls < 50; ++polls) {  // bounded: 5 s of simulated time
        i2csim::advance_ns(100 * kMs);
        ASSERT_EQ(thermo_conversion_done(0, &done), 0);
    }
    ASSERT_EQ(done, 1);
    EXPECT_GE(i2csim::now_ns() - started, i2csim::Ds1621::kConversionNs);

    int raw = kUntouched;
    ASSERT_EQ(thermo_read_temperature(0, &raw), 0);
    EXPECT_EQ(raw, c.raw);
    int fine = kUntouched;
    ASSERT_EQ(thermo_read_temperature_fine(0, &fine), 0);
    EXPECT_NEAR(celsius_of_fine(fine), c.celsius, 1.0 / i2csim::Ds1621::kCountPerC);
}

INSTANTIATE_TEST_SUITE_P(Thermo, ThermoMeasures, ::testing::ValuesIn(kMeasureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- thermo_measure -------------------------------------------------------------------------

namespace {

// The polling bound holds on the fastest adapter: each poll is at least 18 library calls of
// the shortest round trip, and all polls together outlast the longest conversion the
// datasheet allows ten times over.
constexpr std::uint64_t kLongestConversionNs = 1'000'000'000;
constexpr std::uint64_t kPollMargin = 10;
static_assert(std::uint64_t{THERMO_POLL_LIMIT} * 18 * i2csim::timing::kShortestRoundTripNs >=
              kPollMargin * kLongestConversionNs);
static_assert(i2csim::Ds1621::kConversionNs <= kLongestConversionNs,
              "the model converts for longer than the polling bound was sized for");

const std::string kConfigRead = "S 90+ AC+ Sr 91+ ";
// The fine reading of 25.25 C: whole degrees 0x19, slope 80, counter 40.
const std::string kFineRead = "S 90+ AA+ Sr 91+ 19- Sr 90+ A9+ Sr 91+ 50- Sr 90+ A8+ Sr 91+ 28- P";

// The polls of a measurement: the configuration reads after the start command, up to the
// fine reading.
Lines polls_in(const Lines& lines) {
    Lines polls;
    bool started = false;
    for (const std::string& line : lines) {
        if (line == "S 90+ EE+ P")
            started = true;
        else if (started && line.starts_with(kConfigRead))
            polls.push_back(line);
    }
    return polls;
}

}  // namespace

// From the power-up configuration (continuous mode): one-shot written, a conversion started,
// polls until DONE, then the fine reading.
TEST_F(ThermoPresent, MeasureSetsOneShotStartsPollsAndReads) {
    thermometer().set_temperature(25.25);
    int fine = kUntouched;
    ASSERT_EQ(thermo_measure(0, &fine), 0);
    EXPECT_EQ(fine, 25 * 256 + 64);
    const Lines& lines = i2csim::transactions();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{kConfigRead + "80- P", "S 90+ AC+ 01+ P", "S 90+ EE+ P"}));
    const Lines polls = polls_in(lines);
    ASSERT_EQ(polls.size(), lines.size() - 4) << "nothing but polls between start and reading";
    ASSERT_GE(polls.size(), 2u) << "a conversion outlasts a poll";
    for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
        EXPECT_EQ(polls[i], kConfigRead + "01- P") << "poll " << i << ": one-shot, not done";
    }
    EXPECT_EQ(polls.back(), kConfigRead + "C1- P") << "DONE, and THF: 25.25 C >= TH, +15 C";
    EXPECT_EQ(lines.back(), kFineRead);
    EXPECT_FALSE(thermometer().converting());
    EXPECT_EQ(i2c_adapter_lost(), 0);
}

// Already in one-shot mode: no configuration write (the bit is non-volatile).
TEST_F(ThermoPresent, MeasureWritesNoConfigurationWhenAlreadyOneShot) {
    thermometer().force_config(0x81);
    thermometer().set_temperature(25.25);
    int fine = kUntouched;
    ASSERT_EQ(thermo_measure(0, &fine), 0);
    const Lines& lines = i2csim::transactions();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kConfigRead + "81- P");
    EXPECT_EQ(lines[1], "S 90+ EE+ P");
    EXPECT_EQ(lines.back(), kFineRead);
    EXPECT_EQ(fine, 25 * 256 + 64);
}

TEST_F(ThermoPresent, MeasureStopsAndReturnsOneAtEveryBytePosition) {
    thermometer().set_temperature(25.25);
    int clean_out = kUntouched;
    ASSERT_EQ(thermo_measure(0, &clean_out), 0);
    const Lines clean = i2csim::transactions();
    int sends = 0;  // the device sends nothing it acknowledges: every '+' is the master's
    for (const std::string& line : clean) sends += std::count(line.begin(), line.end(), '+');

    for (int n = 0; n < sends; ++n) {
        SCOPED_TRACE("not acknowledged after " + std::to_string(n) + " bytes");
        thermometer().force_config(0x80);  // continuous again, so that the write comes too
        i2csim::advance_ns(20 * kMs);      // past any non-volatile write
        i2csim::clear_records();
        ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(n)), "");
        int out = kUntouched;
        EXPECT_EQ(thermo_measure(0, &out), 1);
        EXPECT_EQ(i2csim::transactions(), cut_after_acknowledged(clean, n));
        EXPECT_EQ(i2csim::open_transaction(), "");
        EXPECT_FALSE(i2csim::wires().scl);
        EXPECT_TRUE(i2csim::wires().sda);
        EXPECT_EQ(out, kUntouched);
        ASSERT_EQ(i2csim::set_faults(""), "");
        i2csim::advance_ns(2'000 * kMs);  // the conversion started, if any, is over
    }
}

TEST_F(BusEmpty, MeasureFailsAtTheFirstAddressByte) {
    int out = kUntouched;
    EXPECT_EQ(thermo_measure(0, &out), 1);
    EXPECT_EQ(i2csim::transactions(), Lines{"S 90- P"});
    EXPECT_EQ(out, kUntouched);
}

// One sample failing among the counter's bits, the last byte the chip sends: every
// acknowledge slot went well, but the reading fails and the output is left alone.
TEST(ThermoMeasureLost, FailsOnASampleLostInTheLastByte) {
    ASSERT_EQ(open_bench("ds1621@0x90"), 0);
    i2csim::clear_records();
    thermometer().set_temperature(25.25);
    int fine = kUntouched;
    ASSERT_EQ(thermo_measure(0, &fine), 0);
    int samples = 0;
    for (const i2csim::Call& call : i2csim::calls()) {
        samples += call.kind == i2csim::CallKind::GetBitMode ? 1 : 0;
    }
    // The same measurement in a new world of the same devices, its last sample failing.
    i2csim::close_adapter();
    ASSERT_EQ(open_bench("ds1621@0x90", "fail-sample=" + std::to_string(samples + 2)), 0)
        << "the open's own two samples count too";
    i2csim::clear_records();
    thermometer().set_temperature(25.25);
    fine = kUntouched;
    EXPECT_EQ(thermo_measure(0, &fine), 1);
    EXPECT_EQ(fine, kUntouched);
    EXPECT_EQ(i2c_adapter_lost(), 1);
    ASSERT_FALSE(i2csim::transactions().empty());
    EXPECT_EQ(i2csim::transactions().back(), kFineRead) << "every byte was acknowledged";
}

// A conversion that outlasts every poll: on an adapter with no round trip and the fastest
// pin rate, THERMO_POLL_LIMIT polls take less than the model's 750 ms conversion. After the
// last poll the measurement gives up with 3, the bus at rest, the output untouched.
TEST(ThermoMeasureBound, GivesUpAfterThePollLimit) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "ds1621@0x90", 1);
    setenv("I2CSIM_ROUNDTRIP_US", "0", 1);
    setenv("I2CSIM_BITBANG_FACTOR", "16", 1);
    i2csim::record(true);
    i2c_program_allow_fast(0);  // the per-call path's polls, the shortest on this adapter
    ASSERT_EQ(i2c_open(), 0);
    i2csim::clear_records();

    int fine = kUntouched;
    EXPECT_EQ(thermo_measure(0, &fine), 3);
    EXPECT_EQ(fine, kUntouched);
    const Lines polls = polls_in(i2csim::transactions());
    EXPECT_EQ(polls.size(), 5600u) << "the bound thermo.h documents";
    EXPECT_EQ(polls.back(), kConfigRead + "01- P") << "still converting at the last poll";
    EXPECT_EQ(i2csim::transactions().back(), polls.back()) << "no reading after it";
    EXPECT_TRUE(thermometer().converting()) << "the conversion really outlasted the polls";
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
    EXPECT_EQ(i2c_adapter_lost(), 0);
}
