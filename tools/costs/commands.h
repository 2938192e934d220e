// Whole i2c-bench commands as a user runs them: the real program in a process of its own, on
// the simulated adapter that comes with it (--sim), at the simulator's default figures. The
// simulator's tally (I2CSIM_TALLY) gives the library calls, pin states and samples of the
// whole command, the open included, and its clock when the program ended; its transaction
// log (I2CSIM_LOG) gives the transactions the command put on the bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call_cost.h"

struct CommandCost {
    CallCost cost;
    std::uint64_t time_ns = 0;              // the simulator's clock when the program ended
    std::vector<std::string> transactions;  // the log's, in order ("S A0+ 10+ EF+ P")
};

// Runs `program` --sim -q [--slow] followed by `arguments`, on a bus holding `devices` (the
// I2CSIM_DEVICES syntax), its tally and log written in `folder`. Returns "" and the cost, or
// one line saying what went wrong (the program failed, or left no tally).
std::string run_command(const std::string& program, const std::string& devices,
                        const std::vector<std::string>& arguments, bool slow,
                        const std::string& folder, CommandCost& cost);

// The pin states the transactions take at the bus's own pace, four pin states a bit: 36 for
// each byte with its acknowledge slot, 4 for each START, repeated START and STOP.
std::uint64_t floor_states(const std::vector<std::string>& transactions);

// How many transactions start with `prefix`, counted from the first one equal to `after`
// (none when there is none).
std::uint64_t transactions_after(const std::vector<std::string>& transactions,
                                 const std::string& after, const std::string& prefix);
