// Simulated time: what each library call costs, advance_ns, and the settings that change the
// figures.
#include "sim_test.h"

namespace {

TEST_F(ClockPresent, WriteCostsItsPinStatesAndOneRoundTrip) {
    // 1 / (57600 baud x 16 pin updates per baud unit), in whole ns.
    const std::uint64_t period = 1085;
    EXPECT_EQ(i2csim::bitbang_period_ns(), period);
    EXPECT_EQ(i2csim::round_trip_ns(), 1'000'000u);
    const std::uint64_t t0 = i2csim::now_ns();
    i2c_write_byte(0xA5);
    EXPECT_EQ(i2csim::now_ns(), t0 + 24 * period + 1'000'000);
    EXPECT_EQ(i2csim::calls().back().start_ns, t0);
}

TEST_F(ClockPresent, SampleCostsOneRoundTrip) {
    const std::uint64_t t0 = i2csim::now_ns();
    i2c_read_sda();
    EXPECT_EQ(i2csim::now_ns(), t0 + 1'000'000);
}

TEST_F(ClockPresent, AdvanceLetsTimePassWithNoCall) {
    const std::uint64_t t0 = i2csim::now_ns();
    i2csim::advance_ns(12'345);
    EXPECT_EQ(i2csim::now_ns(), t0 + 12'345);
    EXPECT_TRUE(i2csim::calls().empty());
}

TEST(Time, StartsAtTheOpenAndUsesThePowerOnRateUntilOneIsSet) {
    FtHandle handle = raw_open();
    ASSERT_EQ(i2csim::calls().size(), 1u);
    EXPECT_EQ(i2csim::calls()[0].start_ns, 0u);
    EXPECT_EQ(i2csim::now_ns(), 1'000'000u);
    EXPECT_EQ(i2csim::bitbang_period_ns(), 6510u);  // 1 / (9600 baud x 16)
    ASSERT_EQ(FT_SetBaudRate(handle, 115200), FT_STATUS_OK);
    EXPECT_EQ(i2csim::bitbang_period_ns(), 542u);  // 1 / (115200 baud x 16)
}

struct Figures {
    const char* factor;      // I2CSIM_BITBANG_FACTOR, or null for unset
    const char* round_trip;  // I2CSIM_ROUNDTRIP_US, or null for unset
    std::uint64_t period_ns;
    std::uint64_t round_trip_ns;
};

class TimeSettings : public ::testing::TestWithParam<Figures> {};

TEST_P(TimeSettings, ChangeWhatCallsCost) {
    const Figures& f = GetParam();
    clear_sim_settings();
    if (f.factor != nullptr) setenv("I2CSIM_BITBANG_FACTOR", f.factor, 1);
    if (f.round_trip != nullptr) setenv("I2CSIM_ROUNDTRIP_US", f.round_trip, 1);
    ASSERT_EQ(i2c_open(), 0);
    EXPECT_EQ(i2csim::bitbang_period_ns(), f.period_ns);
    EXPECT_EQ(i2csim::round_trip_ns(), f.round_trip_ns);
    const std::uint64_t t0 = i2csim::now_ns();
    i2c_start();  // four pin states
    i2c_read_sda();
    EXPECT_EQ(i2csim::now_ns(), t0 + 4 * f.period_ns + 2 * f.round_trip_ns);
}

INSTANTIATE_TEST_SUITE_P(Figures, TimeSettings,
                         ::testing::Values(Figures{nullptr, nullptr, 1085, 1'000'000},
                                           Figures{"16", "100", 1085, 100'000},
                                           Figures{"1", "0", 17361, 0},
                                           Figures{"4", "1000000", 4340, 1'000'000'000}));

}  // namespace
