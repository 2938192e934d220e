#include "clock.h"

#include <algorithm>

#include "bus_addresses.h"
#include "i2c_bus.h"
#include "transfer.h"

namespace {

constexpr int kRegControl = 0x00;
constexpr int kRegSeconds = 0x02;
constexpr int kControlRun = 0x00;
constexpr int kControlStop = 0x80;  // stop counting, reset the divider
constexpr int kHundredthsZero = 0x00;
constexpr int kYearDateFirstDay = 0x01;

int bus_address(int selector) {
    return CLOCK_ADDRESSES.first + 2 * (selector & 1);
}

int to_bcd(int v) {
    return (v / 10) * 16 + v % 10;
}
int from_bcd(int b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

}  // namespace

int clock_start(int selector) {
    return clock_write_ram(selector, kRegControl, kControlRun);
}

int clock_set_time(int selector, int weekday, int hours, int minutes, int seconds) {
    weekday = std::clamp(weekday, 0, 6);
    hours = std::clamp(hours, 0, 23);
    minutes = std::clamp(minutes, 0, 59);
    seconds = std::clamp(seconds, 0, 59);
    const int a = bus_address(selector);

    // Registers 0x00 to 0x06 in one write, by the chip's word-address advance. The month
    // field of register 0x06 is written as 0.
    i2c_start();
    if (!transfer_send(a) || !transfer_send(kRegControl) || !transfer_send(kControlStop) ||
        !transfer_send(kHundredthsZero) || !transfer_send(to_bcd(seconds)) ||
        !transfer_send(to_bcd(minutes)) || !transfer_send(to_bcd(hours)) ||
        !transfer_send(kYearDateFirstDay) || !transfer_send(weekday * 32)) {
        return 1;
    }
    i2c_stop();
    return clock_write_ram(selector, kRegControl, kControlRun);
}

int clock_read_time(int selector, int* weekday, int* hours, int* minutes, int* seconds) {
    *weekday = *hours = *minutes = *seconds = 0;
    const int a = bus_address(selector);
    i2c_start();
    if (!transfer_send(a) || !transfer_send(kRegSeconds)) return 1;
    i2c_start();
    if (!transfer_send(a + 1)) return 1;
    const int s = transfer_read(0);
    const int m = transfer_read(0);
    const int h = transfer_read(0);
    transfer_read(0);  // year/date, not used
    const int w = transfer_read(1);
    i2c_stop();
    *seconds = from_bcd(s);
    *minutes = from_bcd(m);
    *hours = from_bcd(h & 0x3F);  // bits 7 and 6 are the 12-hour format and PM flags
    *weekday = w >> 5;
    return 0;
}

int clock_write_ram(int selector, int address, int value) {
    i2c_start();
    if (!transfer_send(bus_address(selector)) || !transfer_send(address) || !transfer_send(value)) {
        return 1;
    }
    i2c_stop();
    return 0;
}

int clock_read_ram(int selector, int address, int* value) {
    *value = 0;
    const int a = bus_address(selector);
    i2c_start();
    if (!transfer_send(a) || !transfer_send(address)) return 1;
    i2c_start();
    if (!transfer_send(a + 1)) return 1;
    *value = transfer_read(1);
    i2c_stop();
    return 0;
}
