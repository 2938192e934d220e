#include "ds_time.h"

#include <algorithm>
#include <cstdio>

#include "bcd_counter.h"

namespace i2csim {

namespace {

constexpr int kSeconds = 0;
constexpr int kMinutes = 1;
constexpr int kHours = 2;
constexpr int kWeekday = 3;
constexpr int kDate = 4;
constexpr int kMonth = 5;
constexpr int kYear = 6;

constexpr std::uint8_t kHours12 = 0x40;
constexpr std::uint8_t kHoursPm = 0x20;

constexpr std::uint8_t field(int address) {
    return static_cast<std::uint8_t>(1u << address);
}

void add_days(std::span<std::uint8_t, kDsTimeRegisters> time, std::uint64_t n,
              std::uint8_t century_bit, std::uint8_t& counted) {
    while (n > 0) {
        const int days = ds_days_in_month(from_bcd(time[kMonth] & 0x1F), from_bcd(time[kYear]));
        const int day = from_bcd(time[kDate] & 0x3F);
        // Whole stretches within a month at once; an out-of-range date one step at a time.
        const std::uint64_t chunk =
            day >= 1 && day <= days ? std::min<std::uint64_t>(n, days - day + 1) : 1;
        n -= chunk;
        counted |= field(kWeekday) | field(kDate);
        step_bcd(time[kWeekday], 0x07, chunk, 1, 8);
        if (step_bcd(time[kDate], 0x3F, chunk, 1, days + 1) == 0) continue;
        counted |= field(kMonth);
        if (step_bcd(time[kMonth], 0x1F, 1, 1, 13) == 0) continue;
        counted |= field(kYear);
        if (step_bcd(time[kYear], 0xFF, 1, 0, 100) != 0) time[kMonth] ^= century_bit;
    }
}

void add_hours(std::span<std::uint8_t, kDsTimeRegisters> time, std::uint64_t n,
               std::uint8_t century_bit, std::uint8_t& counted) {
    if (n == 0) return;
    counted |= field(kHours);
    std::uint8_t& hours = time[kHours];
    if ((hours & kHours12) == 0) {
        add_days(time, step_bcd(hours, 0x3F, n, 0, 24), century_bit, counted);
        return;
    }
    // 12-hour mode as one cycle of 24: 12 AM, 1 AM .. 11 AM, 12 PM, 1 PM .. 11 PM.
    const int h = from_bcd(hours & 0x1F);
    int index = h >= 1 && h <= 12 ? h % 12 + ((hours & kHoursPm) != 0 ? 12 : 0) : -1;
    const std::uint64_t carries = step(index, n, 0, 24);
    const int shown = index % 12 == 0 ? 12 : index % 12;
    hours = static_cast<std::uint8_t>(kHours12 | (index >= 12 ? kHoursPm : 0) | to_bcd(shown));
    add_days(time, carries, century_bit, counted);
}

}  // namespace

int ds_days_in_month(int month, int year) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && year >= 0 && year % 4 == 0 ? 29 : kDays[month - 1];
}

std::uint8_t ds_count_seconds(std::span<std::uint8_t, kDsTimeRegisters> time, std::uint64_t n,
                              std::uint8_t century_bit) {
    std::uint8_t counted = 0;
    if (n == 0) return counted;
    counted |= field(kSeconds);
    const std::uint64_t carry = step_bcd(time[kSeconds], 0x7F, n, 0, 60);
    if (carry == 0) return counted;
    counted |= field(kMinutes);
    add_hours(time, step_bcd(time[kMinutes], 0x7F, carry, 0, 60), century_bit, counted);
    return counted;
}

std::uint8_t ds_written_fields(int address) {
    if (address == kMonth || address == kYear) return field(address) | field(kDate);
    return address >= 0 && address <= kYear ? field(address) : 0;
}

std::string ds_broken_time(std::span<const std::uint8_t, kDsTimeRegisters> time,
                           std::uint8_t counted) {
    struct Field {
        int address;
        const char* name;
        int value;
        int first;
        int last;
    };
    const bool twelve = (time[kHours] & kHours12) != 0;
    const int month = from_bcd(time[kMonth] & 0x1F);
    const int year = from_bcd(time[kYear]);
    const Field fields[] = {
        {kSeconds, "seconds", from_bcd(time[kSeconds] & 0x7F), 0, 59},
        {kMinutes, "minutes", from_bcd(time[kMinutes] & 0x7F), 0, 59},
        {kHours, "hours", from_bcd(time[kHours] & (twelve ? 0x1F : 0x3F)), twelve ? 1 : 0,
         twelve ? 12 : 23},
        {kWeekday, "day of the week", from_bcd(time[kWeekday] & 0x07), 1, 7},
        {kDate, "date", from_bcd(time[kDate] & 0x3F), 1, ds_days_in_month(month, year)},
        {kMonth, "month", month, 1, 12},
        {kYear, "year", year, 0, 99},
    };
    for (const Field& f : fields) {
        if ((counted & field(f.address)) != 0 && (f.value < f.first || f.value > f.last)) {
            char text[112];
            std::snprintf(text, sizeof text,
                          "counted %s not valid BCD in %d..%d: registers 00..06 = "
                          "%02X %02X %02X %02X %02X %02X %02X",
                          f.name, f.first, f.last, time[0], time[1], time[2], time[3], time[4],
                          time[5], time[6]);
            return text;
        }
    }
    return "";
}

}  // namespace i2csim
