// The timing checker: hand-made waveforms written one pin byte a state at 1 µs a state, every
// phase long enough for standard mode except the one a case shortens, and the violations the
// simulator counts against each part on the bus (a standard-mode clock chip and a fast-mode
// thermometer). Then strict mode: the part that saw its timing broken refuses the byte.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

// The states each phase lasts; 5 states are 5 µs, longer than every standard-mode minimum.
struct Phases {
    int hold = 1;    // SCL low with the old data, after SCL falls
    int setup = 4;   // SCL low with the new data, before SCL rises (tSU;DAT); tLOW = hold + setup
    int high = 5;    // SCL high with a data bit (tHIGH)
    int su_sta = 5;  // SCL high before a START from the bus at rest (tSU;STA)
    int hd_sta = 5;  // SDA low with SCL high after a START (tHD;STA)
    int su_sto = 5;  // SCL high with SDA low before a STOP (tSU;STO)
    int buf = 5;     // both lines high after a STOP, before the next START (tBUF)
};

constexpr std::uint8_t state(bool scl, bool sda) {
    return static_cast<std::uint8_t>((sda ? 0x02 : 0) | (scl ? 0x01 : 0));
}

class Wave {
  public:
    explicit Wave(const Phases& p) : p_(p) { put(false, true, 5); }  // the bus at rest

    // A START from the bus at rest (SCL low, SDA high).
    void start() {
        put(true, true, p_.su_sta);
        put(true, false, p_.hd_sta);
    }
    // A START right after a STOP, SCL still high.
    void restart_after_stop() { put(true, false, p_.hd_sta); }
    // A byte and the acknowledge slot, SDA released in it.
    void byte(int value) {
        for (int i = 7; i >= 0; --i) bit(((value >> i) & 1) != 0);
        bit(true);
    }
    // A STOP, both lines then high for `buf` states.
    void stop() {
        put(false, sda_, p_.hold);
        put(false, false, p_.setup);
        put(true, false, p_.su_sto);
        put(true, true, p_.buf);
    }
    void rest() { put(false, true, 5); }

    const std::vector<std::uint8_t>& pins() const { return pins_; }

  private:
    void bit(bool value) {
        put(false, sda_, p_.hold);
        put(false, value, p_.setup);
        put(true, value, p_.high);
    }
    void put(bool scl, bool sda, int states) {
        for (int i = 0; i < states; ++i) pins_.push_back(state(scl, sda));
        sda_ = sda;
    }

    Phases p_;
    bool sda_ = true;
    std::vector<std::uint8_t> pins_;
};

// Two transactions to the clock chip: a word address written, then the address alone, the
// second START right after the first STOP.
std::vector<std::uint8_t> two_writes(const Phases& p) {
    Wave w(p);
    w.start();
    w.byte(0xA0);
    w.byte(0x10);
    w.stop();
    w.restart_after_stop();
    w.byte(0xA0);
    w.stop();
    w.rest();
    return w.pins();
}

constexpr int kLow = 0, kHigh = 1, kHoldStart = 2, kSetupStart = 3, kSetupData = 4, kSetupStop = 5,
              kBusFree = 6;

struct FigureCase {
    const char* name;
    Phases phases;
    int figure;          // the one figure broken (-1: none)
    bool fast_part_too;  // the fast-mode part's figure is broken as well
};

const FigureCase kFigures[] = {
    {"all_in_time", {}, -1, false},
    // 4 µs low: the clock chip's output (3.45 µs after the fall) is still set up in time.
    {"tLOW", {.hold = 3, .setup = 1}, kLow, false},
    {"tHIGH", {.high = 1}, kHigh, false},
    {"tHD_STA", {.hd_sta = 1}, kHoldStart, false},
    {"tSU_STA", {.su_sta = 1}, kSetupStart, false},
    // Data changed in the state SCL rises: no set-up time at all, too short for any part.
    {"tSU_DAT", {.hold = 5, .setup = 0}, kSetupData, true},
    {"tSU_STO", {.su_sto = 1}, kSetupStop, false},
    // 1 µs of bus free time is short of fast mode's 1.3 µs too.
    {"tBUF", {.buf = 1}, kBusFree, true},
};

void PrintTo(const FigureCase& c, std::ostream* os) {
    *os << c.name;
}

// Opens the adapter at 1 µs a pin state (250,000 baud, 4 updates per baud unit) in
// asynchronous bit-bang mode, a standard-mode clock chip and a fast-mode thermometer on the bus,
// the timing mode as given (empty: unset).
FtHandle open_at_one_microsecond(const char* timing = "") {
    clear_sim_settings();
    setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    setenv("I2CSIM_DEVICES", "pcf8583@0xA0,ds1621@0x90", 1);
    if (*timing != '\0') setenv("I2CSIM_TIMING", timing, 1);
    i2csim::record(true);
    FtHandle handle = nullptr;
    EXPECT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
    EXPECT_EQ(FT_SetBaudRate(handle, 250000), FT_STATUS_OK);
    EXPECT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    EXPECT_EQ(i2csim::bitbang_period_ns(), 1000u);
    return handle;
}

class TimingFigures : public ::testing::TestWithParam<FigureCase> {
  protected:
    void TearDown() override { i2csim::close_adapter(); }
};

