// scan [FIRST LAST]: which 7-bit addresses answer, as a grid, then the device families of
// this tool that can sit at each address that answered.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "i2c_bus.h"
#include "text.h"

namespace bench {

namespace {

// Some EEPROMs take a write probe (the address byte alone, then a stop) for the start of a
// write and misbehave; the address ranges where they sit are probed with a one-byte read
// ended by a not-acknowledge instead.
bool read_probe(int address) {
    return (address >= 0x30 && address <= 0x37) || (address >= 0x50 && address <= 0x5F);
}

// One whole transaction: true when the address byte was acknowledged.
bool probe(int address) {
    const bool read = read_probe(address);
    i2c_start();
    i2c_write_byte(address << 1 | (read ? 1 : 0));
    const bool answered = i2c_read_ack() == 0;
    if (answered && read) {
        i2c_read_byte();
        i2c_send_ack(1);
    }
    i2c_stop();
    return answered;
}

struct ScanArguments {
    std::string first;
    std::string last;
};

void run_scan(const CommonOptions& options, AddressRange range) {
    open_adapter(options);
    std::array<bool, 0x80> answered{};
    for (int address = range.first; address <= range.last; ++address) {
        answered[address] = probe(address);
        if (i2c_adapter_lost() != 0) {
            bus_failure("the probe of " + i2cutil::address_text(address), "");
        }
        stop_if_interrupted("interrupted: the scan stopped after " +
                            i2cutil::address_text(address));
    }
    std::string text = scan_grid(range.first, range.last, answered);
    for (int address = range.first; address <= range.last; ++address) {
        if (!answered[address]) continue;
        const std::string families = families_at(address);
        text += i2cutil::address_text(address) + ": " +
                (families.empty() ? "none of this tool's device families" : families) + "\n";
    }
    std::fputs(text.c_str(), stdout);
}

}  // namespace

void define_scan(Command& command, Action& action) {
    auto arguments = std::make_shared<ScanArguments>();
    command.argument("FIRST", arguments->first, false,
                     "First address to probe (default 0x08), 7-bit, with LAST");
    command.argument("LAST", arguments->last, false, "Last address to probe (default 0x77), 7-bit");
    command.footer(
        "Addresses 0x30-0x37 and 0x50-0x5f are probed with a one-byte read, the others with "
        "the address byte in write direction and a stop.");
    command.on_parsed([arguments, &action] {
        if (arguments->first.empty() != arguments->last.empty()) {
            usage_error("scan: give both FIRST and LAST, or neither");
        }
        AddressRange range{i2cutil::kFirstDeviceAddress, i2cutil::kLastDeviceAddress};
        if (!arguments->first.empty()) {
            std::string why;
            const std::optional<AddressRange> given =
                parse_address_range(arguments->first, arguments->last, why);
            if (!given) usage_error("scan: " + why);
            range = *given;
        }
        action = [range](const CommonOptions& options) { run_scan(options, range); };
    });
}

}  // namespace bench
