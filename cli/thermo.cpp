// thermo read: one temperature, or one every SECONDS with --watch, from a thermometer of the
// DS1621 command set, at an address of its family (device_families.h).
#include "thermo.h"

#include <cstdio>
#include <memory>
#include <string>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "console.h"
#include "text.h"

namespace bench {

namespace {

constexpr int kLongestInterval = 3600;  // seconds
constexpr int kDefaultInterval = 1000;  // milliseconds
constexpr std::uint64_t kMostReadings = 1'000'000'000;

struct ThermoArguments {
    std::string address = i2cutil::address_text(THERMOMETER_FAMILY.first);
    std::string watch;  // empty: --watch given with no value, or not given
    bool watch_given = false;
    std::string count;
};

struct Watch {
    int address;
    bool repeat;
    int interval_ms;
    std::uint64_t count;  // 0: until a key or Ctrl-C
};

void measure(int address) {
    int fine = 0;
    const int status = thermo_measure(family_selector(THERMOMETER_FAMILY, address), &fine);
    if (status == DEVICE_TIMED_OUT) {
        throw Failure(kExitFailed, "the thermometer at " + i2cutil::address_text(address) +
                                       " never reported the end of its conversion");
    }
    if (status != DEVICE_OK) {
        bus_failure("the measurement", "no answer from the thermometer at " +
                                           i2cutil::address_text(address) + ": is the chip there?");
    }
    std::printf("%s\n", temperature_text(fine).c_str());
    std::fflush(stdout);
}

void run_read(const CommonOptions& options, const Watch& watch) {
    open_adapter(options, THERMOMETER_FAMILY.fastest_khz);
    // Keys end the watch only on a terminal, read one at a time without echo.
    const bool keys = watch.repeat && console_is_terminal(CONSOLE_INPUT);
    if (keys) console_open();
    for (std::uint64_t done = 1;; ++done) {
        measure(watch.address);
        if (!watch.repeat || done == watch.count) return;
        stop_if_interrupted("interrupted");
        switch (console_wait(watch.interval_ms, keys)) {
            case CONSOLE_WAIT_KEY:
                console_read_key();
                return;
            case CONSOLE_WAIT_INTERRUPTED:
                interrupted("interrupted");
            default:
                break;
        }
    }
}

}  // namespace

void define_thermo(Command& command, Action& action) {
    command.require_command();
    const auto arguments = std::make_shared<ThermoArguments>();
    Command& read =
        command.command("read", "Measure once (one-shot mode) and print degrees Celsius: 25.25 C");
    read.option("--address", arguments->address, "A",
                family_range_text(THERMOMETER_FAMILY) + " (default " + arguments->address + ")");
    read.option_with_optional_value("--watch", arguments->watch, arguments->watch_given,
                                    "[SECONDS]",
                                    "Measure every SECONDS (default 1; decimals allowed) until "
                                    "Ctrl-C, a key on a terminal, or --count readings");
    read.option("--count", arguments->count, "N", "Stop after N readings");
    read.footer(
        "The chip is put in one-shot mode when it is not in it already (the mode is kept in the "
        "chip's non-volatile memory) and is left in it.");
    read.on_parsed([arguments, &action] {
        Watch watch{
            checked_address(
                "--address", arguments->address, [](int a) { return THERMOMETER_FAMILY.holds(a); },
                "a thermometer (" + family_range_text(THERMOMETER_FAMILY) + ")"),
            false, kDefaultInterval, 0};
        if (arguments->watch_given) {
            watch.repeat = true;
            if (!arguments->watch.empty()) {
                std::string why;
                const std::optional<int> interval =
                    parse_seconds(arguments->watch, kLongestInterval, why);
                if (!interval) usage_error("--watch: " + why);
                watch.interval_ms = *interval;
            }
        }
        if (!arguments->count.empty()) {
            watch.repeat = true;
            watch.count = checked_number("--count", arguments->count, 1, kMostReadings, false);
        }
        action = [watch](const CommonOptions& options) { run_read(options, watch); };
    });
}

}  // namespace bench
