#include "bench.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "address.h"
#include "console.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"
#include "number.h"
#include "platform.h"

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

// "13,274": a whole number with its thousands grouped.
std::string grouped(int value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// What the bus runs at, for --verbose: "100 kHz timing, 16 pin updates per baud unit
// measured, 13,274 baud".
std::string bus_text(int asked_khz) {
    std::string text =
        std::to_string(i2c_bus_speed()) + " kHz timing, " +
        std::to_string(i2c_bus_updates_per_baud()) + " pin updates per baud unit " +
        (i2c_bus_updates_measured() != 0 ? "measured" : "assumed (the fastest of the range)") +
        ", " + grouped(i2c_bus_baud_rate()) + " baud";
    if (asked_khz > i2c_bus_speed()) {
        text += " (" + std::to_string(asked_khz) +
                " kHz asked; this command's parts are rated for " +
                std::to_string(i2c_bus_speed()) + " kHz)";
    }
    return text;
}

}  // namespace

int bus_speed_khz(const std::string& text) {
    if (text == "100k") return I2C_SPEED_STANDARD;
    if (text == "400k") return I2C_SPEED_FAST;
    return 0;
}

void open_adapter(const CommonOptions& options, int parts_khz) {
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
    i2c_program_allow_fast(options.slow ? 0 : 1);
    // The open's own STOP at the speed's timing too; the rate for the chip in hand follows.
    const int khz = std::min(bus_speed_khz(options.bus_speed), parts_khz);
    i2c_request_bus_speed(khz);
    const int status = library.empty() ? i2c_open() : i2c_open_library(library.c_str());
    if (options.verbose) {
        const std::string loaded = library.empty() ? loaded_adapter_library() : library;
        if (!loaded.empty()) std::fprintf(stderr, "adapter library: %s\n", loaded.c_str());
    }
    if (status != 0) throw Failure(kExitFailed, open_failure(library));
    // The bus speed measures the pin rate on the fast path, which tries the path: every
    // command runs its transactions as programs, so trying it now changes nothing.
    const int asked = bus_speed_khz(options.bus_speed);
    if (i2c_set_bus_speed(khz) != 0) {
        throw Failure(kExitFailed, i2c_adapter_lost() != 0
                                       ? "the adapter was lost while the bus speed was set"
                                       : "the adapter refused the rate of the bus speed");
    }
    if (options.verbose) {
        std::fprintf(stderr, "path: %s\n", path_text().c_str());
        std::fprintf(stderr, "bus: %s\n", bus_text(asked).c_str());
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
    usage_error(option + ": " + text + (number ? " is out of range: " : " is not a number: ") +
                range +
                (value ? ", in hex (0x), decimal or binary (0b)" : ", in hex (0x) or decimal"));
}

bool progress_shown(const CommonOptions& options) {
    return !options.quiet && console_is_terminal(CONSOLE_ERROR);
}

void print_error(const std::string& message) {
    std::string line = message;
    for (char& c : line) {
        if (c == '\n') c = ' ';  // one line, whatever the message
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "%s: %s\n", kToolName, line.c_str());
}

}  // namespace bench
