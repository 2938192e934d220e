// What every command of the command-line tool shares: the options common to all of them,
// how a run fails (one line, one exit status), opening the adapter, and the checks that
// refuse bad arguments before anything touches the bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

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
    std::string bus_speed = "100k";  // the bus timing asked for: 100k or 400k
};

// The speed --bus-speed names, in kHz (100 or 400); 0 for any other text.
int bus_speed_khz(const std::string& text);

// What a command does once its arguments are checked: set when the command line is read, run
// after.
using Action = std::function<void(const CommonOptions&)>;

// Opens the adapter as the options say; a failure ends the run with status 1 and a line
// that tells no library, no adapter, a wiring fault and a lost adapter apart. Then sets the
// bus speed: --bus-speed, or `parts_khz` when that is slower (the fastest the command's parts
// are rated for: 100 for the clock chip, the expanders and a scan of unknown parts).
void open_adapter(const CommonOptions& options, int parts_khz = 100);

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

// The tool's name, as its messages start.
inline constexpr const char* kToolName = "i2c-bench";

// Prints "i2c-bench: " and the message as one line on standard error.
void print_error(const std::string& message);

}  // namespace bench
