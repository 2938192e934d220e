// The rate and mode arithmetic of the adapter library over libftdi, against values worked
// from the chips' documentation: divisor = 3,000,000 / value to the nearest 1/8, the
// divisors 1 and 1.5 giving 3 and 2 MBd, and the rate kept within 3 % of the value.
#include "rates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "adapter_chip.h"
#include "ftd2xx_types.h"

namespace {

using ftdi_adapter::baud_setting;
using ftdi_adapter::chip_mode;
using ftdi_adapter::settled_by_ns;

struct BaudCase {
    std::uint32_t value;
    std::uint32_t divisor_eighths;  // 0: refused
    std::uint32_t rate;
};

void PrintTo(const BaudCase& c, std::ostream* out) {
    *out << c.value;
}

const BaudCase kBaudCases[] = {
    {3'000'000, 8, 3'000'000},   // divisor 1
    {2'000'000, 12, 2'000'000},  // divisor 1.5
    {2'050'000, 12, 2'000'000},  // 2.4 % above the 2 MBd it gets
    {1'500'000, 16, 1'500'000},  // divisor 2
    {1'520'000, 16, 1'500'000},
    {1'400'000, 17, 1'411'765},  // 2.142 -> 2.125
    {490'000, 49, 489'796},      // the vendor's example: 6.122 -> 6.125, 489795.9 baud
    {115'200, 208, 115'385},     // 26.04 -> 26
    {57'600, 417, 57'554},       // the bus layer's rate: 52.083 -> 52.125
    {9'600, 2'500, 9'600},       // 312.5
    {300, 80'000, 300},          // 10000
    {184, 130'435, 184},         // 16304.35 -> 16304.375
    {183, 131'071, 183},         // 16393.4, capped at 16383.875: 183.1 baud
    // Refused: outside 183..3,000,000, or no divisor within 3 %.
    {0, 0, 0},
    {182, 0, 0},
    {3'000'001, 0, 0},
    {2'950'000, 0, 0},  // 2 MBd is the fastest not above it
    {2'500'000, 0, 0},
    {2'100'000, 0, 0},  // 2 MBd is 4.8 % away
    {1'800'000, 0, 0},
};

class BaudSettings : public ::testing::TestWithParam<BaudCase> {};

TEST_P(BaudSettings, DivisorAndRateAsWorkedFromTheDocumentation) {
    const BaudCase& c = GetParam();
    const std::optional<ftdi_adapter::BaudSetting> setting = baud_setting(c.value);
    if (c.divisor_eighths == 0) {
        EXPECT_FALSE(setting.has_value()) << "rate " << setting->rate;
        return;
    }
    ASSERT_TRUE(setting.has_value());
    EXPECT_EQ(setting->divisor_eighths, c.divisor_eighths);
    EXPECT_EQ(setting->rate, c.rate);
}

INSTANTIATE_TEST_SUITE_P(, BaudSettings, ::testing::ValuesIn(kBaudCases),
                         [](const auto& info) { return std::to_string(info.param.value); });

// Every value the library accepts gets a divisor the chip has and a rate within 3 % of it.
TEST(BaudSettingSweep, EveryAcceptedValueGetsADivisorOfTheChipWithin3Percent) {
    for (std::uint32_t value = 150; value <= 3'000'100; value += value < 20'000 ? 1 : 997) {
        const auto setting = baud_setting(value);
        if (!setting) continue;
        const std::uint32_t eighths = setting->divisor_eighths;
        EXPECT_TRUE(eighths == 8 || eighths == 12 || (eighths >= 16 && eighths <= 0x1FFFF))
            << value;
        const double rate = 24e6 / eighths;
        EXPECT_NEAR(setting->rate, rate, 0.5) << value;
        EXPECT_LE(std::abs(rate - value), 0.03 * value) << value;
    }
}

// ---- When written pin states are out ------------------------------------------------------

// At 57554 baud (the divisor for 57600) one state lasts 1 / (57554 x 4) s = 4343.7 ns: 4344
// once rounded up.
constexpr std::uint32_t kBusRate = 57'554;
constexpr std::uint64_t kStateNs = 4'344;

struct SettleCase {
    const char* name;
    std::uint64_t settled_by;
    std::uint64_t returned;
    std::uint64_t states;
    std::uint64_t expected;
};

const SettleCase kSettleCases[] = {
    {"FirstWrite", 0, 1'000, 24, 1'000 + 24 * kStateNs},
    {"QueuedBehindStatesNotYetOut", 200'000, 150'000, 2, 200'000 + 2 * kStateNs},
    {"AfterTheEarlierStatesAreOut", 200'000, 300'000, 2, 300'000 + 2 * kStateNs},
    {"NothingWritten", 200'000, 300'000, 0, 300'000},
};

void PrintTo(const SettleCase& c, std::ostream* out) {
    *out << c.name;
}

class SettledBy : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettledBy, StartsAfterTheReturnAndTheStatesBefore) {
    const SettleCase& c = GetParam();
    EXPECT_EQ(settled_by_ns(c.settled_by, c.returned, kBusRate, c.states), c.expected);
}

INSTANTIATE_TEST_SUITE_P(, SettledBy, ::testing::ValuesIn(kSettleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The estimate never falls short of n states at the slowest pin rate of the chip's documented
// range (the fewest pin updates per baud unit), at any rate.
TEST(SettledByBound, NeverShorterThanTheStatesTakeAtTheBitbangFactor) {
    constexpr std::uint64_t kFactor = CHIP_BITBANG_FACTOR_MEASURED;
    for (const std::uint32_t rate : {183U, 9'600U, 57'554U, 115'385U, 1'411'765U, 3'000'000U}) {
        for (const std::uint64_t states : {1ULL, 3ULL, 24ULL, 4'096ULL}) {
            const std::uint64_t ns = settled_by_ns(0, 0, rate, states);
            // ns >= states / (rate x factor) seconds
            EXPECT_GE(ns * rate * kFactor, states * 1'000'000'000ULL) << rate << " " << states;
        }
    }
}

// ---- Bit modes ----------------------------------------------------------------------------

TEST(ChipModes, ResetAndBothBitbangModesAreCarriedOut) {
    const auto reset = chip_mode(FT_BITMODE_RESET);
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->mode, 0x00);
    EXPECT_FALSE(reset->bitbang);

    const auto bitbang = chip_mode(FT_BITMODE_ASYNC_BITBANG);
    ASSERT_TRUE(bitbang.has_value());
    EXPECT_EQ(bitbang->mode, 0x01);
    EXPECT_TRUE(bitbang->bitbang);

    const auto synchronous = chip_mode(FT_BITMODE_SYNC_BITBANG);
    ASSERT_TRUE(synchronous.has_value());
    EXPECT_EQ(synchronous->mode, 0x04);
    EXPECT_TRUE(synchronous->bitbang);
}

TEST(ChipModes, EveryOtherModeIsRefused) {
    for (const std::uint8_t mode : {FT_BITMODE_MPSSE, FT_BITMODE_MCU_HOST, FT_BITMODE_FAST_OPTO,
                                    FT_BITMODE_CBUS_BITBANG, FT_BITMODE_SYNC_FIFO}) {
        EXPECT_FALSE(chip_mode(mode).has_value()) << static_cast<int>(mode);
    }
    int accepted = 0;
    for (int mode = 0; mode <= 0xFF; ++mode) {
        if (chip_mode(static_cast<std::uint8_t>(mode))) ++accepted;
    }
    EXPECT_EQ(accepted, 3) << "only 0x00, 0x01 and 0x04";
}

}  // namespace
