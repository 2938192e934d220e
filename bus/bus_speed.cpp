#include <array>
#include <chrono>
#include <cstdint>

#include "adapter_binding.h"
#include "adapter_chip.h"
#include "adapter_library.h"
#include "fast_path.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"

namespace {

// What i2c_set_bus_speed chose since the last open (khz 0: nothing).
struct BusSpeed {
    int khz;
    int baud;
    int updates;
    bool measured;
};

BusSpeed speed{};
int requested_khz = 0;     // i2c_request_bus_speed
int measure_pin_rate = 1;  // i2c_bus_measure_pin_rate

int state_ns(int khz) {
    return khz == I2C_SPEED_FAST ? I2C_FAST_STATE_NS : I2C_STANDARD_STATE_NS;
}

bool chosen_for_this_open() {
    return speed.khz != 0;
}

// The host's clock for the measurement: the adapter library's own when it exports one (the
// simulated adapter exports its simulated time, so that a measurement on it never depends on
// the machine's speed), else the host's monotonic clock.
using ClockFn = std::uint64_t (*)();

std::uint64_t steady_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

ClockFn host_clock() {
    ClockFn library_clock = nullptr;
    const AdapterBinding& b = adapter_binding();
    if (b.library != nullptr &&
        adapter_library_bind(b.library, "i2c_adapter_clock_ns", library_clock)) {
        return library_clock;
    }
    return &steady_ns;
}

}  // namespace

void bus_speed_reset() {
    speed = BusSpeed{};
}

std::uint32_t bus_speed_open_rate() {
    if (requested_khz == 0) return I2C_BAUD_RATE;
    return static_cast<std::uint32_t>(
        i2c_baud_rate_for(state_ns(requested_khz), static_cast<int>(CHIP_BITBANG_FACTOR_VENDOR)));
}

int i2c_request_bus_speed(int khz) {
    if (khz != 0 && khz != I2C_SPEED_STANDARD && khz != I2C_SPEED_FAST) return 2;
    requested_khz = khz;
    return 0;
}

int i2c_baud_rate_for(int state_ns, int updates) {
    if (state_ns <= 0 || updates <= 0) return 0;
    // One state lasts divisor / (3 MHz x updates): the divisor is at least
    // state_ns x updates x 3 / 1000.
    std::uint64_t divisor =
        (static_cast<std::uint64_t>(state_ns) * static_cast<std::uint64_t>(updates) * 3 + 999) /
        1000;
    if (divisor == 0) divisor = 1;
    for (; divisor <= CHIP_GENERATOR_HZ / CHIP_MIN_BAUD_RATE; ++divisor) {
        const auto baud = static_cast<std::uint32_t>(CHIP_GENERATOR_HZ / divisor);
        if (chip_bitbang_period_ns(baud, static_cast<std::uint32_t>(updates)) >=
            static_cast<std::uint64_t>(state_ns)) {
            return static_cast<int>(baud);
        }
    }
    return 0;
}

int i2c_bus_measure_pin_rate(int measure) {
    const int previous = measure_pin_rate;
    measure_pin_rate = measure != 0 ? 1 : 0;
    return previous;
}

int i2c_set_bus_speed(int khz) {
    if (khz != I2C_SPEED_STANDARD && khz != I2C_SPEED_FAST) return 2;
    const AdapterBinding& b = adapter_binding();
    if (i2c_open_failure() != I2C_OPEN_OK || b.library == nullptr) return 1;
    int updates = 0;
    bool measured = false;
    if (chosen_for_this_open() && speed.measured) {
        updates = speed.updates;
        measured = true;
    } else if (i2c_program_fast() != 0 && measure_pin_rate != 0) {
        updates = fast_path_measure_updates(host_clock());
        measured = updates != 0;
        if (i2c_adapter_lost() != 0) return 1;
    }
    if (!measured) updates = static_cast<int>(CHIP_BITBANG_FACTOR_VENDOR);
    const int baud = i2c_baud_rate_for(state_ns(khz), updates);
    if (baud == 0 || b.set_baud_rate(b.handle, static_cast<FtWord>(baud)) != FT_STATUS_OK) {
        adapter_call_failed();
        return 1;
    }
    speed = {khz, baud, updates, measured};
    return 0;
}

int i2c_bus_wait_us(unsigned us) {
    if (!chosen_for_this_open() || !speed.measured || i2c_program_fast() == 0) return 2;
    const AdapterBinding& b = adapter_binding();
    // At the pin rate the speed was chosen for (measured, or the fastest of the range): the
    // shortest a state can be, so the wait lasts at least `us`.
    const std::uint64_t period_ns =
        chip_bitbang_period_ns(CHIP_MIN_BAUD_RATE, static_cast<std::uint32_t>(speed.updates));
    const auto states = static_cast<std::uint32_t>(std::uint64_t{us} * 1000 / period_ns + 1);
    if (b.set_baud_rate(b.handle, CHIP_MIN_BAUD_RATE) != FT_STATUS_OK) {
        adapter_call_failed();
        return 1;
    }
    const std::array steps = {pin_idle(states)};
    PinResult result;
    const int run = i2c_program_run(steps, result);
    if (i2c_adapter_lost() != 0 ||
        b.set_baud_rate(b.handle, static_cast<FtWord>(speed.baud)) != FT_STATUS_OK) {
        adapter_call_failed();
        return 1;
    }
    return run == 0 ? 0 : 1;
}

int i2c_bus_speed() {
    return chosen_for_this_open() ? speed.khz : 0;
}

int i2c_bus_baud_rate() {
    return chosen_for_this_open() ? speed.baud : 0;
}

int i2c_bus_updates_per_baud() {
    return chosen_for_this_open() ? speed.updates : 0;
}

int i2c_bus_updates_measured() {
    return chosen_for_this_open() && speed.measured ? 1 : 0;
}
