#include "clock.h"

#include <algorithm>
#include <array>
#include <span>

#include "device_families.h"
#include "i2c_bus.h"
#include "i2c_program.h"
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
    return family_write_address(CLOCK_FAMILY, selector);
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

// Reads registers from `first` on in one read: the word address, a repeated start, then
// every byte acknowledged but the last. Returns the program's status (i2c_program.h): 1
// when a byte was not acknowledged or the adapter was lost; `acked` says whether every
// byte written was acknowledged.
int read_register_bytes(int selector, int first, std::span<std::uint8_t> bytes, PinRunner run,
                        bool& acked) {
    const auto a = static_cast<std::uint8_t>(bus_address(selector));
    const std::array<std::uint8_t, 2> head = {a, static_cast<std::uint8_t>(first)};
    const std::uint8_t read_address = a + 1;
    const std::array steps = {pin_start(),     pin_write(head),
                              pin_start(),     pin_write(std::span(&read_address, 1)),
                              pin_read(bytes), pin_stop()};
    PinResult result;
    const int status = run(steps, result);
    acked = result.nack_step < 0;
    return status;
}

// The same on the per-call path into ints. False only when a byte was not acknowledged (the
// stop has then been sent); a lost adapter is the caller's to check.
bool read_registers(int selector, int first, std::span<int> values) {
    std::array<std::uint8_t, 8> bytes{};
    bool acked = false;
    read_register_bytes(selector, first, std::span(bytes).first(values.size()),
                        i2c_program_run_per_call, acked);
    std::copy_n(bytes.begin(), values.size(), values.begin());
    return acked;
}

// Loads the counters with the clock stopped, then lets it run: the control register (stop
// bit set) and the six counters in one write, by the chip's word-address advance, then the
// control register cleared (clock_write_ram's transaction). Returns the program's status;
// `acked` as read_register_bytes.
int load_counters(int selector, const Counters& counters, PinRunner run, bool& acked) {
    const auto a = static_cast<std::uint8_t>(bus_address(selector));
    std::array<std::uint8_t, 9> load = {a, kRegControl, kControlStop};
    std::copy(counters.begin(), counters.end(), load.begin() + 3);
    const std::array<std::uint8_t, 3> start = {a, kRegControl, kControlRun};
    // Two programs: the clock is let run only once the counters are loaded whole. (On the fast
    // path one program would send the second write after a refused counter byte too.)
    const std::array load_steps = {pin_start(), pin_write(load), pin_stop()};
    const std::array start_steps = {pin_start(), pin_write(start), pin_stop()};
    PinResult result;
    const int status = run(load_steps, result);
    acked = result.nack_step < 0;
    if (!acked) return status;
    const int started = run(start_steps, result);
    acked = result.nack_step < 0;
    return status != 0 ? status : started;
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
    // The month field of register 0x06 is written as 0. Only a refused byte fails it.
    const Counters counters = {kHundredthsZero, to_bcd(seconds),   to_bcd(minutes),
                               to_bcd(hours),   kYearDateFirstDay, weekday * 32};
    bool acked = false;
    load_counters(selector, counters, i2c_program_run_per_call, acked);
    return acked ? DEVICE_OK : DEVICE_FAILED;
}

int clock_read_time(int selector, int* weekday, int* hours, int* minutes, int* seconds) {
    *weekday = *hours = *minutes = *seconds = 0;
    // Seconds, minutes, hours, year/date (not used), weekday/month.
    std::array<int, 5> r{};
    if (!read_registers(selector, kRegSeconds, r)) return DEVICE_FAILED;
    *seconds = from_bcd(r[0]);
    *minutes = from_bcd(r[1]);
    *hours = from_bcd(r[2] & 0x3F);  // bits 7 and 6 are the 12-hour format and PM flags
    *weekday = r[4] >> 5;
    return DEVICE_OK;
}

int clock_write_ram(int selector, int address, int value) {
    i2c_start();
    if (!transfer_send(bus_address(selector)) || !transfer_send(address) || !transfer_send(value)) {
        return DEVICE_FAILED;
    }
    i2c_stop();
    return DEVICE_OK;
}

int clock_read_ram(int selector, int address, int* value) {
    *value = 0;
    std::array<int, 1> r{};
    if (!read_registers(selector, address, r)) return DEVICE_FAILED;
    *value = r[0];
    return DEVICE_OK;
}

int clock_read_datetime(int selector, ClockDateTime* value) {
    *value = {};
    std::array<std::uint8_t, 6> r{};
    bool acked = false;
    if (read_register_bytes(selector, kRegHundredths, r, i2c_program_run, acked) != 0)
        return DEVICE_FAILED;
    clock_decode_datetime(r.data(), value);
    return DEVICE_OK;
}

void clock_decode_datetime(const unsigned char* r, ClockDateTime* value) {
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
    bool acked = false;
    return load_counters(selector,
                         {to_bcd(hundredths), to_bcd(seconds), to_bcd(minutes), to_bcd(hours),
                          year * 64 + to_bcd(day), weekday * 32 + to_bcd(month)},
                         i2c_program_run, acked);
}

int clock_read_ram_block(int selector, int address, unsigned char* data, int length) {
    if (data == nullptr || address < 0 || length < 1 || address + length > CLOCK_MEMORY_SIZE) {
        return DEVICE_BAD_ARGUMENTS;
    }
    bool acked = false;
    const std::span bytes(data, static_cast<std::size_t>(length));
    if (read_register_bytes(selector, address, bytes, i2c_program_run, acked) == 0)
        return DEVICE_OK;
    std::fill(bytes.begin(), bytes.end(), 0);
    return DEVICE_FAILED;
}

int clock_write_ram_block(int selector, int address, const unsigned char* data, int length) {
    if (data == nullptr || address < 0 || length < 1 || address + length > CLOCK_MEMORY_SIZE) {
        return DEVICE_BAD_ARGUMENTS;
    }
    const std::array<std::uint8_t, 2> head = {static_cast<std::uint8_t>(bus_address(selector)),
                                              static_cast<std::uint8_t>(address)};
    const std::array steps = {pin_start(), pin_write(head),
                              pin_write(std::span(data, static_cast<std::size_t>(length))),
                              pin_stop()};
    PinResult result;
    return i2c_program_run(steps, result);
}
