// The DS1307 model against its datasheet: power-up state, roll-over of every time field
// (month lengths, leap years, the year 99 -> 00), 12-hour mode, clock halt, the read buffer
// taken at START, the register pointer over RAM, and the SQW/OUT pin.
#include "ds1307.h"

#include <array>
#include <vector>

#include "sim_test.h"

namespace {

constexpr std::uint64_t kUs = 1'000;
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kSecond = 1000 * kMs;
constexpr std::uint64_t kDay = 86'400 * kSecond;

using Time = std::array<std::uint8_t, 7>;  // registers 0x00..0x06

class Ds1307Bench : public SimBench {
  protected:
    Ds1307Bench() : SimBench("ds1307@0xD0") {}

    static i2csim::Ds1307& chip() {
        return dynamic_cast<i2csim::Ds1307&>(*i2csim::device_at(0xD0));
    }
    // Loads the time with the clock halted, then writes the seconds last: counting starts
    // there with an empty divider (unless the seconds byte sets CH).
    static void load(const Time& t) {
        chip().set_reg(0x00, 0x80);
        for (int i = 1; i < 7; ++i) chip().set_reg(i, t[i]);
        chip().set_reg(0x00, t[0]);
    }
    static Time time() {
        Time t{};
        for (int i = 0; i < 7; ++i) t[i] = chip().reg(i);
        return t;
    }
    // Reads n registers from `pointer` through the bus.
    static std::vector<int> bus_read(int pointer, int n) {
        EXPECT_EQ(send_bytes({0xD0, pointer}, false), 2);
        EXPECT_EQ(send_bytes({0xD1}, false), 1);
        return read_bytes(n);
    }
};

struct CountCase {
    const char* name;
    Time before;  // seconds, minutes, hours, day of the week, date, month, year
    std::uint64_t elapsed_ns;
    Time after;
};

const CountCase kCountCases[] = {
    {"seconds to minutes",
     {0x59, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x26}},
    {"minutes to hours",
     {0x59, 0x59, 0x09, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x26}},
    {"hour 19 to 20",
     {0x59, 0x59, 0x19, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x20, 0x01, 0x01, 0x01, 0x26}},
    {"midnight: date and day of the week",
     {0x59, 0x59, 0x23, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x02, 0x02, 0x01, 0x26}},
    {"day of the week 7 to 1",
     {0x59, 0x59, 0x23, 0x07, 0x15, 0x06, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x01, 0x16, 0x06, 0x26}},
    {"31 January",
     {0x59, 0x59, 0x23, 0x03, 0x31, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x04, 0x01, 0x02, 0x26}},
    {"28 February 2026",
     {0x59, 0x59, 0x23, 0x06, 0x28, 0x02, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x26}},
    {"28 February 2024, a leap year",
     {0x59, 0x59, 0x23, 0x03, 0x28, 0x02, 0x24},
     kSecond,
     {0x00, 0x00, 0x00, 0x04, 0x29, 0x02, 0x24}},
    {"29 February 2024",
     {0x59, 0x59, 0x23, 0x04, 0x29, 0x02, 0x24},
     kSecond,
     {0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x24}},
    {"28 February 2000, a leap year",
     {0x59, 0x59, 0x23, 0x02, 0x28, 0x02, 0x00},
     kSecond,
     {0x00, 0x00, 0x00, 0x03, 0x29, 0x02, 0x00}},
    {"30 April",
     {0x59, 0x59, 0x23, 0x05, 0x30, 0x04, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x05, 0x26}},
    {"30 June",
     {0x59, 0x59, 0x23, 0x05, 0x30, 0x06, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x07, 0x26}},
    {"30 September",
     {0x59, 0x59, 0x23, 0x05, 0x30, 0x09, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x26}},
    {"30 November",
     {0x59, 0x59, 0x23, 0x05, 0x30, 0x11, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x12, 0x26}},
    {"30 January is not the end",
     {0x59, 0x59, 0x23, 0x05, 0x30, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x31, 0x01, 0x26}},
    {"31 December to the next year",
     {0x59, 0x59, 0x23, 0x05, 0x31, 0x12, 0x26},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x27}},
    {"31 December 2099 to 2000",
     {0x59, 0x59, 0x23, 0x05, 0x31, 0x12, 0x99},
     kSecond,
     {0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x00}},
    {"12-hour: 11 AM to 12 PM",
     {0x59, 0x59, 0x51, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x72, 0x01, 0x01, 0x01, 0x26}},
    {"12-hour: 12 PM to 1 PM",
     {0x59, 0x59, 0x72, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x61, 0x01, 0x01, 0x01, 0x26}},
    {"12-hour: 11 PM to 12 AM of the next day",
     {0x59, 0x59, 0x71, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x52, 0x02, 0x02, 0x01, 0x26}},
    {"12-hour: 12 AM to 1 AM",
     {0x59, 0x59, 0x52, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x41, 0x01, 0x01, 0x01, 0x26}},
    {"12-hour: 9 PM to 10 PM",
     {0x59, 0x59, 0x69, 0x01, 0x01, 0x01, 0x26},
     kSecond,
     {0x00, 0x00, 0x70, 0x01, 0x01, 0x01, 0x26}},
    {"halted: nothing counts",
     {0xD9, 0x59, 0x23, 0x05, 0x31, 0x12, 0x99},
     kDay,
     {0xD9, 0x59, 0x23, 0x05, 0x31, 0x12, 0x99}},
    {"a leap year, a day and 01:02:03",
     {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00},
     367 * kDay + 3723 * kSecond,
     {0x03, 0x02, 0x01, 0x04, 0x02, 0x01, 0x01}},
};

}  // namespace

