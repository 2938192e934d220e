// The bus as a real bench leaves it, through the real i2c_open and the drivers' block
// operations on the simulated adapter, on both paths: a write the library cuts short at each
// write of a read and of a page write; a device that dies holding SDA low in the middle of a
// read and of a write; and the open freeing a bus a device holds low, or failing to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "eeprom_block.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2csim.h"
#include "serial_eeprom.h"
#include "sim_bench.h"
#include "sim_settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

const EepromPartData& k24c02 = *eeprom_find_part("24c02");
constexpr int kBase = 0xA0;

// What the chip holds in these tests: byte i is i ^ 0x5A, none of them 0x00.
unsigned char stored(int address) {
    return static_cast<unsigned char>(address ^ 0x5A);
}

// A new world with a 24c02 holding stored(), opened through i2c_open on `path`, with the bus
// checks as i2c-bench has them, and `faults` from the open on.
int open_world(BusPath path, const std::string& faults = "") {
    i2csim::close_adapter();
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", "24c02@0xA0", 1);
    if (!faults.empty()) setenv("I2CSIM_FAULT", faults.c_str(), 1);
    i2csim::record(true);
    i2c_program_allow_fast(path == BusPath::Fast ? 1 : 0);
    i2c_bus_checks(1);
    const int status = i2c_open();
    if (status != 0) return status;
    auto* chip = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(kBase));
    if (chip == nullptr) return -1;
    for (int a = 0; a < static_cast<int>(k24c02.size); ++a) chip->poke(a, stored(a));
    i2csim::clear_records();
    return 0;
}

constexpr int kReadAt = 0x10;
constexpr int kReadLength = 20;
constexpr int kPageAt = 0x40;
constexpr int kPage = 8;

struct Operation {
    const char* name;
    std::function<int()> run;
};

const Operation kOperations[] = {
    {"read",
     [] {
         Bytes data(kReadLength, 0xEE);
         const int status = eeprom_read_block(&k24c02, kBase, kReadAt, data.data(), kReadLength);
         if (status != 0) {
             EXPECT_EQ(data, Bytes(kReadLength, 0)) << "a failed read leaves zeros";
         } else {
             for (int i = 0; i < kReadLength; ++i) EXPECT_EQ(data[i], stored(kReadAt + i));
         }
         return status;
     }},
    {"page write",
     [] {
         const Bytes bytes(kPage, 0xC3);
         return eeprom_write_page(&k24c02, kBase, kPageAt, bytes.data(), kPage);
     }},
};

const BusPath kPaths[] = {BusPath::PerCall, BusPath::Fast};

const char* path_name(BusPath path) {
    return path == BusPath::Fast ? "fast path" : "per-call path";
}

std::size_t count_writes() {
    const auto& calls = i2csim::calls();
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const auto& c) {
        return c.kind == i2csim::CallKind::Write;
    }));
}

class BusFaults : public ::testing::Test {
  protected:
    void TearDown() override {
        i2c_bus_checks(0);
        i2csim::close_adapter();
    }
};

// ---- A write the library cuts short ----

// From each write of the operation on, every write takes half its bytes and returns
// success: the operation fails with the adapter lost, on both paths, never with data.
TEST_F(BusFaults, ShortWriteAtEachWrite) {
    for (const BusPath path : kPaths) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + " on the " + path_name(path));
            ASSERT_EQ(open_world(path), 0);
            ASSERT_EQ(op.run(), 0);
            const std::size_t writes = count_writes();
            ASSERT_GE(writes, path == BusPath::Fast ? 2u : 20u);
            for (std::size_t n = 1; n <= writes; ++n) {
                SCOPED_TRACE("writes short from write " + std::to_string(n));
                ASSERT_EQ(open_world(path), 0);
                ASSERT_EQ(i2csim::set_faults("short-write=" + std::to_string(n)), "");
                EXPECT_EQ(op.run(), 1);
                EXPECT_EQ(i2c_adapter_lost(), 1);
            }
        }
    }
}

// The open's own writes cut short: the open fails with the adapter lost.
TEST_F(BusFaults, ShortWriteAtTheOpen) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("writes short from write " + std::to_string(n));
        EXPECT_EQ(open_world(BusPath::PerCall, "short-write=" + std::to_string(n)), 1);
        EXPECT_EQ(i2c_open_failure(), I2C_OPEN_ADAPTER_LOST);
    }
}

// ---- A bus that goes stuck later ----

