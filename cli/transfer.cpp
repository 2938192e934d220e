// transfer MSG...: raw messages joined by repeated starts and ended by one stop, written as
// "w2@0x50 0x00 0x10 r8". Each read message prints one line of its bytes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "i2c_bus.h"
#include "text.h"

namespace bench {

namespace {

// Sends a byte and clocks its acknowledge slot; true when acknowledged.
bool send(int value) {
    i2c_write_byte(value);
    return i2c_read_ack() == 0;
}

void run_transfer(const CommonOptions& options, const std::vector<Message>& messages) {
    open_adapter(options);
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const Message& message = messages[m];
        const std::string name = "message " + std::to_string(m + 1) + " (" + message.text + ")";
        // A not-acknowledge ends the whole transfer with a stop.
        const auto refused = [&](const std::string& what) {
            i2c_stop();
            bus_failure(name, name + ": " + what + " not acknowledged");
        };
        i2c_start();  // a repeated start after the first message
        if (!send(message.address << 1 | (message.read ? 1 : 0))) {
            refused("address " + i2cutil::address_text(message.address));
        }
        if (message.read) {
            std::vector<std::uint8_t> bytes;
            for (int b = 0; b < message.length; ++b) {
                bytes.push_back(static_cast<std::uint8_t>(i2c_read_byte()));
                i2c_send_ack(b + 1 < message.length ? 0 : 1);  // the last one not acknowledged
            }
            if (i2c_adapter_lost() != 0) {
                i2c_stop();
                bus_failure(name, "");
            }
            std::printf("%s\n", bytes_line(bytes).c_str());
            continue;
        }
        for (int b = 0; b < message.length; ++b) {
            const int value = message.data[static_cast<std::size_t>(b)];
            if (!send(value)) {
                char what[32];
                std::snprintf(what, sizeof what, "byte %d (0x%02x)", b + 1, value);
                refused(what);
            }
        }
    }
    i2c_stop();
    if (i2c_adapter_lost() != 0) bus_failure("the transfer", "");
}

}  // namespace

void define_transfer(Command& command, Action& action) {
    const auto arguments = std::make_shared<std::vector<std::string>>();
    command.arguments("MSG", *arguments,
                      "{r|w}LENGTH[@ADDRESS], a write followed by its bytes (hex, decimal or 0b "
                      "binary); the first message names the 7-bit address, later ones use the "
                      "one before unless they name theirs");
    command.footer(
        "Example: transfer w2@0x50 0x00 0x10 r8 writes two bytes to 0x50, then reads eight after "
        "a repeated start. A byte not acknowledged ends the transfer with a stop (exit status 1).");
    command.on_parsed([arguments, &action] {
        std::string why;
        const std::optional<std::vector<Message>> messages = parse_messages(*arguments, why);
        if (!messages) usage_error("transfer: " + why);
        action = [messages = *messages](const CommonOptions& options) {
            run_transfer(options, messages);
        };
    });
}

}  // namespace bench
