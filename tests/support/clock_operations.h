// The clock driver's operations as the tests run them, one row each: the driver test
// (tests/devices/clock_test.cpp) and the fault matrix (tests/faults) read this one table.
//
// For each operation: how many bytes the master sends and the chip acknowledges in a clean
// run (a not-acknowledge at any of them ends the operation with a stop and status 1), and how
// many outputs it fills (from the first; all 0 after a failure, the others untouched), and
// whether it reports a failed library call itself (it ends by asking i2c_adapter_lost) rather
// than at its next acknowledge slot, and whether it takes the fast path.
#pragma once

#include <array>
#include <ostream>

#include "clock.h"

using ClockOutputs = std::array<int, 4>;

struct ClockOperation {
    const char* name;  // the driver function without its prefix: "start" for clock_start
    int acknowledged_sends;
    int outputs;
    int (*run)(int selector, ClockOutputs& out);
    bool reports_lost_adapter = false;
    // Its transaction is a program that takes the fast path when allowed (i2c_program.h).
    bool fast_path = false;
};

// clock_read_datetime's ten fields folded into four outputs: each sum is 0 only when every
// field in it was cleared (an untouched field holds a negative value, a read one 0 or more).
inline int read_datetime_folded(int selector, ClockOutputs& out) {
    ClockDateTime v{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const int status = clock_read_datetime(selector, &v);
    out = {v.year + v.month + v.day + v.weekday, v.hours + v.format_12h + v.pm,
           v.minutes + v.hundredths, v.seconds};
    return status;
}

inline constexpr ClockOperation kClockOperations[] = {
    {"start", 3, 0, [](int selector, ClockOutputs&) { return clock_start(selector); }},
    // Registers 0x00..0x06 in one write (address, word address, 7 bytes), then the run.
    {"set_time", 12, 0,
     [](int selector, ClockOutputs&) { return clock_set_time(selector, 3, 13, 59, 30); }},
    {"read_time", 3, 4,
     [](int selector, ClockOutputs& out) {
         return clock_read_time(selector, &out[0], &out[1], &out[2], &out[3]);
     }},
    {"write_ram", 3, 0,
     [](int selector, ClockOutputs&) { return clock_write_ram(selector, 0x42, 0x99); }},
    {"read_ram", 3, 1,
     [](int selector, ClockOutputs& out) { return clock_read_ram(selector, 0x42, &out[0]); }},
    // Address and word address; repeated start, read address, then six registers.
    {"read_datetime", 3, 4, read_datetime_folded, true, true},
    // As set_time: address, control register, seven registers; the run command.
    {"set_datetime", 12, 0,
     [](int selector, ClockOutputs&) {
         constexpr ClockDateTime kNewYearsEve{2, 12, 31, 3, 13, 59, 30, 25, 0, 0};
         return clock_set_datetime(selector, &kNewYearsEve);
     },
     true, true},
};

// Shows a row by its name in test listings and failures.
inline void PrintTo(const ClockOperation& op, std::ostream* out) {
    *out << op.name;
}
