#include "bench.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "address.h"
#include "console.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"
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

std::string adapter_library_path(const CommonOptions& options) {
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
    return library;
}

std::optional<std::vector<AdapterEntry>> list_adapters(const CommonOptions& options,
                                                       std::string& why) {
    const std::string library = adapter_library_path(options);
    std::array<I2cAdapterInfo, I2C_LIST_MAX> infos{};
    const int count = i2c_list_adapters(library.empty() ? nullptr : library.c_str(), infos.data(),
                                        static_cast<int>(infos.size()));
    const std::string name = library.empty() ? loaded_adapter_library() : library;
    switch (count) {
        case I2C_LIST_NO_LIBRARY:
            why = library.empty() ? std::string("no adapter library: ") + adapter_library_name() +
                                        " is not installed where the library search finds it "
                                        "(--sim uses the simulated adapter)"
                                  : "cannot load the adapter library " + library;
            return std::nullopt;
        case I2C_LIST_NO_ENTRY_POINT:
            why = "the adapter library " + name + " lacks " + i2c_list_missing() +
                  ", which lists the adapters; --adapter N still opens one by its index";
            return std::nullopt;
        case I2C_LIST_FAILED:
            why = "the adapter library " + name + " could not list the adapters";
            return std::nullopt;
        case I2C_LIST_TOO_MANY:
            why = "more than " + std::to_string(I2C_LIST_MAX) + " adapters are attached";
            return std::nullopt;
        default:
            break;
    }
    std::vector<AdapterEntry> adapters;
    for (int i = 0; i < count; ++i) {
        const I2cAdapterInfo& info = infos[static_cast<std::size_t>(i)];
        adapters.push_back({info.in_use != 0, info.serial, info.description});
    }
    return adapters;
}

namespace {

// The adapter the options choose: --serial's, or --adapter's index (0 without either).
struct Selection {
    int index = 0;
    std::optional<std::string> serial;
};

Selection selection_of(const CommonOptions& options) {
    Selection selection;
    if (options.adapter) {
        selection.index =
            static_cast<int>(checked_number("--adapter", *options.adapter, 0, 255, false));
    }
    selection.serial = options.serial;
    return selection;
}

// "adapter 1" or "the adapter with serial number "X"", as messages name it.
std::string adapter_name(const Selection& selection) {
    if (selection.serial) return "the adapter with serial number \"" + *selection.serial + "\"";
    return "adapter " + std::to_string(selection.index);
}

// The serial numbers of the adapters listed, for messages: "A1", "B2" and (none).
std::string serials_text(const std::vector<AdapterEntry>& adapters) {
    std::string text;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (i > 0) text += i + 1 == adapters.size() ? " and " : ", ";
        text += adapters[i].serial.empty() ? "(none)" : "\"" + adapters[i].serial + "\"";
    }
    return text;
}

// No adapter where the selection looked: by serial number, the serial numbers there are; by
// index, how many there are.
std::string no_such_adapter(const CommonOptions& options, const Selection& selection) {
    std::string why;
    const auto adapters = list_adapters(options, why);
    if (selection.serial) {
        const std::string head = "no adapter has serial number \"" + *selection.serial + "\"";
        if (!adapters) return head + " (" + why + ")";
        if (adapters->empty()) return head + ": no adapter is attached";
        return head + "; the adapters attached have " + serials_text(*adapters) +
               " (i2c-bench adapters lists them)";
    }
    if (selection.index > 0 && adapters && !adapters->empty()) {
        return "no adapter " + std::to_string(selection.index) + ": " +
               std::to_string(adapters->size()) + " attached, --adapter 0 to " +
               std::to_string(adapters->size() - 1) + " (i2c-bench adapters lists them)";
    }
    return "no adapter: the adapter library found none (is it plugged in, and not in use by "
           "another program?)";
}