// A device dies holding SDA low in the middle of the operation: every later bit reads 0 and
// every acknowledge slot as acknowledged, so only the bus after the STOP tells. The
// operation fails, the bus counts as stuck, the adapter is not lost.
TEST_F(BusFaults, StuckInTheMiddle) {
    struct Case {
        std::size_t op;
        int clock;  // the clock of the operation from which SDA is held low
    };
    // The read: 9 clocks a byte, the address set-up 27, then the bytes read; the page write:
    // the address byte, the word address, then eight data bytes.
    const Case cases[] = {{0, 27 + 9 * 5 + 3}, {0, 27 + 9 * 19}, {1, 18 + 9 * 3 + 4}};
    for (const BusPath path : kPaths) {
        for (const Case& c : cases) {
            const Operation& op = kOperations[c.op];
            SCOPED_TRACE(std::string(op.name) + " on the " + path_name(path) +
                         ", held from clock " + std::to_string(c.clock));
            ASSERT_EQ(open_world(path), 0);
            ASSERT_EQ(i2csim::set_faults("sda-stuck-after=" + std::to_string(c.clock)), "");
            EXPECT_EQ(op.run(), 1);
            EXPECT_EQ(i2c_bus_stuck(), 1);
            EXPECT_EQ(i2c_adapter_lost(), 0);
            EXPECT_FALSE(i2csim::wires().sda);
        }
    }
}

// With the checks off, the per-call path adds no call after a program (the drivers' own
// operations keep their calls); the fast path still sees the stuck bus in its samples.
TEST_F(BusFaults, PerCallCheckIsOneSampleAndOnlyWithTheChecks) {
    ASSERT_EQ(open_world(BusPath::PerCall), 0);
    ASSERT_EQ(kOperations[0].run(), 0);
    const std::vector<i2csim::Call> with_checks = i2csim::calls();
    ASSERT_EQ(open_world(BusPath::PerCall), 0);
    i2c_bus_checks(0);
    ASSERT_EQ(kOperations[0].run(), 0);
    const auto& calls = i2csim::calls();
    // The read is one program: one pin sample more, after its STOP.
    ASSERT_EQ(with_checks.size(), calls.size() + 1);
    EXPECT_EQ(with_checks.back().kind, i2csim::CallKind::GetBitMode);
    EXPECT_EQ(with_checks.back().bytes.at(0) & PIN_SDA_IN, PIN_SDA_IN);

    ASSERT_EQ(open_world(BusPath::Fast), 0);
    i2c_bus_checks(0);
    ASSERT_EQ(i2csim::set_faults("sda-stuck-after=60"), "");
    EXPECT_EQ(kOperations[0].run(), 1);
    EXPECT_EQ(i2c_bus_stuck(), 1);
}

// ---- The open frees a bus a device holds low ----

// A device interrupted with 1 to 8 bits of a byte left to send: the open clocks them out,
// sees SDA high, sends a STOP, checks again and reports the clocks; the bus then works.
TEST_F(BusFaults, OpenFreesABusHeldForEachNumberOfBits) {
    for (int bits = 1; bits <= 8; ++bits) {
        SCOPED_TRACE(std::to_string(bits) + " bits held");
        for (const BusPath path : kPaths) {
            ASSERT_EQ(open_world(path, "held-bits=" + std::to_string(bits)), 0);
            EXPECT_EQ(i2c_open_bus_clocks(), bits);
            EXPECT_TRUE(i2csim::wires().sda);
            EXPECT_EQ(i2csim::check_models(), "");
            EXPECT_EQ(kOperations[0].run(), 0);
            EXPECT_EQ(i2c_bus_stuck(), 0);
        }
    }
}

// Freeing costs calls only when SDA reads low: with a free bus the open makes the same calls
// with the checks on as without (the clock test's open).
TEST_F(BusFaults, FreeBusCostsNoCall) {
    auto open_calls = [](int checks) {
        i2csim::close_adapter();
        clear_sim_settings();
        i2csim::record(true);
        i2c_bus_checks(checks);
        EXPECT_EQ(i2c_open(), 0);
        EXPECT_EQ(i2c_open_bus_clocks(), 0);
        return i2csim::calls().size();
    };
    EXPECT_EQ(open_calls(1), open_calls(0));
}

// A device that never lets go: nine clocks, each followed by a sample, then the open fails.
TEST_F(BusFaults, OpenFailsOnABusHeldForGood) {
    EXPECT_EQ(open_world(BusPath::PerCall, "sda-stuck-after=0"), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_BUS_HELD);
    const auto& calls = i2csim::calls();
    const auto samples = std::count_if(calls.begin(), calls.end(), [](const auto& c) {
        return c.kind == i2csim::CallKind::GetBitMode;
    });
    EXPECT_EQ(samples, 1 + 9);
}

}  // namespace
