// What every command of the command-line tool shares: the options common to all of them,
// how a run fails (one line, one exit status), opening the adapter, and the checks that
// refuse bad arguments before anything touches the bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;         // the bus or a device failed, or a verify found differences
constexpr int kExitUsage = 2;          // bad usage: nothing touched the bus
constexpr int kExitInterrupted = 130;  // Ctrl-C

// Ends the command: main prints "i2c-bench: " and the message on standard error (when there
// is one) and exits with the status.
class Failure : public std::runtime_error {
  public:
    Failure(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

[[noreturn]] void usage_error(const std::string& message);
[[noreturn]] void interrupted(const std::string& message);

// The options every command takes, before or after the command.
struct CommonOptions {
    bool sim = false;      // the simulated adapter that comes with the program
    bool libftdi = false;  // the adapter library over libftdi1 that comes with the program
    std::optional<std::string> sim_devices;
    bool yes = false;      // no confirmation question
    bool quiet = false;    // no progress line, no summary
    bool verbose = false;  // which adapter library was loaded, and which path programs take
    bool slow = false;     // every transaction on the per-call path
    std::optional<std::string> adapter;  // --adapter N: the N-th adapter, from 0
    std::optional<std::string> serial;   // --serial TEXT: the adapter with that serial number
    std::string bus_speed = "100k";      // the bus timing asked for: 100k or 400k
};

// The speed --bus-speed names, in kHz (100 or 400); 0 for any other text.
int bus_speed_khz(const std::string& text);

// What a command does once its arguments are checked: set when the command line is read, run
// after.
using Action = std::function<void(const CommonOptions&)>;

// Opens the adapter as the options say; a failure ends the run with status 1 and a line
// that tells no library, no adapter, a wiring fault and a lost adapter apart. A bus whose
// SDA a device holds low is freed first (one line on standard error says so). Then sets the
// bus speed: --bus-speed, or `parts_khz` when that is slower (the fastest the command's parts
// are rated for: 100 for the clock chip, the expanders and a scan of unknown parts; 400 where
// the user names the chip, as transfer and the register commands do, so --bus-speed decides).
// `measure`: the command's work is long enough (an EEPROM's bytes, a conversion to wait for)
// for the pin rate to be worth measuring first (7 library calls); otherwise the rate is set
// for the fastest chip of the range, which a slower chip only runs slower.
void open_adapter(const CommonOptions& options, int parts_khz = 100, bool measure = false);

// The adapter library the options name: the one that comes with the program for --sim and
// --libftdi (a missing one ends the run with status 1), "" for the search by name.
std::string adapter_library_path(const CommonOptions& options);

// One adapter as the library lists it.
struct AdapterEntry {
    bool in_use;  // another program holds it
    std::string serial;
    std::string description;
};

// The adapters the library the options name lists, in the order --adapter counts them; or
// nothing, with `why` set to one line that says why they cannot be listed.
std::optional<std::vector<AdapterEntry>> list_adapters(const CommonOptions& options,
                                                       std::string& why);

// Ends the run with status 1 after a failed bus operation: "the adapter was lost during
// WHAT" when the bus layer says so, else `not_answering`.
[[noreturn]] void bus_failure(const std::string& what, const std::string& not_answering);

// Ends the run with status 130 when Ctrl-C has been pressed.
void stop_if_interrupted(const std::string& message);

// A 7-bit address option's value, checked: parse_address, then `allowed`; refusals name
// the option. `accepted` says which addresses the device answers.
int checked_address(const std::string& option, const std::string& text,
                    const std::function<bool(int)>& allowed, const std::string& accepted);

// A number option's value (hex with 0x, or decimal; values also 0b binary), min to max.
std::uint64_t checked_number(const std::string& option, const std::string& text, std::uint64_t min,
                             std::uint64_t max, bool value);

// Whether progress lines and timings go to standard error: a terminal, and not -q.
bool progress_shown(const CommonOptions& options);

// Asks before a command changes a chip, when standard input is a terminal and -y was not
// given: `question` (without "? [y/N]") on standard error, one line read from standard
// input. Anything but "y" or "yes" ends the run with status 1 ("not confirmed: nothing
// written"), Ctrl-C with status 130; nothing has been sent to the chip either way. Every
// command that writes to a chip calls this once, after the adapter is open and before its
// first write.
void confirm_change(const CommonOptions& options, const std::string& question);

// Ends the run with status 130 and "interrupted: nothing written" when Ctrl-C came before a
// command's first write (the adapter's open and the reads before the write let it finish).
void stop_before_writing();

// "-" in place of a file name: standard output for an output, standard input for an input.
inline bool is_standard_stream(const std::string& path) {
    return path == "-";
}

// Flushes standard output; a write that failed there (a full disk, a closed stream) ends the
// run with status 1 and the reason. Called after the last output of a command, and before a
// summary says the job went well.
void finish_standard_output();

// The tool's name, as its messages start.
inline constexpr const char* kToolName = "i2c-bench";

// Prints "i2c-bench: " and the message as one line on standard error.
void print_error(const std::string& message);

}  // namespace bench
