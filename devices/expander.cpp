#include "expander.h"

#include <array>
#include <cstdint>

#include "device_families.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "transfer.h"

namespace {

// The 8-bit write address: the selector's bit 3 picks the A kind's range (its selectors
// start at 8), its bits 2..0 the address pins.
int bus_address(int selector) {
    const DeviceFamily& family =
        (selector & EXPANDER_A_FAMILY.selector) != 0 ? EXPANDER_A_FAMILY : EXPANDER_FAMILY;
    return family_write_address(family, selector);
}

}  // namespace

int expander_write(int selector, int value) {
    i2c_start();
    if (!transfer_send(bus_address(selector)) || !transfer_send(value)) return DEVICE_FAILED;
    i2c_stop();
    return DEVICE_OK;
}

int expander_read(int selector, int* value) {
    *value = 0;
    i2c_start();
    if (!transfer_send(bus_address(selector) + 1)) return DEVICE_FAILED;
    *value = transfer_read_then_release();
    i2c_stop();
    return DEVICE_OK;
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
    if (i2c_program_run(steps, result) != 0) return DEVICE_FAILED;
    *value = port[0];
    return DEVICE_OK;
}
