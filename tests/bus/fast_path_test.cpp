// The fast path against the simulated adapter in synchronous bit-bang mode, through the real
// i2c_open and the drivers' block operations: the same results as the per-call path under
// both sample timings, a not-acknowledge at each byte position of a 20-byte read and of a
// two-page write, a short read at each read call, the adapter unplugged after each call, and
// an adapter that refuses the mode or the latency timer (still correct, only slower).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock.h"
#include "eeprom_block.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2csim.h"
#include "pcf8583.h"
#include "serial_eeprom.h"
#include "sim_bench.h"
#include "sim_settings.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

const EepromPartData& k24c02 = *eeprom_find_part("24c02");
constexpr int kBase = 0xA0;
constexpr int kReadAt = 0x10;
constexpr int kReadLength = 20;
constexpr int kWriteAt = 0x20;  // two pages of 8 bytes from here
constexpr int kPage = 8;

i2csim::SerialEeprom& chip() {
    auto* model = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(kBase));
    if (model == nullptr) throw std::runtime_error("no serial EEPROM at 0xA0");
    return *model;
}

// What the chip holds at power-up in these tests: byte i is i * 7 + 3.
unsigned char old_byte(int address) {
    return static_cast<unsigned char>(address * 7 + 3);
}

// The bytes the two-page write writes.
Bytes new_bytes() {
    Bytes bytes(2 * kPage);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0xC0 + i);
    return bytes;
}

struct World {
    BusPath path = BusPath::Fast;
    std::string faults = "";
    const char* sample = "before";  // I2CSIM_SYNC_SAMPLE
};

// A new simulated world with a 24c02 holding old_byte, the adapter opened through i2c_open.
void open_world(const World& world) {
    i2csim::close_adapter();
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "24c02@0xA0", 1);
    if (!world.faults.empty()) setenv("I2CSIM_FAULT", world.faults.c_str(), 1);
    setenv("I2CSIM_SYNC_SAMPLE", world.sample, 1);

    i2csim::record(true);
    i2c_program_allow_fast(world.path == BusPath::Fast ? 1 : 0);
    ASSERT_EQ(i2c_open(), 0);
    for (int a = 0; a < static_cast<int>(k24c02.size); ++a) chip().poke(a, old_byte(a));
    i2csim::clear_records();
}

int read_block(Bytes& data) {
    data.assign(kReadLength, 0xEE);
    return eeprom_read_block(&k24c02, kBase, kReadAt, data.data(), kReadLength);
}

// One page write; the next starts only when it succeeded, as i2c-bench writes.
int write_page(int page) {
    const Bytes bytes = new_bytes();
    return eeprom_write_page(&k24c02, kBase, kWriteAt + page * kPage, bytes.data() + page * kPage,
                             kPage);
}

int write_two_pages() {
    const int status = write_page(0);
    return status != 0 ? status : write_page(1);
}

// The bus at rest with no transfer left open in any model.
void expect_at_rest() {
    EXPECT_EQ(i2csim::open_transaction(), "");
    EXPECT_FALSE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
    EXPECT_EQ(i2csim::check_models(), "");
}

// The chip's bytes from kWriteAt: the first `stored` of the new ones, the old ones after.
void expect_written(int stored) {
    const Bytes bytes = new_bytes();
    for (int i = 0; i < 2 * kPage; ++i) {
        EXPECT_EQ(chip().peek(kWriteAt + i), i < stored ? bytes[i] : old_byte(kWriteAt + i))
            << "byte " << i;
    }
}

// The 20-byte read and the two-page write, each right, the bus at rest after them.
void read_and_write_correctly() {
    Bytes data;
    ASSERT_EQ(read_block(data), 0);
    for (int i = 0; i < kReadLength; ++i) EXPECT_EQ(data[i], old_byte(kReadAt + i)) << i;
    ASSERT_EQ(write_two_pages(), 0);
    expect_written(2 * kPage);
    expect_at_rest();
    EXPECT_EQ(i2c_adapter_lost(), 0);
}

std::size_t count_calls(i2csim::CallKind kind) {
    const auto& calls = i2csim::calls();
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [kind](const i2csim::Call& c) { return c.kind == kind; }));
}

