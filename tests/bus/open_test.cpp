// i2c_open: its whole call sequence on success, and where it stops on each failure.
#include <string>

#include "call_log.h"
#include "sim_bench.h"

namespace {

// The calls of a successful open, in order: open the first adapter, set the rate and the
// bit-bang mode, check D1 reads back high then low, and leave the bus at rest with a stop.
const Lines kOpenCalls = {
    "open 0", "baud 57600", "mode 03 01", "write 02",
    "sample", "write 00",   "sample",     "write 00 01 03 02",
};

Lines first_calls(std::size_t n) {
    return Lines(kOpenCalls.begin(), kOpenCalls.begin() + n);
}

Lines with_last_failing(Lines calls, int status) {
    calls.back() += " -> " + std::to_string(status);
    return calls;
}

struct OpenFailure {
    const char* name;
    const char* adapter;  // I2CSIM_ADAPTER
    const char* faults;   // I2CSIM_FAULT
    Lines calls;          // every call the open made; no stop among them
};

const OpenFailure kOpenFailures[] = {
    {"adapter_absent", "absent", "", with_last_failing(first_calls(1), 2)},
    {"open_fails", "", "fail-open", with_last_failing(first_calls(1), 2)},
    {"baud_rate_fails", "", "fail-baud", with_last_failing(first_calls(2), 7)},
    {"bit_mode_fails", "", "fail-bitmode", with_last_failing(first_calls(3), 4)},
    // D1 must read back high after 0x02 and low after 0x00.
    {"d1_reads_low_after_high", "", "d1-stuck=0", first_calls(5)},
    {"d1_reads_high_after_low", "", "d1-stuck=1", first_calls(7)},
    {"first_sample_fails", "", "fail-sample=1", with_last_failing(first_calls(5), 4)},
    {"second_sample_fails", "", "fail-sample=2", with_last_failing(first_calls(7), 4)},
    // Unplugged after the mode is set: the read-back write itself fails.
    {"unplugged_before_read_back", "", "unplug-after=3", with_last_failing(first_calls(4), 4)},
};

class OpenFails : public ::testing::TestWithParam<OpenFailure> {};

}  // namespace

TEST(Open, SucceedsWithItsFullCallSequenceAndLeavesTheBusAtRest) {
    ASSERT_EQ(open_bench("pcf8583@0xA0"), 0);
    EXPECT_EQ(call_log(), kOpenCalls);
    EXPECT_TRUE(i2csim::transactions().empty()) << "the stop alone is no transaction";
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
}

TEST_P(OpenFails, ReturnsOneAfterTheFailingStep) {
    const OpenFailure& c = GetParam();
    clear_sim_settings();
    if (*c.adapter) setenv("I2CSIM_ADAPTER", c.adapter, 1);
    if (*c.faults) setenv("I2CSIM_FAULT", c.faults, 1);
    i2csim::record(true);
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(call_log(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Bus, OpenFails, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });
