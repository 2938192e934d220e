// i2c_open and i2c_open_library: the whole call sequence on success, where each failure
// stops and which step i2c_open_failure names; i2c_adapter_lost after the open.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <functional>
#include <string>

#include "call_log.h"
#include "sim_bench.h"

namespace {

// The file the simulated adapter, which this test links, was loaded from: a path, so that
// i2c_open_library binds the very library the control API steers.
std::string sim_library_path() {
#if defined(_WIN32)
    const HMODULE module = GetModuleHandleA("Ftd2xx.dll");
    char path[MAX_PATH];
    const DWORD length = module != nullptr ? GetModuleFileNameA(module, path, MAX_PATH) : 0;
    return length > 0 && length < MAX_PATH ? std::string(path, length) : "";
#else
    Dl_info info{};
    void* entry = dlsym(RTLD_DEFAULT, "FT_Open");
    return entry != nullptr && dladdr(entry, &info) != 0 && info.dli_fname != nullptr
               ? info.dli_fname
               : "";
#endif
}

// The two ways to open: by name, and from the simulated adapter's file.
struct OpenWay {
    const char* name;
    std::function<int()> open;
};

const OpenWay kOpenWays[] = {
    {"by_name", [] { return i2c_open(); }},
    {"from_path", [] { return i2c_open_library(sim_library_path().c_str()); }},
};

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
    int failure;          // what i2c_open_failure names
    int adapter_lost;     // what i2c_adapter_lost says after it
};

const OpenFailure kOpenFailures[] = {
    {"adapter_absent", "absent", "", with_last_failing(first_calls(1), 2), I2C_OPEN_NO_ADAPTER, 0},
    {"open_fails", "", "fail-open", with_last_failing(first_calls(1), 2), I2C_OPEN_NO_ADAPTER, 0},
    {"baud_rate_fails", "", "fail-baud", with_last_failing(first_calls(2), 7),
     I2C_OPEN_SETUP_REFUSED, 0},
    {"bit_mode_fails", "", "fail-bitmode", with_last_failing(first_calls(3), 4),
     I2C_OPEN_SETUP_REFUSED, 0},
    // D1 must read back high after 0x02 and low after 0x00.
    {"d1_reads_low_after_high", "", "d1-stuck=0", first_calls(5), I2C_OPEN_SDA_CHECK, 0},
    {"d1_reads_high_after_low", "", "d1-stuck=1", first_calls(7), I2C_OPEN_SDA_CHECK, 0},
    {"first_sample_fails", "", "fail-sample=1", with_last_failing(first_calls(5), 4),
     I2C_OPEN_ADAPTER_LOST, 1},
    {"second_sample_fails", "", "fail-sample=2", with_last_failing(first_calls(7), 4),
     I2C_OPEN_ADAPTER_LOST, 1},
    // Unplugged after the mode is set: the read-back write itself fails.
    {"unplugged_before_read_back", "", "unplug-after=3", with_last_failing(first_calls(4), 4),
     I2C_OPEN_ADAPTER_LOST, 1},
    {"unplugged_before_second_read_back", "", "unplug-after=5",
     with_last_failing(first_calls(6), 4), I2C_OPEN_ADAPTER_LOST, 1},
    // The stop that leaves the bus at rest fails: the adapter is gone, so no open.
    {"unplugged_before_final_stop", "", "unplug-after=7", with_last_failing(kOpenCalls, 4),
     I2C_OPEN_ADAPTER_LOST, 1},
};

class OpenSucceeds : public ::testing::TestWithParam<OpenWay> {};

class OpenFails : public ::testing::TestWithParam<std::tuple<OpenFailure, OpenWay>> {};

}  // namespace

TEST_P(OpenSucceeds, WithItsFullCallSequenceAndLeavesTheBusAtRest) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "pcf8583@0xA0", 1);
    i2csim::record(true);
    ASSERT_EQ(GetParam().open(), 0);
    EXPECT_EQ(call_log(), kOpenCalls);
    EXPECT_TRUE(i2csim::transactions().empty()) << "the stop alone is no transaction";
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_OK);
    EXPECT_EQ(i2c_adapter_lost(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bus, OpenSucceeds, ::testing::ValuesIn(kOpenWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OpenFails, ReturnsOneAfterTheFailingStep) {
    const auto& [c, way] = GetParam();
    clear_sim_settings();
    if (*c.adapter) setenv("I2CSIM_ADAPTER", c.adapter, 1);
    if (*c.faults) setenv("I2CSIM_FAULT", c.faults, 1);
    i2csim::record(true);
    EXPECT_EQ(way.open(), 1);
    EXPECT_EQ(call_log(), c.calls);
    EXPECT_EQ(i2c_open_failure(), c.failure);
    EXPECT_EQ(i2c_adapter_lost(), c.adapter_lost);
}

INSTANTIATE_TEST_SUITE_P(Bus, OpenFails,
                         ::testing::Combine(::testing::ValuesIn(kOpenFailures),
                                            ::testing::ValuesIn(kOpenWays)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(OpenLibrary, SimulatedAdapterIsFoundByItsPath) {
    EXPECT_NE(sim_library_path().find_first_of("/\\"), std::string::npos)
        << "a path, not a bare name: " << sim_library_path();
}

// A path where no library is: no library, whatever the search by name would find.
TEST(OpenLibrary, NoFileThereIsNoLibrary) {
    clear_sim_settings();
    i2csim::record(true);
    EXPECT_EQ(i2c_open_library((sim_library_path() + ".missing").c_str()), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_LIBRARY);
    EXPECT_EQ(i2c_open_library(nullptr), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_LIBRARY);
    EXPECT_TRUE(i2csim::calls().empty());
}

// A failed open is forgotten by the next one: both queries describe the last open.
TEST(OpenLibrary, NextOpenResetsBothQueries) {
    clear_sim_settings();
    setenv("I2CSIM_FAULT", "fail-sample=1", 1);
    ASSERT_EQ(i2c_open(), 1);
    ASSERT_EQ(i2c_open_failure(), I2C_OPEN_ADAPTER_LOST);
    ASSERT_EQ(i2c_adapter_lost(), 1);
    i2csim::close_adapter();
    unsetenv("I2CSIM_FAULT");
    EXPECT_EQ(i2c_open_library(sim_library_path().c_str()), 0);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_OK);
    EXPECT_EQ(i2c_adapter_lost(), 0);
}