// The transactions without the acknowledge polls (a write address alone, refused or not):
// the fast path sends more polls than the per-call path, which stops at the first answer.
Lines without_polls(const Lines& transactions) {
    Lines kept;
    for (const std::string& t : transactions) {
        if (t.rfind("S A0", 0) == 0 && t.find_first_not_of("SrA0+- P") == std::string::npos) {
            continue;
        }
        kept.push_back(t);
    }
    return kept;
}

class FastPath : public ::testing::Test {
  protected:
    void TearDown() override { i2csim::close_adapter(); }
};

// ---- Same results as the per-call path ----

TEST_F(FastPath, ReadsAndWritesAsThePerCallPathUnderBothSampleTimings) {
    Lines per_call;
    const std::vector<World> worlds = {
        {BusPath::PerCall}, {BusPath::Fast, "", "before"}, {BusPath::Fast, "", "after"}};
    for (const World& world : worlds) {
        SCOPED_TRACE(std::string(world.path == BusPath::Fast ? "fast, sample " : "per-call, ") +
                     world.sample);
        open_world(world);
        read_and_write_correctly();
        const bool fast = world.path == BusPath::Fast;
        EXPECT_EQ(i2c_program_path(), fast ? I2C_PATH_FAST : I2C_PATH_NOT_ALLOWED);
        EXPECT_EQ(count_calls(i2csim::CallKind::Read) > 0, fast);
        EXPECT_EQ(count_calls(i2csim::CallKind::GetBitMode) > 0, !fast);
        if (!fast) {
            per_call = without_polls(i2csim::transactions());
        } else {
            EXPECT_EQ(without_polls(i2csim::transactions()), per_call);
        }
    }
}

// The fast path's bytes per call: a 20-byte read is the set-up (timeouts, transfer sizes,
// latency timer, mode, purge, the alignment check's write and read), then one write and one
// read; each page one program with its polls, lasting a write cycle (5 ms) at the fastest pin
// rate of the range: at 57,600 baud and 16 updates per baud unit (1.085 µs a state) some
// 4,600 states, three chunks of 2,048, each one write and one read.
TEST_F(FastPath, FewCallsPerOperation) {
    open_world({});
    Bytes data;
    ASSERT_EQ(read_block(data), 0);
    EXPECT_EQ(i2csim::calls().size(), 9u);
    i2csim::clear_records();
    ASSERT_EQ(write_two_pages(), 0);
    EXPECT_EQ(i2csim::calls().size(), 12u);
    EXPECT_EQ(count_calls(i2csim::CallKind::Write), 6u);
    EXPECT_EQ(count_calls(i2csim::CallKind::Read), 6u);
}

// ---- A not-acknowledge at each byte position ----

// Under each sample timing.
class FastPathTiming : public FastPath, public ::testing::WithParamInterface<const char*> {};

// The read's write address, word address and read address (the 20 data bytes are the
// chip's: no acknowledge of the chip's follows them). Refused at each: status 1, the data all
// zeros, the bus at rest.
TEST_P(FastPathTiming, ReadRefusedAtEachByte) {
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE("refused after " + std::to_string(n) + " bytes");
        open_world({BusPath::Fast, "nack-after=" + std::to_string(n), GetParam()});
        Bytes data;
        EXPECT_EQ(read_block(data), 1);
        EXPECT_EQ(data, Bytes(kReadLength, 0));
        expect_at_rest();
        EXPECT_EQ(i2c_adapter_lost(), 0);
        EXPECT_EQ(i2c_program_path(), I2C_PATH_FAST);
    }
}

