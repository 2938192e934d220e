// Runs a program of this project against the simulated adapter in a process of its own, with
// simulator settings of the caller's choosing, and reads the transaction log it leaves
// (I2CSIM_LOG). The cost tool measures whole i2c-bench commands this way; the trace tests run
// the programs whose waveforms they check this way.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Runs arguments[0] (a path) with the rest as its arguments, standard input and output on
// /dev/null and standard error the caller's. Its environment is this process's without any
// I2CSIM_* setting or LD_LIBRARY_PATH, plus `settings` (NAME=value). Returns the wait status,
// or -1 when the program could not be started.
int run_program(const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings);

// A transaction as a line of the log: its start in microseconds and its text ("S A0+ 02+ Sr
// A1+ 30- P").
struct TransactionLine {
    std::uint64_t start_us;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const TransactionLine& t);

// The log's transaction lines ("12.345678 S ..."); event lines are left out. A line whose
// time is not exactly "digits.dddddd" is kept as "malformed log line: ...", at time 0, which
// no decoder or count can take for a transaction.
std::vector<TransactionLine> log_transactions(const std::string& path);
