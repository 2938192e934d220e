#include "thermo.h"

#include <array>
#include <cstdint>
#include <span>

#include "device_families.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"
#include "transfer.h"

namespace {

constexpr std::uint8_t kReadTemperature = 0xAA;
constexpr std::uint8_t kReadCounter = 0xA8;
constexpr std::uint8_t kReadSlope = 0xA9;
constexpr std::uint8_t kAccessConfig = 0xAC;
constexpr std::uint8_t kStartConvert = 0xEE;
// A conversion's longest time on current parts (the datasheet promises under 1 s).
constexpr unsigned kConversionUs = 750'000;

std::uint8_t bus_address(int selector) {
    return static_cast<std::uint8_t>(family_write_address(THERMOMETER_FAMILY, selector));
}

// Each transaction is a program, run on the per-call path by the operations whose library
// calls are fixed and where the fast path can take it by thermo_measure. Each returns true
// when every byte written was acknowledged (a STOP has ended the transaction otherwise); a
// lost adapter is the caller's to check.

// A command and its data bytes, in one write; then `next`, another command (or none), in a
// transaction of its own but the same program, sent only when the first was acknowledged.
bool send_command(int selector, std::span<const std::uint8_t> command, PinRunner run,
                  std::span<const std::uint8_t> next = {}) {
    std::array<std::uint8_t, 3> first{bus_address(selector)};
    std::copy(command.begin(), command.end(), first.begin() + 1);
    std::array<std::uint8_t, 3> second{bus_address(selector)};
    std::copy(next.begin(), next.end(), second.begin() + 1);
    const std::array steps = {
        pin_start(), pin_write(std::span(first).first(1 + command.size())), pin_stop(),
        pin_start(), pin_write(std::span(second).first(1 + next.size())),   pin_stop()};
    PinResult result;
    run(std::span(steps).first(next.empty() ? 3 : 6), result);
    return result.nack_step < 0;
}

// The configuration register, its ninth clock a bit read on the per-call path.
bool read_config(int selector, int& configuration, PinRunner run) {
    const std::uint8_t a = bus_address(selector);
    const std::array<std::uint8_t, 2> command = {a, kAccessConfig};
    const std::uint8_t read_address = a + 1;
    std::array<std::uint8_t, 1> value{};
    const std::array steps = {pin_start(),
                              pin_write(command),
                              pin_start(),
                              pin_write(std::span(&read_address, 1)),
                              pin_read_release(value),
                              pin_stop()};
    PinResult result;
    run(steps, result);
    configuration = value[0];
    return result.nack_step < 0;
}

// The whole degrees, the slope and the counter in one chain of repeated starts and one stop.
bool read_fine(int selector, int& fine, PinRunner run) {
    const std::uint8_t a = bus_address(selector);
    const std::uint8_t read_address = a + 1;
    const std::span read(&read_address, 1);
    const std::array<std::uint8_t, 2> temperature = {a, kReadTemperature};
    const std::array<std::uint8_t, 2> slope = {a, kReadSlope};
    const std::array<std::uint8_t, 2> counter = {a, kReadCounter};
    std::array<std::uint8_t, 3> values{};  // msb (whole degrees), slope, count
    const std::array steps = {pin_start(),
                              pin_write(temperature),
                              pin_start(),
                              pin_write(read),
                              pin_read(std::span(values).subspan(0, 1)),
                              pin_start(),
                              pin_write(slope),
                              pin_start(),
                              pin_write(read),
                              pin_read(std::span(values).subspan(1, 1)),
                              pin_start(),
                              pin_write(counter),
                              pin_start(),
                              pin_write(read),
                              pin_read(std::span(values).subspan(2, 1)),
                              pin_stop()};
    PinResult result;
    run(steps, result);
    if (result.nack_step >= 0) return false;
    // The datasheet's high resolution temperature, times 256:
    // msb - 0.25 + (slope - count) / slope, the fraction truncated toward zero.
    const int msb = values[0];
    const int quotient = values[1] == 0 ? 0 : (values[1] - values[2]) * 256 / values[1];
    fine = msb * 256 - 64 + quotient;
    return true;
}

// One-shot mode, written only when the chip is not in it already; then `next` (a command, or
// none), in the same program as that write.
bool set_one_shot(int selector, PinRunner run, std::span<const std::uint8_t> next = {}) {
    int configuration = 0;
    if (!read_config(selector, configuration, run)) return false;
    if ((configuration & THERMO_MODE) == THERMO_ONE_SHOT) {
        return next.empty() || send_command(selector, next, run);
    }
    const std::array<std::uint8_t, 2> write = {kAccessConfig, THERMO_ONE_SHOT};
    return send_command(selector, write, run, next);
}

}  // namespace

int thermo_read_config(int selector, int* configuration) {
    *configuration = 0;
    int value = 0;
    if (!read_config(selector, value, i2c_program_run_per_call)) return 1;
    *configuration = value;
    return 0;
}

int thermo_write_config(int selector, int configuration) {
    const std::array<std::uint8_t, 2> write = {kAccessConfig,
                                               static_cast<std::uint8_t>(configuration)};
    return send_command(selector, write, i2c_program_run_per_call) ? 0 : 1;
}

int thermo_set_one_shot(int selector) {
    return set_one_shot(selector, i2c_program_run_per_call) ? 0 : 1;
}

int thermo_start_conversion(int selector) {
    return send_command(selector, std::span(&kStartConvert, 1), i2c_program_run_per_call) ? 0 : 1;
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
    const std::uint8_t a = bus_address(selector);
    const std::array<std::uint8_t, 2> command = {a, kReadTemperature};
    const std::uint8_t read_address = a + 1;
    std::array<std::uint8_t, 2> value{};
    const std::array steps = {pin_start(),     pin_write(command),
                              pin_start(),     pin_write(std::span(&read_address, 1)),
                              pin_read(value), pin_stop()};
    PinResult result;
    i2c_program_run_per_call(steps, result);
    if (result.nack_step >= 0) return 1;
    *raw = value[0] * 256 + value[1];
    return 0;
}

int thermo_read_temperature_fine(int selector, int* fine) {
    int value = 0;
    if (!read_fine(selector, value, i2c_program_run_per_call)) return 1;
    *fine = value;
    return 0;
}

int thermo_measure(int selector, int* fine) {
    const PinRunner run = i2c_program_run;  // the fast path when there
    if (!set_one_shot(selector, run, std::span(&kStartConvert, 1))) return 1;
    bool done = false;
    // On the fast path with a bus speed set, the polls are spaced by waits at the adapter's
    // slowest rate: the first lasts a conversion (750 ms, current parts), the later ones a
    // tenth of that, so that a reading costs a few programs, not hundreds of polls.
    bool spaced = true;
    unsigned wait_us = kConversionUs;
    for (int poll = 0; poll < THERMO_POLL_LIMIT && !done; ++poll) {
        if (spaced) {
            const int waited = i2c_bus_wait_us(wait_us);
            if (waited == 1) return 1;
            spaced = waited == 0;
            wait_us = kConversionUs / 10;
        }
        int configuration = 0;
        // A lost adapter ends the polls at once (on the fast path no refused byte shows it).
        if (!read_config(selector, configuration, run) || transfer_result() != 0) return 1;
        done = (configuration & THERMO_DONE) != 0;
    }
    // A sample lost in the last poll, after its acknowledge slots, is reported as lost.
    if (!done) return transfer_result() != 0 ? DEVICE_FAILED : DEVICE_TIMED_OUT;
    int value = 0;
    if (!read_fine(selector, value, run) || transfer_result() != 0) return 1;
    *fine = value;
    return 0;
}