// Each page: the write address, the word address and 8 data bytes, refused at each. The
// fault is set just before the page, so that the first page's polls do not count for the
// second. The chip holds the first page when the second is refused, and of the refused page
// the data bytes it acknowledged: the bytes the fast path sent after the refusal reach no
// model (a refused byte never does).
TEST_P(FastPathTiming, TwoPageWriteRefusedAtEachByte) {
    for (int page = 0; page < 2; ++page) {
        for (int n = 0; n < 2 + kPage; ++n) {
            SCOPED_TRACE("page " + std::to_string(page) + ", refused after " + std::to_string(n) +
                         " bytes");
            open_world({BusPath::Fast, "", GetParam()});
            if (page == 1) {
                ASSERT_EQ(write_page(0), 0);
            }
            ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(n)), "");
            EXPECT_EQ(write_page(page), 1);
            i2csim::advance_ns(20'000'000);  // any write cycle started is over
            expect_written(page * kPage + std::max(0, n - 2));
            expect_at_rest();
            EXPECT_EQ(i2c_adapter_lost(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, FastPathTiming, ::testing::Values("before", "after"),
                         [](const auto& info) { return std::string(info.param); });

// ---- The adapter failing at each call ----

// An operation and what it leaves when it fails.
struct Operation {
    const char* name;
    std::function<int()> run;
};

const Operation kOperations[] = {
    {"read",
     [] {
         Bytes data;
         const int status = read_block(data);
         if (status != 0) {
             EXPECT_EQ(data, Bytes(kReadLength, 0)) << "a failed read leaves zeros";
         }
         return status;
     }},
    {"two-page write", [] { return write_two_pages(); }},
    // 256 bytes: 8960 pin bytes, in five chunks: a failure leaves a read half done.
    {"whole chip read",
     [] {
         Bytes data(k24c02.size, 0xEE);
         return eeprom_read_block(&k24c02, kBase, 0, data.data(), static_cast<int>(data.size()));
     }},
};

// Each FT_Read short in turn (the first is the alignment check's): the operation fails, the
// adapter counts as lost, the bus is stopped and at rest.
TEST_F(FastPath, ShortReadAtEachReadCall) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        open_world({});
        ASSERT_EQ(op.run(), 0);
        const std::size_t reads = count_calls(i2csim::CallKind::Read);
        ASSERT_GE(reads, 2u);
        for (std::size_t n = 1; n <= reads; ++n) {
            SCOPED_TRACE("read call " + std::to_string(n) + " short");
            open_world({BusPath::Fast, "short-read=" + std::to_string(n)});
            EXPECT_EQ(op.run(), 1);
            EXPECT_EQ(i2c_adapter_lost(), 1);
            EXPECT_EQ(i2c_program_path(), I2C_PATH_ADAPTER_LOST);
            i2csim::advance_ns(20'000'000);
            expect_at_rest();
        }
    }
}

// Unplugged after each call of the operation: it fails, the adapter counts as lost, and
// nothing waits for ever (the simulator would report a wait that cannot end).
TEST_F(FastPath, UnpluggedAfterEachCall) {
    constexpr std::size_t kOpenCalls = 8;
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        open_world({});
        ASSERT_EQ(op.run(), 0);
        const std::size_t calls = kOpenCalls + i2csim::calls().size();
        for (std::size_t n = kOpenCalls; n < calls; ++n) {
            SCOPED_TRACE("unplugged after call " + std::to_string(n));
            open_world({BusPath::Fast, "unplug-after=" + std::to_string(n)});
            EXPECT_EQ(op.run(), 1);
            EXPECT_EQ(i2c_adapter_lost(), 1);
        }
    }
}

// ---- The clock's memory in one transaction ----

i2csim::Pcf8583& clock_chip() {
    auto* model = dynamic_cast<i2csim::Pcf8583*>(i2csim::device_at(0xA0));
    if (model == nullptr) throw std::runtime_error("no clock at 0xA0");
    return *model;
}

void open_clock(const std::string& faults) {
    i2csim::close_adapter();
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "pcf8583@0xA0", 1);
    if (!faults.empty()) setenv("I2CSIM_FAULT", faults.c_str(), 1);
    // The bus layer's own rate, 57,600 baud, keeps the clock chip's data-valid time at 4 pin
    // updates per baud unit, not at 16 (bus_speed_test.cpp covers the rates the bus speed
    // sets): these tests are about the fast path's calls and their results.
    setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    i2c_program_allow_fast(1);
    ASSERT_EQ(i2c_open(), 0);
}

// The free RAM, 0x10 to 0xFF, written and read back in one transaction each.
TEST_F(FastPath, ClockMemoryBlockRoundTrip) {
    open_clock("");
    Bytes ram(0x100 - 0x10);
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<unsigned char>(i * 5 + 1);
    ASSERT_EQ(clock_write_ram_block(0, 0x10, ram.data(), static_cast<int>(ram.size())), 0);
    Bytes back(ram.size(), 0xEE);
    ASSERT_EQ(clock_read_ram_block(0, 0x10, back.data(), static_cast<int>(back.size())), 0);
    EXPECT_EQ(back, ram);
    for (std::size_t i = 0; i < ram.size(); ++i) {
        EXPECT_EQ(clock_chip().reg(static_cast<int>(0x10 + i)), ram[i]) << i;
    }
    EXPECT_EQ(i2c_program_path(), I2C_PATH_FAST);
    expect_at_rest();
}

