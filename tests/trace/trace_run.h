// Runs the project's programs against the simulated adapter, unattended, and reads the
// transaction log they write (program_run.h).
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

// Runs the clock test program with standard input at its end (one time line, then the RAM
// tables) and the given simulator settings (NAME=value); any the test process has are not
// passed on. Returns the wait status.
int run_clocktest(const std::vector<std::string>& settings);

// Runs i2c-bench on the simulated adapter that comes with it (--sim) with the given
// arguments and simulator settings. Returns the wait status.
int run_bench(const std::vector<std::string>& arguments, const std::vector<std::string>& settings);
