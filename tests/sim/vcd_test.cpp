// The VCD trace: header and wires, initial values, changes only, a START visible on the
// wires at its simulated time, the device's acknowledge on SDA, and the final timestamp
// written at process end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

struct Change {
    std::uint64_t time;
    std::string wire;
    int level;
};

struct Dump {
    std::string header;
    std::vector<std::string> wires;  // in declaration order
    std::vector<Change> changes;     // the initial values first, at time 0
    std::vector<std::uint64_t> timestamps;
};

Dump read_dump(const std::string& path) {
    std::ifstream in(path);
    Dump dump;
    std::map<std::string, std::string> names;  // identifier code -> wire name
    std::string line;
    bool body = false;
    std::uint64_t time = 0;
    while (std::getline(in, line)) {
        if (!body) {
            dump.header += line + "\n";
            std::istringstream words(line);
            std::string keyword, type, width, code, name;
            words >> keyword;
            if (keyword == "$var" && words >> type >> width >> code >> name) {
                EXPECT_EQ(type + width, "wire1") << line;
                names[code] = name;
                dump.wires.push_back(name);
            }
            body = keyword == "$enddefinitions";
        } else if (!line.empty() && line[0] == '#') {
            time = std::stoull(line.substr(1));
            dump.timestamps.push_back(time);
        } else if (!line.empty() && (line[0] == '0' || line[0] == '1')) {
            const auto name = names.find(line.substr(1));
            EXPECT_NE(name, names.end()) << line;
            if (name != names.end()) dump.changes.push_back({time, name->second, line[0] - '0'});
        }
    }
    return dump;
}

// The level of every wire at each instant where something changed, after the changes of that
// instant are applied.
std::vector<std::pair<std::uint64_t, std::map<std::string, int>>> states(const Dump& dump) {
    std::vector<std::pair<std::uint64_t, std::map<std::string, int>>> result;
    std::map<std::string, int> levels;
    for (const Change& c : dump.changes) {
        levels[c.wire] = c.level;
        if (!result.empty() && result.back().first == c.time) {
            result.back().second = levels;
        } else {
            result.emplace_back(c.time, levels);
        }
    }
    return result;
}

std::string trace_path() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "i2csim_" + test->name() + ".vcd";
}

int open_with_trace(const std::string& path) {
    clear_sim_settings();
    setenv("I2CSIM_TRACE", path.c_str(), 1);
    i2csim::record(true);
    return i2c_open();
}

TEST(Vcd, HeaderDeclaresTheBusWiresAndThePins) {
    const std::string path = trace_path();
    ASSERT_EQ(open_with_trace(path), 0);
    const Dump dump = read_dump(path);
    EXPECT_NE(dump.header.find("$timescale 1 ns $end"), std::string::npos);
    EXPECT_EQ(dump.wires, (std::vector<std::string>{"SCL", "SDA", "D0", "D1", "D2", "D3", "D4",
                                                    "D5", "D6", "D7"}));
    // Initial values at #0: nothing driven yet, every line pulled high.
    ASSERT_GE(dump.changes.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(dump.changes[i].time, 0u);
        EXPECT_EQ(dump.changes[i].wire, dump.wires[i]);
        EXPECT_EQ(dump.changes[i].level, 1);
    }
}

TEST(Vcd, ShowsChangesOnlyAndTheStartAtItsTime) {
    const std::string path = trace_path();
    ASSERT_EQ(open_with_trace(path), 0);
    const std::uint64_t t0 = i2csim::now_ns();
    i2c_start();  // 0x02, 0x03, 0x01, 0x00: SDA falls with SCL high in the third state
    const Dump dump = read_dump(path);  // readable at once: flushed after the call

    std::map<std::string, int> last;
    for (const Change& c : dump.changes) {
        if (last.count(c.wire) != 0) {
            EXPECT_NE(last[c.wire], c.level) << c.wire << " @" << c.time;
        }
        last[c.wire] = c.level;
    }
    const std::uint64_t start_time = t0 + 2 * i2csim::bitbang_period_ns();
    bool start_seen = false;
    int sda_before = 1;
    for (const auto& [time, levels] : states(dump)) {
        if (levels.at("SDA") == 0 && sda_before == 1 && levels.at("SCL") == 1) {
            EXPECT_EQ(time, start_time);
            start_seen = true;
        }
        sda_before = levels.at("SDA");
    }
    EXPECT_TRUE(start_seen);
}

TEST(Vcd, ShowsTheDevicesAcknowledgeOnSda) {
    const std::string path = trace_path();
    ASSERT_EQ(open_with_trace(path), 0);
    ASSERT_EQ(send_bytes({0xA0}), 1);
    bool acknowledge_seen = false;
    for (const auto& [time, levels] : states(read_dump(path))) {
        // The master releases SDA (D1 high) but the wire is low, and D2 senses it.
        if (levels.at("D1") == 1 && levels.at("SDA") == 0) {
            EXPECT_EQ(levels.at("D2"), 0) << time;
            acknowledge_seen = true;
        }
    }
    EXPECT_TRUE(acknowledge_seen);
}