// A write of 240 bytes is 6776 pin bytes: cut short at its first read of samples, the chip
// has received part of it. It keeps whole bytes as they came, new then old, and nothing else:
// no byte of ones from clocks meant to free a read.
TEST_F(FastPath, ClockMemoryWriteCutShortStoresOnlyWholeBytesSent) {
    open_clock("short-read=2");  // the first read is the alignment check's
    Bytes old(0x100);
    for (int a = 0x10; a < 0x100; ++a) old[a] = clock_chip().reg(a);
    Bytes ram(0x100 - 0x10, 0x5A);
    ASSERT_EQ(clock_write_ram_block(0, 0x10, ram.data(), static_cast<int>(ram.size())), 1);
    EXPECT_EQ(i2c_adapter_lost(), 1);
    expect_at_rest();
    int a = 0x10;
    while (a < 0x100 && clock_chip().reg(a) == 0x5A) ++a;
    EXPECT_GT(a, 0x10) << "the chip received part of the block";
    EXPECT_LT(a, 0x100) << "and not all of it";
    for (; a < 0x100; ++a) EXPECT_EQ(clock_chip().reg(a), old[a]) << "address " << a;
}

// ---- An adapter without the fast path ----

// A chip that refuses synchronous mode, or the latency timer: the operations are as correct
// as ever; without the mode they run on the per-call path, without the latency timer on the
// fast path at the chip's default.
TEST_F(FastPath, RefusedModeOrLatencyTimerStillCorrect) {
    struct Case {
        const char* fault;
        int path;
    };
    for (const Case& c :
         {Case{"fail-sync", I2C_PATH_MODE_REFUSED}, Case{"fail-latency", I2C_PATH_FAST}}) {
        SCOPED_TRACE(c.fault);
        open_world({BusPath::Fast, c.fault});
        read_and_write_correctly();
        EXPECT_EQ(i2c_program_path(), c.path);
        EXPECT_EQ(i2c_program_fast(), c.path == I2C_PATH_FAST ? 1 : 0);
        EXPECT_EQ(count_calls(i2csim::CallKind::Read) > 0, c.path == I2C_PATH_FAST);
    }
}

// Samples left in the chip's buffer from asynchronous mode come back ahead of the fast path's
// own: the alignment check reads past them, under either sample timing, and everything after
// is in step. On every entry to the mode, here the first and one after a per-call primitive.
TEST_F(FastPath, SkipsSamplesLeftFromAsynchronousMode) {
    for (const char* sample : {"before", "after"}) {
        for (const int stale : {1, 54, 55, 61, 62, 200, 256}) {
            SCOPED_TRACE(std::string(sample) + ", " + std::to_string(stale) + " left over");
            open_world({BusPath::Fast, "stale-samples=" + std::to_string(stale), sample});
            read_and_write_correctly();
            i2c_stop();  // a per-call primitive: the next program enters the mode again
            Bytes data;
            ASSERT_EQ(read_block(data), 0);
            for (int i = 0; i < kReadLength; ++i) EXPECT_EQ(data[i], chip().peek(kReadAt + i)) << i;
            EXPECT_EQ(i2c_program_path(), I2C_PATH_FAST);
            EXPECT_EQ(count_calls(i2csim::CallKind::GetBitMode), 0u);
        }
    }
}

// Back to the per-call primitives after a program: the adapter leaves synchronous mode first,
// and the next program enters it again and checks the alignment again.
TEST_F(FastPath, PerCallPrimitivesBetweenProgramsSwitchTheModeBack) {
    open_world({});
    Bytes data;
    ASSERT_EQ(read_block(data), 0);
    i2csim::clear_records();
    i2c_start();
    i2c_stop();
    ASSERT_EQ(read_block(data), 0);
    for (int i = 0; i < kReadLength; ++i) EXPECT_EQ(data[i], old_byte(kReadAt + i)) << i;
    const auto& calls = i2csim::calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, i2csim::CallKind::SetBitMode);
    EXPECT_EQ(calls[0].value, 0x0301u) << "asynchronous mode before the start";
    EXPECT_EQ(calls[3].kind, i2csim::CallKind::SetBitMode);
    EXPECT_EQ(calls[3].value, 0x0304u) << "synchronous mode again for the read";
    expect_at_rest();
}

}  // namespace
