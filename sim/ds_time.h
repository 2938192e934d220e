// The time registers the DS1307 and DS3231 share, 0x00..0x06 in BCD: seconds (bits 6-0),
// minutes, hours (bit 6 set: 12-hour mode, 1..12 in bits 4-0, bit 5 PM; clear: 00..23 in
// bits 5-0), day of the week 1..7 (advancing at midnight), date 1..days in the month
// (bits 5-0), month 1..12 (bits 4-0), year 00..99 (every fourth year from 00 a leap year:
// right for 2000..2099).
//
// Values the chips never produce themselves ("illogical time and date entries result in
// undefined operation"; none crash the models): a counter that is not valid BCD or at or past
// its top wraps to its first value with a carry on its next step; a day of the week, date or
// month of 0 steps to 1 with no carry; a month that is not 1..12 counts as 31 days; in
// 12-hour mode an hour outside 1..12 wraps to 12 AM with a carry to the day.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace i2csim {

inline constexpr int kDsTimeRegisters = 7;

// The days of a month (1..12; any other counts 31) of a year 00..99 (-1: not valid BCD).
int ds_days_in_month(int month, int year);

// Counts n seconds on the seven time registers. When the year steps from 99 to 00 the month
// register's `century_bit` toggles (0: none). Returns the fields stepped, bit n for register n.
std::uint8_t ds_count_seconds(std::span<std::uint8_t, kDsTimeRegisters> time, std::uint64_t n,
                              std::uint8_t century_bit);

// The fields a write to register `address` leaves unchecked (bit n for register n): its own,
// and the date's too for the month and year, whose range it follows.
std::uint8_t ds_written_fields(int address);

// "" or which field of those in `counted` is not valid BCD in its range, with the registers.
std::string ds_broken_time(std::span<const std::uint8_t, kDsTimeRegisters> time,
                           std::uint8_t counted);

}  // namespace i2csim
