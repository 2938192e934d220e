// Runs the real i2c-bench with arguments, its standard output and error read through pipes
// and its standard input from a file, the way a script runs it. The environment is the test
// process's without any simulator setting or library search path of its own; the run's
// settings are added to it. A run that hangs is killed after a guard time that only catches
// a hang.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "installed_adapter.h"

struct BenchRun {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string input = "/dev/null";
    std::string output = "";  // a file for standard output in place of the pipe; "-": closed
};

struct BenchResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status; 128 + the signal after one; -1 when it did not run
};

BenchResult run_bench(const std::string& program, const BenchRun& run);

// Splits at blanks: "eeprom read --type 24c02" as its arguments.
std::vector<std::string> words(const std::string& text);

// The whole of a file, as bytes.
std::string read_file(const std::filesystem::path& path);
