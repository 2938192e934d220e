// transfer MSG...: raw messages joined by repeated starts and ended by one stop, written as
// "w2@0x50 0x00 0x10 r8". Each read message prints one line of its bytes.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"
#include "text.h"

namespace bench {

namespace {

// The messages make one program: per message a start, the address byte and its bytes
// written or read, then one stop.
constexpr std::size_t kMaxMessages = (PIN_PROGRAM_MAX_STEPS - 1) / 3;

// The question before a transfer that writes: the addresses it writes to.
std::string transfer_question(const std::vector<Message>& messages) {
    std::string addresses;
    for (const Message& message : messages) {
        const std::string address = i2cutil::address_text(message.address);
        if (message.read || addresses.find(address) != std::string::npos) continue;
        addresses += (addresses.empty() ? "" : ", ") + address;
    }
    if (addresses.empty()) return "";
    return "Send " + std::to_string(messages.size()) +
           (messages.size() == 1 ? " message" : " messages") + ", writing to " + addresses;
}

void run_transfer(const CommonOptions& options, const std::vector<Message>& messages, bool raw) {
    open_adapter(options, I2C_SPEED_FAST);
    if (const std::string question = transfer_question(messages); !question.empty()) {
        confirm_change(options, question);
        stop_before_writing();
    }
    std::vector<PinStep> steps;
    std::vector<std::size_t> message_of;  // per step
    std::vector<std::uint8_t> address_bytes(messages.size());
    std::vector<std::vector<std::uint8_t>> reads(messages.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const Message& message = messages[m];
        address_bytes[m] = static_cast<std::uint8_t>(message.address << 1 | (message.read ? 1 : 0));
        steps.push_back(pin_start());  // a repeated start after the first message
        steps.push_back(pin_write(std::span(&address_bytes[m], 1)));
        if (message.read) {
            reads[m].resize(static_cast<std::size_t>(message.length));
            steps.push_back(pin_read(reads[m]));  // the last byte not acknowledged
        } else if (!message.data.empty()) {
            steps.push_back(pin_write(message.data));
        }
        message_of.resize(steps.size(), m);
    }
    steps.push_back(pin_stop());
    PinResult result;
    i2c_program_run(steps, result);
    // The reads of the messages before a refused byte are good; a lost adapter spoils all.
    const std::size_t good = result.nack_step < 0
                                 ? messages.size()
                                 : message_of[static_cast<std::size_t>(result.nack_step)];
    if (i2c_adapter_lost() != 0 || i2c_bus_stuck() != 0) bus_failure("the transfer", "");
    for (std::size_t m = 0; m < good; ++m) {
        if (!messages[m].read) continue;
        if (raw) {
            std::fwrite(reads[m].data(), 1, reads[m].size(), stdout);
        } else {
            std::printf("%s\n", bytes_line(reads[m]).c_str());
        }
    }
    std::fflush(stdout);
    if (result.nack_step < 0) return;
    const Message& message = messages[good];
    const std::string name = "message " + std::to_string(good + 1) + " (" + message.text + ")";
    const PinStep& refused = steps[static_cast<std::size_t>(result.nack_step)];
    if (refused.sent.data() == &address_bytes[good]) {
        bus_failure(name, name + ": address " + i2cutil::address_text(message.address) +
                              " not acknowledged");
    }
    char what[48];
    std::snprintf(what, sizeof what, "byte %u (0x%02x)", result.nack_byte + 1,
                  message.data[result.nack_byte]);
    bus_failure(name, name + ": " + what + " not acknowledged");
}

}  // namespace

void define_transfer(Command& command, Action& action) {
    const auto arguments = std::make_shared<std::vector<std::string>>();
    const auto raw = std::make_shared<bool>(false);
    command.flag("-b", *raw, "The bytes read written raw to standard output, not as lines");
    command.arguments("MSG", *arguments,
                      "{r|w}LENGTH[@ADDRESS], a write followed by its bytes (hex, decimal or 0b "
                      "binary; 0x10= repeats a byte to the end of its message, 0x10+ and 0x10- "
                      "count up and down, 0x10p gives pseudo-random bytes from that seed); the "
                      "first message names the 7-bit address, later ones use the one before "
                      "unless they name theirs");
    command.footer(
        "Example: transfer w2@0x50 0x00 0x10 r8 writes two bytes to 0x50, then reads eight after "
        "a repeated start. A byte not acknowledged ends the transfer with a stop (exit status 1).");
    command.on_parsed([arguments, raw, &action] {
        std::string why;
        const std::optional<std::vector<Message>> messages = parse_messages(*arguments, why);
        if (!messages) usage_error("transfer: " + why);
        if (messages->size() > kMaxMessages) {
            usage_error("transfer: at most " + std::to_string(kMaxMessages) +
                        " messages in one transfer");
        }
        action = [messages = *messages, raw = *raw](const CommonOptions& options) {
            run_transfer(options, messages, raw);
        };
    });
}

}  // namespace bench
