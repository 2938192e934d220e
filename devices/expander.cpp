#include "expander.h"

#include <array>
#include <cstdint>

#include "bus_addresses.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "transfer.h"

namespace {

constexpr int kRangePcf8574 = EXPANDER_ADDRESSES.first;
constexpr int kRangePcf8574A = EXPANDER_A_ADDRESSES.first;
constexpr int kSelectorRange = 8;

// The 8-bit write address; the address pins take bits 3..1. Masking before the shift keeps
// any int selector clear of overflow.
int bus_address(int selector) {
    const int range = (selector & kSelectorRange) != 0 ? kRangePcf8574A : kRangePcf8574;
    return range + (selector & 7) * 2;
}

}  // namespace

int expander_write(int selector, int value) {
    i2c_start();
    if (!transfer_send(bus_address(selector)) || !transfer_send(value)) return 1;
    i2c_stop();
    return 0;
}

int expander_read(int selector, int* value) {
    *value = 0;
    i2c_start();
    if (!transfer_send(bus_address(selector) + 1)) return 1;
    *value = transfer_read_then_release();
    i2c_stop();
    return 0;
}

int expander_fast_write(int selector, int value) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(bus_address(selector)),
                                               static_cast<std::uint8_t>(value)};
    const std::array steps = {pin_start(), pin_write(bytes), pin_stop()};
    PinResult result;
    return i2c_program_run(steps, result);
}

int expander_fast_read(int selector, int* value) {
    *value = 0;
    const auto read_address = static_cast<std::uint8_t>(bus_address(selector) + 1);
    std::array<std::uint8_t, 1> port{};
    const std::array steps = {pin_start(), pin_write(std::span(&read_address, 1)), pin_read(port),
                              pin_stop()};
    PinResult result;
    if (i2c_program_run(steps, result) != 0) return 1;
    *value = port[0];
    return 0;
}
