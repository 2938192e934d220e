// Runs the clock test program against the simulated adapter, unattended, and reads the
// transaction log it writes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Runs the program with standard input at its end (one time line, then the RAM tables) and
// the given simulator settings (NAME=value); any the test process has are not passed on.
// Returns the wait status.
int run_clocktest(const std::vector<std::string>& settings);

// A transaction as a line of text: its start in microseconds and its text ("S A0+ 02+ Sr A1+ 30-
// P").
struct TransactionLine {
    std::uint64_t start_us;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const TransactionLine& t);

// The log's transaction lines ("12.345678 S ..."); event lines are left out.
std::vector<TransactionLine> log_transactions(const std::string& path);
