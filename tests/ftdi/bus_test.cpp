// The bus layer over the adapter library's logic (the stand-in chip of fake_chip.h in place
// of libftdi): i2c_open's read-back of D1 holds even on a chip slower than its nominal rate,
// an adapter unplugged mid-run reads as a not-acknowledge, a write cut short is an adapter
// lost on both paths, and the device list and the open by serial number over libftdi's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "eeprom_block.h"
#include "fake_chip.h"
#include "i2c_bus.h"
#include "i2c_program.h"

namespace {

std::vector<int> pins_written(const fake::Chip& chip) {
    std::vector<int> pins;
    for (std::size_t i = 1; i < chip.states.size(); ++i) pins.push_back(chip.states[i].pins);
    return pins;
}

struct ChipSpeed {
    const char* name;
    std::uint64_t state_ns;
};

const ChipSpeed kSpeeds[] = {
    {"Nominal", 4'344},  // 1 / (57554 x 4) s
    {"TwentyTimesSlower", 86'880},
};

void PrintTo(const ChipSpeed& c, std::ostream* out) {
    *out << c.name;
}

class BusOverTheLibrary : public ::testing::TestWithParam<ChipSpeed> {};

TEST_P(BusOverTheLibrary, OpensWithTheReadBackAndReadsANotAcknowledgeOnceUnplugged) {
    fake::reset();
    fake::Chip& chip = fake::chip();
    chip.state_ns = GetParam().state_ns;

    ASSERT_EQ(i2c_open(), 0);
    EXPECT_EQ(chip.programmed, (std::vector<int>{9600, 57600}));
    EXPECT_EQ(chip.bit_modes, (std::vector<int>{0x0301}));
    // D1 high, then low, each sampled once it is on the pins; then the stop.
    EXPECT_EQ(pins_written(chip), (std::vector<int>{0x02, 0x00, 0x00, 0x01, 0x03, 0x02}));
    ASSERT_EQ(chip.pin_reads_ns.size(), 2U);
    EXPECT_GE(chip.pin_reads_ns[0], chip.states[1].at_ns);
    EXPECT_GE(chip.pin_reads_ns[1], chip.states[2].at_ns);

    i2c_start();
    i2c_write_byte(0xA0);
    chip.unplugged = true;
    EXPECT_EQ(i2c_read_bit(), 1) << "a failed sample reads as SDA high";
}

// The fast path over the library: set up, synchronous mode entered, the alignment check
// passed, and a program's acknowledge slots and bits decoded from the chip's samples. The
// stand-in's D2 reads low from a START to its STOP: every byte reads as acknowledged, every
// bit read as 0, and the bus is free after the STOP.
TEST_P(BusOverTheLibrary, RunsProgramsOnTheFastPath) {
    fake::reset();
    fake::Chip& chip = fake::chip();
    chip.state_ns = GetParam().state_ns;
    chip.bus_frees_at_stop = true;
    i2c_program_allow_fast(1);
    ASSERT_EQ(i2c_open(), 0);
    i2c_program_fast();
    ASSERT_EQ(i2c_program_path(), I2C_PATH_FAST);
    EXPECT_EQ(chip.bit_modes, (std::vector<int>{0x0301, 0x0304}));

    const std::uint8_t bytes[] = {0xA0, 0x00};
    const std::uint8_t read_address = 0xA1;
    std::uint8_t read[3] = {0xEE, 0xEE, 0xEE};
    const PinStep steps[] = {pin_start(),    pin_write(bytes),
                             pin_start(),    pin_write(std::span(&read_address, 1)),
                             pin_read(read), pin_stop()};
    PinResult result;
    EXPECT_EQ(i2c_program_run(steps, result), 0);
    EXPECT_EQ(result.nack_step, -1);
    EXPECT_EQ(result.acked[1], 2u);
    EXPECT_EQ(result.acked[3], 1u);
    EXPECT_EQ(std::vector<int>(read, read + 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(i2c_adapter_lost(), 0);
    // The program's START and address byte reached the pins after the alignment check.
    const std::vector<int> pins = pins_written(chip);
    const std::vector<int> start_and_a0 = {0x02, 0x03, 0x01, 0x00, 0x02, 0x03, 0x02,
                                           0x00, 0x01, 0x00, 0x02, 0x03, 0x02};
    EXPECT_NE(std::search(pins.begin(), pins.end(), start_and_a0.begin(), start_and_a0.end()),
              pins.end());
}

// ---- A write cut short, over the library ----

const EepromPartData& k24c02 = *eeprom_find_part("24c02");

struct BlockOperation {
    const char* name;
    int (*run)();
};

const BlockOperation kBlockOperations[] = {
    {"read",
     [] {
         std::uint8_t data[20] = {};
         return eeprom_read_block(&k24c02, 0xA0, 0x10, data, sizeof data);
     }},
    {"page write",
     [] {
         const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         return eeprom_write_page(&k24c02, 0xA0, 0x40, data, sizeof data);
     }},
};

// Opens the stand-in on `fast` or the per-call path; the writes libftdi has taken so far.
int open_standin(bool fast) {
    fake::reset();
    fake::chip().bus_frees_at_stop = true;
    i2c_program_allow_fast(fast ? 1 : 0);
    EXPECT_EQ(i2c_open(), 0);
    return fake::chip().writes;
}

// From each of the operation's libftdi writes on, every write takes half its bytes: the
// operation fails with the adapter lost, on both paths (a short asynchronous write is an I/O
// error of the library; a synchronous one returns short once its timeout has passed).
TEST(BusOverTheLibraryFaults, ShortWriteAtEachWrite) {
    for (const bool fast : {false, true}) {
        for (const BlockOperation& op : kBlockOperations) {
            SCOPED_TRACE(std::string(op.name) + (fast ? " on the fast path" : " per call"));
            const int at_open = open_standin(fast);
            ASSERT_EQ(op.run(), 0);
            ASSERT_EQ(i2c_program_path(), fast ? I2C_PATH_FAST : I2C_PATH_NOT_ALLOWED);
            const int writes = fake::chip().writes - at_open;
            ASSERT_GE(writes, fast ? 2 : 20);
            for (int n = 1; n <= writes; ++n) {
                SCOPED_TRACE("short from write " + std::to_string(n));
                fake::chip().short_writes_from = open_standin(fast) + n;
                EXPECT_EQ(op.run(), 1);
                EXPECT_EQ(i2c_adapter_lost(), 1);
            }
        }
    }
}

// ---- Several adapters, over the library ----

// Three adapters on USB bus `bus`: the second claimed by another program, the third without
// a serial number. The library keeps every adapter it opened until the process ends, so each
// test takes a bus of its own.
void three_adapters(int bus) {
    fake::reset();
    fake::Chip& chip = fake::chip();
    chip.devices = {{bus, 1, 0x6001, 0, "FTA1", "Bench A"},
                    {bus, 2, 0x6015, -5, "FTB2", "Bench B"},
                    {bus, 3, 0x6014, 0, "", "Spare"}};
}

TEST(BusOverTheLibraryAdapters, ListsThemAndOpensBySerialNumber) {
    three_adapters(7);
    I2cAdapterInfo list[4] = {};
    ASSERT_EQ(i2c_list_adapters(nullptr, list, 4), 3);
    EXPECT_STREQ(list[0].serial, "FTA1");
    EXPECT_STREQ(list[0].description, "Bench A");
    EXPECT_STREQ(list[1].serial, "FTB2");
    EXPECT_STREQ(list[2].serial, "");
    EXPECT_STREQ(list[2].description, "Spare");
    EXPECT_EQ(list[0].in_use + list[1].in_use + list[2].in_use, 0);

    i2c_open_select(0, "FTB2");
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_ADAPTER_BUSY) << "claimed by another program";
    i2c_open_select(0, "FTZ9");
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_ADAPTER);

    i2c_open_select(0, "FTA1");
    ASSERT_EQ(i2c_open(), 0);
    ASSERT_EQ(i2c_list_adapters(nullptr, list, 4), 3);
    EXPECT_EQ(list[0].in_use, 1) << "opened by this process";
    EXPECT_EQ(list[2].in_use, 0);
    i2c_open_select(0, nullptr);
}

TEST(BusOverTheLibraryAdapters, OpensByIndex) {
    three_adapters(8);
    i2c_open_select(2, nullptr);
    ASSERT_EQ(i2c_open(), 0);
    I2cAdapterInfo list[4] = {};
    ASSERT_EQ(i2c_list_adapters(nullptr, list, 4), 3);
    EXPECT_EQ(list[0].in_use, 0);
    EXPECT_EQ(list[2].in_use, 1);
    i2c_open_select(3, nullptr);
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_ADAPTER);
    i2c_open_select(0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(, BusOverTheLibrary, ::testing::ValuesIn(kSpeeds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