TEST_P(TimingFigures, EachBrokenFigureIsCountedAgainstThePartsItBreaks) {
    const FigureCase& c = GetParam();
    FtHandle handle = open_at_one_microsecond();
    ASSERT_EQ(write_pins(handle, two_writes(c.phases)), FT_STATUS_OK);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S A0+ 10+ P", "S A0+ P"}));
    const auto counts = i2csim::timing_violations();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].part, "pcf8583@0xA0");
    EXPECT_EQ(counts[1].part, "ds1621@0x90");
    for (int figure = 0; figure < 7; ++figure) {
        const bool broken = figure == c.figure;
        EXPECT_EQ(counts[0].by_figure[figure] > 0, broken) << "figure " << figure;
        EXPECT_EQ(counts[1].by_figure[figure] > 0, broken && c.fast_part_too)
            << "figure " << figure;
    }
    std::uint64_t sum = 0;
    for (const auto n : counts[0].by_figure) sum += n;
    EXPECT_EQ(counts[0].violations, sum);
}

INSTANTIATE_TEST_SUITE_P(Sim, TimingFigures, ::testing::ValuesIn(kFigures),
                         [](const auto& info) { return std::string(info.param.name); });

// Each figure the clock chip sees broken once is counted once: a START set up in 1 µs.
TEST(TimingCheck, CountsEachMeasurementThatBreaksAFigure) {
    FtHandle handle = open_at_one_microsecond();
    ASSERT_EQ(write_pins(handle, two_writes({.su_sta = 1})), FT_STATUS_OK);
    const auto counts = i2csim::timing_violations();
    ASSERT_EQ(counts.size(), 2u);
    // Only the first START comes from the bus at rest; the second follows a STOP with SCL high
    // for su_sto + buf = 10 µs.
    EXPECT_EQ(counts[0].by_figure[kSetupStart], 1u);
    EXPECT_EQ(counts[0].violations, 1u);
    i2csim::close_adapter();
}

// The log names the figure, the part, the measured and the required time; the tally counts
// the violations.
TEST(TimingCheck, LogsEachViolationAndTalliesThem) {
    const std::string log = ::testing::TempDir() + "i2csim_timing.log";
    const std::string tally = ::testing::TempDir() + "i2csim_timing_tally.txt";
    clear_sim_settings();
    setenv("I2CSIM_LOG", log.c_str(), 1);
    setenv("I2CSIM_TALLY", tally.c_str(), 1);
    setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    setenv("I2CSIM_DEVICES", "pcf8583@0xA0,ds1621@0x90", 1);
    FtHandle handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBaudRate(handle, 250000), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(write_pins(handle, two_writes({.su_sto = 2})), FT_STATUS_OK);
    i2csim::close_adapter();
    clear_sim_settings();
    std::ifstream in(log);
    std::vector<std::string> timing_lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" timing: ") != std::string::npos) timing_lines.push_back(line.substr(9));
    }
    // Both STOPs set up in 2 µs, 4 µs needed.
    EXPECT_EQ(timing_lines,
              (std::vector<std::string>{"timing: tSU;STO 2000 ns, pcf8583@0xA0 needs 4000 ns",
                                        "timing: tSU;STO 2000 ns, pcf8583@0xA0 needs 4000 ns"}));
    std::ifstream tally_in(tally);
    std::string record;
    std::getline(tally_in, record);
    EXPECT_NE(record.find(" timing_violations=2"), std::string::npos) << record;
    std::remove(log.c_str());
    std::remove(tally.c_str());
}

// Strict mode: the part that saw its timing broken refuses the next byte it would have
// acknowledged; a part whose timing held answers as before.
TEST(TimingCheck, StrictModeRefusesTheByteOfABrokenTransfer) {
    FtHandle handle = open_at_one_microsecond("strict");
    // The first START set up in 1 µs: its address byte is refused, the rest of the transfer
    // goes to no device; the next transfer, in time, is answered.
    ASSERT_EQ(write_pins(handle, two_writes({.su_sta = 1})), FT_STATUS_OK);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S A0- 10- P", "S A0+ P"}));
    i2csim::close_adapter();

    // A fast-mode part is not upset by what only breaks standard-mode figures.
    handle = open_at_one_microsecond("strict");
    Phases short_high{.high = 1};
    Wave w(short_high);
    w.start();
    w.byte(0x90);
    w.stop();
    w.rest();
    w.start();
    w.byte(0xA0);
    w.stop();
    w.rest();
    ASSERT_EQ(write_pins(handle, w.pins()), FT_STATUS_OK);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S 90+ P", "S A0- P"}));
    i2csim::close_adapter();
    clear_sim_settings();
}

// Counting alone changes nothing on the bus.
TEST(TimingCheck, CountingModeAnswersAsBefore) {
    FtHandle handle = open_at_one_microsecond("count");
    ASSERT_EQ(write_pins(handle, two_writes({.su_sta = 1})), FT_STATUS_OK);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S A0+ 10+ P", "S A0+ P"}));
    EXPECT_EQ(i2csim::timing_violations()[0].violations, 1u);
    i2csim::close_adapter();
    clear_sim_settings();
}

}  // namespace
