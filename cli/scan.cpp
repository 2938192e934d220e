// scan [FIRST LAST]: which 7-bit addresses answer, as a grid, then the device families of
// this tool that can sit at each address that answered.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "console.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "text.h"

namespace bench {

namespace {

// How addresses are probed: the default mix, or one method for every address (--probe).
enum class Probe { Mixed, Read, Write };

// Some EEPROMs take a write probe (the address byte alone, then a stop) for the start of a
// write and misbehave; the address ranges where they sit are probed with a one-byte read
// ended by a not-acknowledge instead, unless --probe chooses one method for all.
bool read_probe(int address, Probe method) {
    if (method != Probe::Mixed) return method == Probe::Read;
    return (address >= 0x30 && address <= 0x37) || (address >= 0x50 && address <= 0x5F);
}

// Probes on the fast path go out in batches, one program each (a probe takes at most four
// steps); on the per-call path one at a time, each checked as soon as it is done.
constexpr int kFastBatch = static_cast<int>(PIN_PROGRAM_MAX_STEPS / 4);

// Probes `first` to `last`, each in a transaction of its own: the address byte, the byte
// read and not acknowledged after a read probe that was answered, a stop.
void probe(int first, int last, Probe method, std::array<bool, 0x80>& answered) {
    std::array<PinStep, PIN_PROGRAM_MAX_STEPS> steps{};
    std::array<std::uint8_t, kFastBatch> address_bytes{};
    std::array<std::uint8_t, kFastBatch> read_bytes{};  // not looked at
    std::array<std::size_t, kFastBatch> poll_step{};
    std::size_t n = 0;
    for (int address = first; address <= last; ++address) {
        const auto k = static_cast<std::size_t>(address - first);
        const bool read = read_probe(address, method);
        address_bytes[k] = static_cast<std::uint8_t>(address << 1 | (read ? 1 : 0));
        steps[n++] = pin_start();
        poll_step[k] = n;
        steps[n++] = pin_poll(std::span(&address_bytes[k], 1));
        if (read) steps[n++] = pin_read(std::span(&read_bytes[k], 1));
        steps[n++] = pin_stop();
    }
    PinResult result;
    i2c_program_run(std::span(steps).first(n), result);
    for (int address = first; address <= last; ++address) {
        answered[address] = result.acked[poll_step[static_cast<std::size_t>(address - first)]] != 0;
    }
}

struct ScanArguments {
    std::string first;
    std::string last;
    std::string probe;
    bool all = false;
};

void run_scan(const CommonOptions& options, AddressRange range, Probe method, bool all) {
    open_adapter(options);
    std::array<bool, 0x80> answered{};
    const int batch = i2c_program_fast() != 0 ? kFastBatch : 1;
    int probed_last = range.last;
    for (int first = range.first; first <= range.last; first += batch) {
        const int last = std::min(range.last, first + batch - 1);
        probe(first, last, method, answered);
        const std::string probed = first == last ? "the probe of " + i2cutil::address_text(first)
                                                 : "the probes of " + i2cutil::address_text(first) +
                                                       " to " + i2cutil::address_text(last);
        if (i2c_adapter_lost() != 0 || i2c_bus_stuck() != 0) bus_failure(probed, "");
        // Ctrl-C: the part of the grid already probed, then the message.
        if (console_interrupted() && last < range.last) {
            probed_last = last;
            break;
        }
    }
    std::string text = scan_grid(range.first, probed_last, answered, all);
    for (int address = range.first; address <= probed_last; ++address) {
        if (!answered[address]) continue;
        if (address < i2cutil::kFirstDeviceAddress || address > i2cutil::kLastDeviceAddress) {
            text += i2cutil::address_text(address) + ": a reserved address\n";
            continue;
        }
        const std::string families = families_at(address);
        text += i2cutil::address_text(address) + ": " +
                (families.empty() ? "none of this tool's device families" : families) + "\n";
    }
    std::fputs(text.c_str(), stdout);
    if (probed_last < range.last) {
        finish_standard_output();
        interrupted("interrupted: the scan stopped after " + i2cutil::address_text(probed_last));
    }
}

}  // namespace

void define_scan(Command& command, Action& action) {
    auto arguments = std::make_shared<ScanArguments>();
    command.argument("FIRST", arguments->first, false,
                     "First address to probe (default 0x08), 7-bit, with LAST");
    command.argument("LAST", arguments->last, false, "Last address to probe (default 0x77), 7-bit");
    command.option("--probe", arguments->probe, "read|write",
                   "One probe method for every address: a one-byte read, or the address byte "
                   "in write direction and a stop");
    command.flag("--all", arguments->all,
                 "Probe 0x00 to 0x7f, the reserved addresses too (RR in the grid when they do "
                 "not answer)");
    command.footer(
        "Addresses 0x30-0x37 and 0x50-0x5f are probed with a one-byte read, the others with "
        "the address byte in write direction and a stop, unless --probe says otherwise.");
    command.on_parsed([arguments, &action] {
        if (arguments->first.empty() != arguments->last.empty()) {
            usage_error("scan: give both FIRST and LAST, or neither");
        }
        Probe method = Probe::Mixed;
        if (arguments->probe == "read") {
            method = Probe::Read;
        } else if (arguments->probe == "write") {
            method = Probe::Write;
        } else if (!arguments->probe.empty()) {
            usage_error("--probe: \"" + arguments->probe + "\" is not a probe: read or write");
        }
        const bool all = arguments->all;
        if (all) {
            if (!arguments->first.empty()) usage_error("--all: give no FIRST and LAST with it");
            const AddressRange everything{0x00, 0x7F};
            action = [everything, method](const CommonOptions& options) {
                run_scan(options, everything, method, true);
            };
            return;
        }
        AddressRange range{i2cutil::kFirstDeviceAddress, i2cutil::kLastDeviceAddress};
        if (!arguments->first.empty()) {
            std::string why;
            const std::optional<AddressRange> given =
                parse_address_range(arguments->first, arguments->last, why);
            if (!given) usage_error("scan: " + why);
            range = *given;
        }
        action = [range, method](const CommonOptions& options) {
            run_scan(options, range, method, false);
        };
    });
}

}  // namespace bench
