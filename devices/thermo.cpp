#include "thermo.h"

#include "i2c_bus.h"
#include "transfer.h"

namespace {

constexpr int kReadTemperature = 0xAA;
constexpr int kReadCounter = 0xA8;
constexpr int kReadSlope = 0xA9;
constexpr int kAccessConfig = 0xAC;
constexpr int kStartConvert = 0xEE;

int bus_address(int selector) {
    return 0x90 + 2 * (selector & 7);
}

// Start, the write address and a command. False when a byte was not acknowledged (the stop
// has then been issued).
bool begin_command(int a, int command) {
    i2c_start();
    return transfer_send(a) && transfer_send(command);
}

// A command, then a repeated start and the read address: the chip sends the command's data.
bool begin_read(int a, int command) {
    if (!begin_command(a, command)) return false;
    i2c_start();
    return transfer_send(a + 1);
}

// The datasheet's high resolution temperature, times 256:
// msb - 0.25 + (slope - count) / slope, the fraction truncated toward zero.
int fine_temperature(int msb, int slope, int count) {
    const int quotient = slope == 0 ? 0 : (slope - count) * 256 / slope;
    return msb * 256 - 64 + quotient;
}

}  // namespace

int thermo_read_config(int selector, int* configuration) {
    *configuration = 0;
    if (!begin_read(bus_address(selector), kAccessConfig)) return 1;
    const int value = transfer_read_then_release();
    i2c_stop();
    *configuration = value;
    return 0;
}

int thermo_write_config(int selector, int configuration) {
    if (!begin_command(bus_address(selector), kAccessConfig) || !transfer_send(configuration)) {
        return 1;
    }
    i2c_stop();
    return 0;
}

int thermo_set_one_shot(int selector) {
    int configuration = 0;
    if (thermo_read_config(selector, &configuration) != 0) return 1;
    if ((configuration & THERMO_MODE) == THERMO_ONE_SHOT) return 0;
    return thermo_write_config(selector, THERMO_ONE_SHOT);
}

int thermo_start_conversion(int selector) {
    if (!begin_command(bus_address(selector), kStartConvert)) return 1;
    i2c_stop();
    return 0;
}

int thermo_conversion_done(int selector, int* done) {
    int configuration = 0;
    if (thermo_read_config(selector, &configuration) != 0) {
        *done = 1;
        return 1;
    }
    *done = (configuration & THERMO_DONE) != 0 ? 1 : 0;
    return 0;
}

int thermo_read_temperature(int selector, int* raw) {
    if (!begin_read(bus_address(selector), kReadTemperature)) return 1;
    const int msb = transfer_read_then_ack();
    const int lsb = transfer_read_then_nack();
    i2c_stop();
    *raw = msb * 256 + lsb;
    return 0;
}

int thermo_read_temperature_fine(int selector, int* fine) {
    const int a = bus_address(selector);
    if (!begin_read(a, kReadTemperature)) return 1;
    const int msb = transfer_read_then_nack();  // whole degrees; the half degree is not needed
    if (!begin_read(a, kReadSlope)) return 1;
    const int slope = transfer_read_then_nack();
    if (!begin_read(a, kReadCounter)) return 1;
    const int count = transfer_read_then_nack();
    i2c_stop();
    *fine = fine_temperature(msb, slope, count);
    return 0;
}

int thermo_measure(int selector, int* fine) {
    if (thermo_set_one_shot(selector) != 0 || thermo_start_conversion(selector) != 0) return 1;
    int done = 0;
    for (int poll = 0; poll < THERMO_POLL_LIMIT && done == 0; ++poll) {
        if (thermo_conversion_done(selector, &done) != 0) return 1;
    }
    // A sample lost in the last poll, after its acknowledge slots, is reported as lost.
    if (done == 0) return transfer_result() != 0 ? 1 : 3;
    int value = 0;
    if (thermo_read_temperature_fine(selector, &value) != 0 || transfer_result() != 0) return 1;
    *fine = value;
    return 0;
}
