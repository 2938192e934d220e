#include "bench.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "address.h"
#include "console.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "number.h"
#include "platform.h"
#include "text.h"

namespace bench {

void usage_error(const std::string& message) {
    throw Failure(kExitUsage, message);
}

void interrupted(const std::string& message) {
    throw Failure(kExitInterrupted, message);
}

namespace {

std::string open_failure(const std::string& library) {
    switch (i2c_open_failure()) {
        case I2C_OPEN_NO_LIBRARY:
            if (library.empty()) {
                return std::string("no adapter library: ") + adapter_library_name() +
                       " is not installed where the library search finds it (--sim uses the "
                       "simulated adapter)";
            }
            return "cannot load the adapter library " + library;
        case I2C_OPEN_BAD_LIBRARY:
            return "the adapter library " + (library.empty() ? loaded_adapter_library() : library) +
                   " lacks the adapter's entry points";
        case I2C_OPEN_NO_ADAPTER:
            return "no adapter: the adapter library found none (is it plugged in, and not in use "
                   "by another program?)";
        case I2C_OPEN_SETUP_REFUSED:
            return "the adapter refused its rate or its bit-bang mode";
        case I2C_OPEN_SDA_CHECK:
            return "the SDA read-back test failed: the adapter's D1 pin does not read back what it "
                   "drives; check the wiring";
        case I2C_OPEN_ADAPTER_LOST:
            return "the adapter was lost while it was being opened";
        default:
            break;
    }
    return "the adapter could not be opened";
}

// Which path programs take, for --verbose.
std::string path_text() {
    switch (i2c_program_path()) {
        case I2C_PATH_FAST:
            return "fast (synchronous bit-bang: whole transactions in a few library calls)";
        case I2C_PATH_NOT_ALLOWED:
            return "per-call (--slow)";
        case I2C_PATH_NO_ENTRY_POINT:
            return "per-call: the adapter library lacks the fast path's entry points";
        case I2C_PATH_MODE_REFUSED:
            return "per-call: the adapter refused synchronous bit-bang mode";
        case I2C_PATH_SETUP_REFUSED:
            return "per-call: the adapter refused the fast path's timeouts or transfer sizes";
        case I2C_PATH_MISALIGNED:
            return "per-call: the fast path's samples did not come back in step";
        case I2C_PATH_ADAPTER_LOST:
            return "per-call: a library call of the fast path failed";
        default:
            break;
    }
    return "per-call";
}

}  // namespace

void open_adapter(const CommonOptions& options) {
    if (options.sim_devices) set_environment("I2CSIM_DEVICES", *options.sim_devices);
    std::string library;  // empty: the search by name
    if (options.sim || options.libftdi) {
        library = bundled_adapter_library(options.sim ? "sim" : "ftdi");
        std::error_code error;
        if (library.empty() || !std::filesystem::exists(library, error)) {
            throw Failure(
                kExitFailed,
                std::string(options.sim ? "--sim: the simulated adapter library"
                                        : "--libftdi: the adapter library over libftdi1") +
                    " that comes with this program is missing" +
                    (library.empty() ? "" : ": no " + library));
        }
    }
    if (options.sim) {
        // A setting the simulator refuses is bad usage, said once, as the option given.
        std::string problem = simulator_settings_problem(library);
        const std::string devices_variable = "I2CSIM_DEVICES";
        if (options.sim_devices && problem.starts_with(devices_variable)) {
            problem = "--sim-devices" + problem.substr(devices_variable.size());
        }
        if (!problem.empty()) usage_error(problem);
    }
    i2c_program_allow_fast(options.slow ? 0 : 1);
    const int status = library.empty() ? i2c_open() : i2c_open_library(library.c_str());
    if (options.verbose) {
        const std::string loaded = library.empty() ? loaded_adapter_library() : library;
        if (!loaded.empty()) std::fprintf(stderr, "adapter library: %s\n", loaded.c_str());
    }
    if (status != 0) throw Failure(kExitFailed, open_failure(library));
    if (options.verbose) {
        // Every command runs its transactions as programs: trying the path now changes nothing.
        i2c_program_fast();
        std::fprintf(stderr, "path: %s\n", path_text().c_str());
    }
}

void bus_failure(const std::string& what, const std::string& not_answering) {
    if (i2c_adapter_lost() != 0) throw Failure(kExitFailed, "the adapter was lost during " + what);
    throw Failure(kExitFailed, not_answering);
}

void stop_if_interrupted(const std::string& message) {
    if (console_interrupted()) interrupted(message);
}

int checked_address(const std::string& option, const std::string& text,
                    const std::function<bool(int)>& allowed, const std::string& accepted) {
    std::string why;
    const std::optional<int> address = i2cutil::parse_address(text, why);
    if (!address) usage_error(option + ": " + why);
    if (!allowed(*address)) {
        usage_error(option + ": " + i2cutil::address_text(*address) + " is not an address of " +
                    accepted);
    }
    return *address;
}

std::uint64_t checked_number(const std::string& option, const std::string& text, std::uint64_t min,
                             std::uint64_t max, bool value) {
    constexpr std::uint64_t kAny = UINT64_MAX;
    const std::optional<std::uint64_t> number =
        value ? i2cutil::parse_value(text, kAny) : i2cutil::parse_number(text, kAny, true);
    if (number && *number >= min && *number <= max) return *number;
    char range[96];
    std::snprintf(range, sizeof range, "%llu to %llu (0x%llx)",
                  static_cast<unsigned long long>(min), static_cast<unsigned long long>(max),
                  static_cast<unsigned long long>(max));
    usage_error(option + ": " +
                (number ? text + " is out of range: " : quoted_value(text) + " is not a number: ") +
                range +
                (value ? ", in hex (0x), decimal or binary (0b)" : ", in hex (0x) or decimal"));
}

bool progress_shown(const CommonOptions& options) {
    return !options.quiet && console_is_terminal(CONSOLE_ERROR);
}

void confirm_change(const CommonOptions& options, const std::string& question) {
    if (options.yes || !console_is_terminal(CONSOLE_INPUT)) return;
    switch (console_ask((question + "? [y/N] ").c_str())) {
        case CONSOLE_YES:
            return;
        case CONSOLE_ASK_INTERRUPTED:
            interrupted("interrupted: nothing written");
        default:
            throw Failure(kExitFailed, "not confirmed: nothing written");
    }
}

void stop_before_writing() {
    stop_if_interrupted("interrupted: nothing written");
}

namespace {

// Checked once, at the start: a closed standard output is then a file that refuses writes.
const bool output_closed = standard_output_was_closed();

}  // namespace

void finish_standard_output() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return;
    const int error = errno;
    std::clearerr(stdout);
    std::string why = error != 0 ? std::string(": ") + std::strerror(error) : "";
    if (output_closed) why = ": it is closed";
    throw Failure(kExitFailed, "standard output: cannot write it" + why);
}

void print_error(const std::string& message) {
    // One line, whatever the message: a line end becomes a blank, other control characters
    // (from a value the user gave, echoed back) are shown as \xNN rather than sent to the
    // terminal.
    std::string line;
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += ' ';
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "%s: %s\n", kToolName, line.c_str());
}

}  // namespace bench
