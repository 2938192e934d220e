#include "expander.h"

#include "i2c_bus.h"
#include "transfer.h"

namespace {

constexpr int kRangePcf8574 = 0x40;
constexpr int kRangePcf8574A = 0x70;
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
