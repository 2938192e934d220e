#include "clock.h"

#include <algorithm>
#include <array>
#include <span>

#include "i2c_bus.h"
#include "transfer.h"

namespace {

constexpr int kRegControl = 0x00;
constexpr int kRegHundredths = 0x01;
constexpr int kRegSeconds = 0x02;
constexpr int kControlRun = 0x00;
constexpr int kControlStop = 0x80;  // stop counting, reset the divider
constexpr int kHundredthsZero = 0x00;
constexpr int kYearDateFirstDay = 0x01;

int bus_address(int selector) {
    return 0xA0 + 2 * (selector & 1);
}

int to_bcd(int v) {
    return (v / 10) * 16 + v % 10;
}
int from_bcd(int b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// Registers 0x01 to 0x06 as the chip stores them: hundredths, seconds, minutes, hours,
// year/date, weekday/month.
using Counters = std::array<int, 6>;

// Loads the counters with the clock stopped, then lets it run: the control register (stop
// bit set) and the six counters in one write, by the chip's word-address advance, then the
// control register cleared.
int load_counters(int selector, const Counters& counters) {
    const int a = bus_address(selector);
    i2c_start();
    if (!transfer_send(a) || !transfer_send(kRegControl) || !transfer_send(kControlStop)) {
        return 1;
    }
    for (const int counter : counters) {
        if (!transfer_send(counter)) return 1;
    }
    i2c_stop();
    return clock_write_ram(selector, kRegControl, kControlRun);
}

// Reads registers from `first` on in one read: the word address, a repeated start, then
// every byte acknowledged but the last. False when a byte was not acknowledged (the stop has
// then been sent).
bool read_registers(int selector, int first, std::span<int> values) {
    const int a = bus_address(selector);
    i2c_start();
    if (!transfer_send(a) || !transfer_send(first)) return false;
    i2c_start();
    if (!transfer_send(a + 1)) return false;
    for (std::size_t i = 0; i + 1 < values.size(); ++i) values[i] = transfer_read_then_ack();
    values.back() = transfer_read_then_nack();
    i2c_stop();
    return true;
}

}  // namespace

int clock_start(int selector) {
    return clock_write_ram(selector, kRegControl, kControlRun);
}

int clock_set_time(int selector, int weekday, int hours, int minutes, int seconds) {
    weekday = std::clamp(weekday, 0, 6);
    hours = std::clamp(hours, 0, 23);
    minutes = std::clamp(minutes, 0, 59);
    seconds = std::clamp(seconds, 0, 59);
    // The month field of register 0x06 is written as 0.
    return load_counters(selector, {kHundredthsZero, to_bcd(seconds), to_bcd(minutes),
                                    to_bcd(hours), kYearDateFirstDay, weekday * 32});
}

int clock_read_time(int selector, int* weekday, int* hours, int* minutes, int* seconds) {
    *weekday = *hours = *minutes = *seconds = 0;
    // Seconds, minutes, hours, year/date (not used), weekday/month.
    std::array<int, 5> r{};
    if (!read_registers(selector, kRegSeconds, r)) return 1;
    *seconds = from_bcd(r[0]);
    *minutes = from_bcd(r[1]);
    *hours = from_bcd(r[2] & 0x3F);  // bits 7 and 6 are the 12-hour format and PM flags
    *weekday = r[4] >> 5;
    return 0;
}

int clock_write_ram(int selector, int address, int value) {
    i2c_start();
    if (!transfer_send(bus_address(selector)) || !transfer_send(address) || !transfer_send(value)) {
        return 1;
    }
    i2c_stop();
    return 0;
}

int clock_read_ram(int selector, int address, int* value) {
    *value = 0;
    std::array<int, 1> r{};
    if (!read_registers(selector, address, r)) return 1;
    *value = r[0];
    return 0;
}

int clock_read_datetime(int selector, ClockDateTime* value) {
    *value = {};
    Counters r{};
    if (!read_registers(selector, kRegHundredths, r) || transfer_result() != 0) return 1;
    value->hundredths = from_bcd(r[0]);
    value->seconds = from_bcd(r[1]);
    value->minutes = from_bcd(r[2]);
    // Hours: bit 7 the 12-hour format, bit 6 PM (which only that format uses), then BCD.
    value->format_12h = (r[3] >> 7) & 1;
    value->pm = value->format_12h != 0 ? (r[3] >> 6) & 1 : 0;
    value->hours = from_bcd(r[3] & 0x3F);
    // Year/date: the year in bits 7-6, the day in BCD below.
    value->year = r[4] >> 6;
    value->day = from_bcd(r[4] & 0x3F);
    // Weekday/month: the weekday in bits 7-5, the month in BCD below.
    value->weekday = r[5] >> 5;
    value->month = from_bcd(r[5] & 0x1F);
    return 0;
}

int clock_set_datetime(int selector, const ClockDateTime* value) {
    const int year = std::clamp(value->year, 0, 3);
    const int month = std::clamp(value->month, 1, 12);
    const int day = std::clamp(value->day, 1, 31);
    const int weekday = std::clamp(value->weekday, 0, 6);
    const int hours = std::clamp(value->hours, 0, 23);  // bits 7 and 6 clear: 24-hour format
    const int minutes = std::clamp(value->minutes, 0, 59);
    const int seconds = std::clamp(value->seconds, 0, 59);
    const int hundredths = std::clamp(value->hundredths, 0, 99);
    if (load_counters(selector,
                      {to_bcd(hundredths), to_bcd(seconds), to_bcd(minutes), to_bcd(hours),
                       year * 64 + to_bcd(day), weekday * 32 + to_bcd(month)}) != 0) {
        return 1;
    }
    return transfer_result();
}