TEST_F(Ds1307Bench, CountsEveryFieldOverItsRange) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        i2csim::advance_ns(c.elapsed_ns);
        EXPECT_EQ(time(), c.after);
        EXPECT_EQ(i2csim::check_models(), "");
    }
}

TEST_F(Ds1307Bench, PowersUpHaltedAt1January2000) {
    EXPECT_EQ(bus_read(0x00, 8),
              (std::vector<int>{0x80, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x03}));
    i2csim::advance_ns(5 * kSecond);
    EXPECT_EQ(bus_read(0x00, 1), std::vector<int>{0x80});
    // Clearing CH starts the clock.
    EXPECT_EQ(send_bytes({0xD0, 0x00, 0x00}), 3);
    i2csim::advance_ns(5 * kSecond);
    EXPECT_EQ(bus_read(0x00, 1), std::vector<int>{0x05});
}

TEST_F(Ds1307Bench, RamHolds56BytesAndThePointerWrapsFrom3FTo00) {
    std::vector<int> write = {0xD0, 0x08};
    for (int i = 0; i < 56; ++i) write.push_back(0xC0 ^ i);
    ASSERT_EQ(send_bytes(write), 58);
    const std::vector<int> ram = bus_read(0x08, 56);
    for (int i = 0; i < 56; ++i) EXPECT_EQ(ram[i], 0xC0 ^ i) << "RAM byte " << i;
    // Writing past 0x3F goes on at the seconds register.
    ASSERT_EQ(send_bytes({0xD0, 0x3E, 0x11, 0x22, 0x80, 0x45}), 6);
    EXPECT_EQ(bus_read(0x3E, 4), (std::vector<int>{0x11, 0x22, 0x80, 0x45}));
    // The control register keeps OUT, SQWE and RS1 RS0 only.
    ASSERT_EQ(send_bytes({0xD0, 0x07, 0xFF}), 3);
    EXPECT_EQ(bus_read(0x07, 1), std::vector<int>{0x93});
}

TEST_F(Ds1307Bench, AReadComesFromTheBufferTakenAtItsStart) {
    load({0x59, 0x59, 0x23, 0x05, 0x31, 0x12, 0x26});
    i2csim::advance_ns(900 * kMs);
    ASSERT_EQ(send_bytes({0xD0, 0x00}, false), 2);
    ASSERT_EQ(send_bytes({0xD1}, false), 1);
    std::vector<int> read = {transfer_read_then_ack()};
    i2csim::advance_ns(200 * kMs);  // the clock steps to the new year during the read
    for (int i = 0; i < 5; ++i) read.push_back(transfer_read_then_ack());
    read.push_back(transfer_read_then_nack());
    i2c_stop();
    EXPECT_EQ(read, (std::vector<int>{0x59, 0x59, 0x23, 0x05, 0x31, 0x12, 0x26}));
    EXPECT_EQ(bus_read(0x00, 7), (std::vector<int>{0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x27}));
}

TEST_F(Ds1307Bench, WritingTheSecondsResetsTheDivider) {
    load({0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x26});
    i2csim::advance_ns(700 * kMs);
    chip().set_reg(0x00, 0x20);
    i2csim::advance_ns(500 * kMs);
    EXPECT_EQ(chip().reg(0x00), 0x20);
    i2csim::advance_ns(500 * kMs);
    EXPECT_EQ(chip().reg(0x00), 0x21);
}

namespace {

struct SquareWaveCase {
    const char* name;
    std::uint8_t seconds;  // CH in bit 7
    std::uint8_t control;
    std::uint64_t at_ns;  // after the seconds register is written
    bool high;
};

const SquareWaveCase kSquareWave[] = {
    {"OUT 0", 0x00, 0x00, 300 * kMs, false},
    {"OUT 1", 0x00, 0x80, 300 * kMs, true},
    {"OUT 1 with the clock halted", 0x80, 0x83, 300 * kMs, true},
    {"1 Hz, first half", 0x00, 0x10, 250 * kMs, false},
    {"1 Hz, second half", 0x00, 0x10, 750 * kMs, true},
    {"1 Hz, after the seconds step", 0x00, 0x10, 1250 * kMs, false},
    {"4.096 kHz, first half", 0x00, 0x11, 100 * kUs, false},
    {"4.096 kHz, second half", 0x00, 0x11, 200 * kUs, true},
    {"8.192 kHz, second half", 0x00, 0x12, 100 * kUs, true},
    {"32.768 kHz, first half", 0x00, 0x13, 10 * kUs, false},
    {"32.768 kHz, second half", 0x00, 0x13, 20 * kUs, true},
    {"square wave with the clock halted", 0x80, 0x90, 750 * kMs, false},
};

}  // namespace

TEST_F(Ds1307Bench, SqwOutFollowsOutOrTheSquareWave) {
    for (const SquareWaveCase& c : kSquareWave) {
        SCOPED_TRACE(c.name);
        chip().set_reg(0x07, c.control);
        chip().set_reg(0x00, c.seconds);
        i2csim::advance_ns(c.at_ns);
        EXPECT_EQ(chip().sqw_out(), c.high);
    }
}
