// The simulator's tally (I2CSIM_TALLY): written when the adapter closes, it must give what the
// control API's records give for the same run (calls, pin states, samples) and the simulated
// time at the close, on either path, so that a program run in a process of its own (the cost
// tool runs i2c-bench so) is measured as a run in this process would be.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "call_cost.h"
#include "clock.h"
#include "eeprom.h"
#include "eeprom_block.h"
#include "i2c_speed.h"
#include "sim_bench.h"

namespace {

struct TallyCase {
    const char* name;
    const char* devices;
    BusPath path;
    std::function<int()> run;
};

unsigned char block[64];
ClockDateTime datetime{};

const TallyCase kTallies[] = {
    // Pin states from write calls, samples from pin-sample calls.
    {"per_call_clock_read", "pcf8583@0xA0", BusPath::PerCall,
     [] { return clock_read_datetime(0, &datetime); }},
    // Mode 0x04: the set-up, the chunks written and read, the samples arriving on their own
    // time after a write returns; no pin-sample call at all.
    {"fast_clock_read", "pcf8583@0xA0", BusPath::Fast,
     [] { return clock_read_datetime(0, &datetime); }},
    // A page write with its acknowledge polls on the fast path, then an operation whose
    // calls are fixed (the per-call path): the adapter leaves mode 0x04 in between.
    {"fast_page_write_then_per_call", "24c256@0xA0", BusPath::Fast,
     [] {
         const int status = eeprom_write_page(eeprom_find_part("24c256"), 0xA0, 0x40, block, 64);
         int value = 0;
         return status != 0 ? status : clock_read_ram(0, 0x10, &value);
     }},
    // A refused address on an empty bus: the failure adds nothing but its own calls.
    {"empty_bus", "", BusPath::Fast, [] { return clock_read_datetime(0, &datetime) == 1 ? 0 : 1; }},
};

void PrintTo(const TallyCase& c, std::ostream* os) {
    *os << c.name;
}

class Tally : public ::testing::TestWithParam<TallyCase> {};

// Every timing violation the checker has counted, over all parts.
std::uint64_t timing_violations() {
    std::uint64_t total = 0;
    for (const auto& part : i2csim::timing_violations()) total += part.violations;
    return total;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line)) text += line + "\n";
    return text;
}

}  // namespace

TEST_P(Tally, AgreesWithTheRecordsAndTheClock) {
    const TallyCase& c = GetParam();
    const std::string path = ::testing::TempDir() + "i2csim_tally_" + c.name + ".txt";
    std::remove(path.c_str());
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", c.devices, 1);
    setenv("I2CSIM_TALLY", path.c_str(), 1);
    i2csim::record(true);
    i2c_program_allow_fast(c.path == BusPath::Fast ? 1 : 0);
    ASSERT_EQ(i2c_open(), 0);
    // The fast path at the standard mode's rate for the measured pin rate, as i2c-bench runs it.
    if (c.path == BusPath::Fast) {
        ASSERT_EQ(i2c_set_bus_speed(100), 0);
    }
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(i2c_program_path(), c.path == BusPath::Fast ? I2C_PATH_FAST : I2C_PATH_NOT_ALLOWED);
    const CallCost recorded = tally(i2csim::calls());
    ASSERT_GT(recorded.calls, 8u);
    const std::uint64_t now = i2csim::now_ns();
    const std::uint64_t violations = timing_violations();
    EXPECT_EQ(read_all(path), "") << "written only when the adapter closes";
    i2csim::close_adapter();
    unsetenv("I2CSIM_TALLY");
    EXPECT_EQ(read_all(path), "calls=" + std::to_string(recorded.calls) +
                                  " pin_states=" + std::to_string(recorded.pin_states) +
                                  " samples=" + std::to_string(recorded.samples) +
                                  " time_ns=" + std::to_string(now) +
                                  " timing_violations=" + std::to_string(violations) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Costs, Tally, ::testing::ValuesIn(kTallies),
                         [](const auto& info) { return std::string(info.param.name); });

// A second world in the same process starts its tally from nothing.
TEST(TallyWorlds, EachOpenCountsFromZero) {
    const std::string path = ::testing::TempDir() + "i2csim_tally_second_world.txt";
    ASSERT_EQ(open_bench("pcf8583@0xA0"), 0);
    ASSERT_EQ(clock_read_datetime(0, &datetime), 0);
    i2csim::close_adapter();
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "", 1);
    setenv("I2CSIM_TALLY", path.c_str(), 1);
    i2csim::record(true);
    i2c_program_allow_fast(0);
    ASSERT_EQ(i2c_open(), 0);
    const CallCost open = tally(i2csim::calls());
    const std::uint64_t now = i2csim::now_ns();
    i2csim::close_adapter();
    unsetenv("I2CSIM_TALLY");
    EXPECT_EQ(read_all(path), "calls=" + std::to_string(open.calls) +
                                  " pin_states=" + std::to_string(open.pin_states) +
                                  " samples=" + std::to_string(open.samples) +
                                  " time_ns=" + std::to_string(now) + " timing_violations=0\n");
    EXPECT_EQ(open.calls, 8u);
}
