// The clock driver's operations as the tests run them, one row each (designated
// initializers): the driver test (tests/devices/clock_test.cpp) and the fault matrix
// (tests/faults) read this one table.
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
    {.name = "start",
     .acknowledged_sends = 3,
     .outputs = 0,
     .run = [](int selector, ClockOutputs&) { return clock_start(selector); }},
    // Registers 0x00..0x06 in one write (address, word address, 7 bytes), then the run.
    {.name = "set_time",
     .acknowledged_sends = 12,
     .outputs = 0,
     .run = [](int selector, ClockOutputs&) { return clock_set_time(selector, 3, 13, 59, 30); }},
    {.name = "read_time",
     .acknowledged_sends = 3,
     .outputs = 4,
     .run =
         [](int selector, ClockOutputs& out) {
             return clock_read_time(selector, &out[0], &out[1], &out[2], &out[3]);
         }},
    {.name = "write_ram",
     .acknowledged_sends = 3,
     .outputs = 0,
     .run = [](int selector, ClockOutputs&) { return clock_write_ram(selector, 0x42, 0x99); }},
    {.name = "read_ram",
     .acknowledged_sends = 3,
     .outputs = 1,
     .run = [](int selector,
               ClockOutputs& out) { return clock_read_ram(selector, 0x42, &out[0]); }},
    // Address and word address; repeated start, read address, then six registers.
    {.name = "read_datetime",
     .acknowledged_sends = 3,
     .outputs = 4,
     .run = read_datetime_folded,
     .reports_lost_adapter = true,
     .fast_path = true},
    // As set_time: address, control register, seven registers; the run command.
    {.name = "set_datetime",
     .acknowledged_sends = 12,
     .outputs = 0,
     .run =
         [](int selector, ClockOutputs&) {
             constexpr ClockDateTime kNewYearsEve{2, 12, 31, 3, 13, 59, 30, 25, 0, 0};
             return clock_set_datetime(selector, &kNewYearsEve);
         },
     .reports_lost_adapter = true,
     .fast_path = true},
};

// The memory blocks, four bytes at 0x20: address, word address; for the read a repeated
// start and the read address. Apart from the operations above, which the clock driver's own
// test runs on a chip with frozen counters: the fault matrix reads both tables.
inline constexpr ClockOperation kClockBlockOperations[] = {
    {.name = "read_ram_block",
     .acknowledged_sends = 3,
     .outputs = 4,
     .run =
         [](int selector, ClockOutputs& out) {
             unsigned char data[4] = {0x5A, 0x5A, 0x5A, 0x5A};
             const int status = clock_read_ram_block(selector, 0x20, data, 4);
             for (std::size_t i = 0; i < 4; ++i) out[i] = data[i];
             return status;
         },
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "write_ram_block",
     .acknowledged_sends = 6,
     .outputs = 0,
     .run =
         [](int selector, ClockOutputs&) {
             const unsigned char data[4] = {0x5A, 0xA5, 0x0F, 0xF0};
             return clock_write_ram_block(selector, 0x20, data, 4);
         },
     .reports_lost_adapter = true,
     .fast_path = true},
};

// Shows a row by its name in test listings and failures.
inline void PrintTo(const ClockOperation& op, std::ostream* out) {
    *out << op.name;
}
