// Runs the real i2c-bench with arguments, its standard output and error read through pipes
// and its standard input from a file, the way a script runs it. The environment is the test
// process's without any simulator setting or library search path of its own; the run's
// settings are added to it. A run that hangs is killed after a guard time that only catches
// a hang.
#pragma once

#include <cstddef>
#include <cstdint>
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

// `dir`, emptied and made anew.
std::filesystem::path fresh_folder(const std::filesystem::path& dir);

// The library calls a run made, from the simulator's tally file ("calls=N ..."); 0 without one.
std::uint64_t calls_of(const std::filesystem::path& tally);

// `size` bytes counting up from `start`, wrapping at 256.
std::string pattern_bytes(std::size_t size, int start);
