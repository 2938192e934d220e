// What the command-line tool needs from the platform beyond the console library.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// The adapter library that comes with the program, `kind` "sim" or "ftdi": in the folder
// ADAPTER_LIBRARIES_FOLDER (relative to the program's own folder), a folder of its own per
// kind. The same relative place in the build tree and after installing.
std::string bundled_adapter_library(const char* kind);

// The file the adapter library loaded by name came from, or "" when it is not loaded.
std::string loaded_adapter_library();

// The adapter library's name as the search by name looks for it.
const char* adapter_library_name();

// Sets an environment variable for this process (and the adapter library it loads).
void set_environment(const char* name, const std::string& value);

// What the simulated adapter library at `library` would refuse in the I2CSIM_* settings of
// this process's environment (its one-line message), or "" when it takes them or cannot be
// asked.
std::string simulator_settings_problem(const std::string& library);

// When the program was started with standard output closed: puts a file there that refuses
// every write (so that no file the program opens later takes its place and receives the
// output) and returns true.
bool standard_output_was_closed();

// Makes a standard stream carry bytes as they are (Windows translates line ends otherwise).
void set_binary(std::FILE* stream);

}  // namespace bench
