// expander read|write: the port of an 8-bit I/O expander, PCF8574 or PCF8574A, at an address
// of their families (device_families.h).
#include "expander.h"

#include <cstdio>
#include <memory>
#include <string>

#include "address.h"
#include "bench.h"
#include "command_line.h"
#include "text.h"

namespace bench {

namespace {

struct ExpanderArguments {
    std::string address = i2cutil::address_text(EXPANDER_FAMILY.first);
    std::string value;
};

int checked_expander_address(const std::string& text) {
    return checked_address(
        "--address", text,
        [](int a) { return EXPANDER_FAMILY.holds(a) || EXPANDER_A_FAMILY.holds(a); },
        "an expander (" + family_range_text(EXPANDER_FAMILY) + ", or " +
            family_range_text(EXPANDER_A_FAMILY) + " for the A kind)");
}

// The driver's selector: from the family of the address's range.
int selector_of(int address) {
    return EXPANDER_A_FAMILY.holds(address) ? family_selector(EXPANDER_A_FAMILY, address)
                                            : family_selector(EXPANDER_FAMILY, address);
}

std::string address_help(const ExpanderArguments& arguments) {
    return family_range_text(EXPANDER_FAMILY) + ", " + family_range_text(EXPANDER_A_FAMILY) +
           " (default " + arguments.address + ")";
}

std::string not_answering(int address) {
    return "no answer from the expander at " + i2cutil::address_text(address) +
           ": is the chip there?";
}

}  // namespace

void define_expander(Command& command, Action& action) {
    command.require_command();

    const auto read_arguments = std::make_shared<ExpanderArguments>();
    Command& read = command.command(
        "read", "Print the level of the eight pins: hex, then P7 ... P0 (0x0f 00001111)");
    read.option("--address", read_arguments->address, "A", address_help(*read_arguments));
    read.on_parsed([read_arguments, &action] {
        const int address = checked_expander_address(read_arguments->address);
        action = [address](const CommonOptions& options) {
            open_adapter(options, EXPANDER_FAMILY.fastest_khz);
            int value = 0;
            if (expander_fast_read(selector_of(address), &value) != 0) {
                bus_failure("the expander read", not_answering(address));
            }
            std::printf("%s\n", port_text(value).c_str());
        };
    });

    const auto write_arguments = std::make_shared<ExpanderArguments>();
    Command& write = command.command(
        "write", "Latch a value into the port (a 1 bit releases its pin: an input)");
    write.option("--address", write_arguments->address, "A", address_help(*write_arguments));
    write.argument("VALUE", write_arguments->value, true,
                   "0 to 255: hex (0x), decimal or binary (0b)");
    write.on_parsed([write_arguments, &action] {
        const int address = checked_expander_address(write_arguments->address);
        const int value =
            static_cast<int>(checked_number("VALUE", write_arguments->value, 0, 0xFF, true));
        action = [address, value](const CommonOptions& options) {
            open_adapter(options, EXPANDER_FAMILY.fastest_khz);
            char text[8];
            std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
            confirm_change(options, std::string("Latch ") + text + " into the expander at " +
                                        i2cutil::address_text(address));
            stop_before_writing();
            if (expander_fast_write(selector_of(address), value) != 0) {
                bus_failure("the expander write", not_answering(address));
            }
        };
    });
}

}  // namespace bench