std::string open_failure(const std::string& library, const CommonOptions& options,
                         const Selection& selection) {
    switch (i2c_open_failure()) {
        case I2C_OPEN_NO_ADAPTER:
            return no_such_adapter(options, selection);
        case I2C_OPEN_NO_OPEN_BY_SERIAL:
            return "--serial: the adapter library " +
                   (library.empty() ? loaded_adapter_library() : library) +
                   " lacks FT_OpenEx, which opens an adapter by its serial number; --adapter N "
                   "opens one by its index";
        case I2C_OPEN_ADAPTER_BUSY:
            return adapter_name(selection) +
                   " is in use by another program (or this user may not open it)";
        case I2C_OPEN_BUS_HELD:
            return "the bus stayed low after nine clocks: SDA is held low (a device that never "
                   "lets go, or the wiring: check SDA's pull-up and D1's resistor or diode)";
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

// --verbose: the adapter opened, by index and serial number where the list tells them.
std::string opened_adapter_text(const CommonOptions& options, const Selection& selection) {
    std::string why;
    const auto adapters = list_adapters(options, why);
    int index = selection.serial ? -1 : selection.index;
    if (selection.serial && adapters) {
        for (std::size_t i = 0; i < adapters->size() && index < 0; ++i) {
            if ((*adapters)[i].serial == *selection.serial) index = static_cast<int>(i);
        }
    }
    const bool listed =
        adapters && index >= 0 && static_cast<std::size_t>(index) < adapters->size();
    std::string text = index >= 0 ? std::to_string(index) : "by serial number";
    const std::string serial =
        selection.serial ? *selection.serial
                         : (listed ? (*adapters)[static_cast<std::size_t>(index)].serial : "");
    if (selection.serial || listed) {
        text += serial.empty() ? ", no serial number" : ", serial number \"" + serial + "\"";
    }
    if (listed) text += ", " + (*adapters)[static_cast<std::size_t>(index)].description;
    return text;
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

void open_adapter(const CommonOptions& options, int parts_khz, bool measure) {
    if (options.sim_devices) set_environment("I2CSIM_DEVICES", *options.sim_devices);
    const std::string library = adapter_library_path(options);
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
    i2c_bus_checks(1);
    const Selection selection = selection_of(options);
    i2c_open_select(selection.index, selection.serial ? selection.serial->c_str() : nullptr);
    // The open's own STOP at the speed's timing too; the rate for the chip in hand follows.
    const int khz = std::min(bus_speed_khz(options.bus_speed), parts_khz);
    i2c_request_bus_speed(khz);
    const int status = library.empty() ? i2c_open() : i2c_open_library(library.c_str());
    if (options.verbose) {
        const std::string loaded = library.empty() ? loaded_adapter_library() : library;
        if (!loaded.empty()) std::fprintf(stderr, "adapter library: %s\n", loaded.c_str());
    }
    if (status != 0) throw Failure(kExitFailed, open_failure(library, options, selection));
    if (const int clocks = i2c_open_bus_clocks(); clocks > 0) {
        std::fprintf(stderr, "bus: SDA was held low; released after %d clock%s\n", clocks,
                     clocks == 1 ? "" : "s");
    }
    // The bus speed measures the pin rate on the fast path, which tries the path: every
    // command runs its transactions as programs, so trying it now changes nothing.
    const int asked = bus_speed_khz(options.bus_speed);
    i2c_bus_measure_pin_rate(measure ? 1 : 0);
    if (i2c_set_bus_speed(khz) != 0) {
        throw Failure(kExitFailed, i2c_adapter_lost() != 0
                                       ? "the adapter was lost while the bus speed was set"
                                       : "the adapter refused the rate of the bus speed");
    }
    if (options.verbose) {
        std::fprintf(stderr, "adapter: %s\n", opened_adapter_text(options, selection).c_str());
        std::fprintf(stderr, "path: %s\n", path_text().c_str());
        std::fprintf(stderr, "bus: %s\n", bus_text(asked).c_str());
    }
}

void bus_failure(const std::string& what, const std::string& not_answering) {
    if (i2c_adapter_lost() != 0) throw Failure(kExitFailed, "the adapter was lost during " + what);
    if (i2c_bus_stuck() != 0) {
        throw Failure(kExitFailed, "the bus is stuck: SDA stayed low after the STOP during " +
                                       what +
                                       " (a device holds it; the next run tries to free the bus)");
    }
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