// A reader drops what follows the last timestamp, so every call that changed a level ends
// with one: a run cut short between calls still shows its last STOP.
TEST(Vcd, EveryCallEndsWithATimestampAfterItsChanges) {
    const std::string path = trace_path();
    ASSERT_EQ(open_with_trace(path), 0);
    ASSERT_EQ(send_bytes({0xA0}), 1);  // ends with the STOP's write call
    const Dump dump = read_dump(path);
    ASSERT_FALSE(dump.changes.empty());
    ASSERT_FALSE(dump.timestamps.empty());
    EXPECT_EQ(dump.timestamps.back(), i2csim::now_ns());
    EXPECT_GT(dump.timestamps.back(), dump.changes.back().time);
    // The STOP is in the file: SDA rising while SCL is high.
    bool stop_seen = false;
    int sda_before = 0;
    for (const auto& [time, levels] : states(dump)) {
        if (levels.at("SDA") == 1 && sda_before == 0 && levels.at("SCL") == 1) stop_seen = true;
        sda_before = levels.at("SDA");
    }
    EXPECT_TRUE(stop_seen);
}

TEST(Vcd, EndsWithATimestampAfterTheLastChangeAtProcessEnd) {
    const std::string path = trace_path();
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens, starts a transfer and ends normally, so that static destructors
        // run; it reports its simulated time at the end.
        close(pipe_ends[0]);
        if (open_with_trace(path) != 0) std::_Exit(2);
        i2c_start();
        const std::uint64_t end = i2csim::now_ns();
        if (write(pipe_ends[1], &end, sizeof end) != sizeof end) std::_Exit(3);
        std::exit(0);
    }
    close(pipe_ends[1]);
    std::uint64_t child_end = 0;
    const ssize_t got = read(pipe_ends[0], &child_end, sizeof child_end);
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof child_end));

    const Dump dump = read_dump(path);
    ASSERT_FALSE(dump.timestamps.empty());
    ASSERT_FALSE(dump.changes.empty());
    EXPECT_EQ(dump.timestamps.back(), child_end);
    EXPECT_GT(dump.timestamps.back(), dump.changes.back().time);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.substr(content.rfind('#')), "#" + std::to_string(child_end) + "\n");
}

// In mode 0x04 the pins clock on after the write returns: every state is in the trace at the
// time it was clocked, the write's own end stamped between them, times only ever rising.
TEST(Vcd, SyncModeShowsEachStateAtTheTimeItWasClocked) {
    const std::string path = trace_path();
    clear_sim_settings();
    setenv("I2CSIM_TRACE", path.c_str(), 1);
    setenv("I2CSIM_DEVICES", "", 1);
    setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    FtHandle handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
    ASSERT_EQ(FT_SetTimeouts(handle, 1000, 1000), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_SYNC_BITBANG), FT_STATUS_OK);
    // 100 states at the power-on 9600 baud at 4 updates per baud unit (26.041 us each): SCL toggles
    // from the second on.
    std::vector<std::uint8_t> pins;
    for (int i = 0; i < 100; ++i) pins.push_back(i % 2 == 0 ? 0x02 : 0x03);
    const std::uint64_t t0 = i2csim::now_ns();
    ASSERT_EQ(write_pins(handle, pins), FT_STATUS_OK);
    const std::uint64_t write_end = i2csim::now_ns();
    ASSERT_EQ(write_end, t0 + 1'000'000);
    FtWord queued = 0;
    ASSERT_EQ(FT_GetQueueStatus(handle, &queued), FT_STATUS_OK);
    ASSERT_EQ(FT_GetQueueStatus(handle, &queued), FT_STATUS_OK);  // past the last state

    const Dump dump = read_dump(path);
    const std::uint64_t period = i2csim::bitbang_period_ns();
    std::vector<std::uint64_t> scl_times;
    std::vector<std::uint64_t> expected;
    for (const Change& c : dump.changes) {
        if (c.wire == "SCL" && c.time >= t0) scl_times.push_back(c.time);
    }
    for (std::uint64_t i = 1; i < 100; ++i) expected.push_back(t0 + i * period);
    EXPECT_EQ(scl_times, expected);
    EXPECT_TRUE(std::is_sorted(dump.timestamps.begin(), dump.timestamps.end()));
    EXPECT_EQ(std::adjacent_find(dump.timestamps.begin(), dump.timestamps.end()),
              dump.timestamps.end());
    EXPECT_NE(std::find(dump.timestamps.begin(), dump.timestamps.end(), write_end),
              dump.timestamps.end());
    EXPECT_GT(expected.back(), write_end);
}

}  // namespace
