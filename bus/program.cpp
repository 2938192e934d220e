// Programs on either path: the fast path when it can be taken, else the same steps through
// the per-call primitives.
#include <cstdint>

#include "adapter_binding.h"
#include "adapter_chip.h"
#include "fast_path.h"
#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2c_speed.h"
#include "pin_program.h"

namespace {

// The steps one library call at a time, as the drivers' own operations send them: a byte
// written and its acknowledge slot read, a byte read and answered, a STOP after a refused
// byte. Idle steps send nothing (each call takes longer than a pin state).
int run_per_call(std::span<const PinStep> steps, PinResult& result) {
    bool unanswered = false;  // the last Poll was not acknowledged: nobody sends its Read
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const PinStep& step = steps[i];
        std::uint32_t& acked = result.acked[i];
        switch (step.kind) {
            case PinStepKind::Start:
                i2c_start();
                break;
            case PinStepKind::Stop:
                i2c_stop();
                break;
            case PinStepKind::Idle:
                break;
            case PinStepKind::Write:
                for (const std::uint8_t byte : step.sent) {
                    i2c_write_byte(byte);
                    if (i2c_read_ack() != 0) {
                        result.nack_step = static_cast<int>(i);
                        result.nack_byte = acked;
                        i2c_stop();
                        return 1;
                    }
                    ++acked;
                }
                break;
            case PinStepKind::Poll:
                if (step.repeat > 1) {
                    for (std::uint32_t n = 0; n < step.repeat && acked == 0; ++n) {
                        if (n > 0) i2c_start();
                        i2c_write_byte(step.sent[0]);
                        if (i2c_read_ack() == 0) acked = 1;
                    }
                } else {
                    for (const std::uint8_t byte : step.sent) {
                        i2c_write_byte(byte);
                        if (i2c_read_ack() != 0) break;
                        ++acked;
                    }
                }
                unanswered = acked == 0;
                break;
            case PinStepKind::Read:
                if (unanswered) break;
                for (std::size_t n = 0; n < step.received.size(); ++n) {
                    step.received[n] = static_cast<std::uint8_t>(i2c_read_byte());
                    const bool more = n + 1 < step.received.size() || step.ack_last;
                    if (!more && step.release_last) {
                        i2c_read_bit();
                    } else {
                        i2c_send_ack(more ? 0 : 1);
                    }
                }
                break;
        }
    }
    return i2c_adapter_lost() != 0 ? 1 : 0;
}

// run_per_call, then, with the bus checks on, one pin sample: SDA must read high after the
// program's STOP. Low, a device holds the bus, and what the program read is not data.
int run_per_call_checked(std::span<const PinStep> steps, PinResult& result) {
    const int status = run_per_call(steps, result);
    if (adapter_bus_checks() && i2c_read_sda() == 0 && i2c_adapter_lost() == 0) {
        adapter_bus_stuck_found();
    }
    return status != 0 || i2c_bus_stuck() != 0 ? 1 : 0;
}

}  // namespace

int i2c_program_run(std::span<const PinStep> steps, PinResult& result) {
    if (pin_program_check(steps) != 0) return 2;
    result = PinResult{};
    if (i2c_program_fast() != 0) {
        switch (fast_path_run(steps, result)) {
            case FastRun::Done:
                return result.nack_step < 0 && i2c_adapter_lost() == 0 && i2c_bus_stuck() == 0 ? 0
                                                                                               : 1;
            case FastRun::Failed:
                return 1;
            case FastRun::Unavailable:  // nothing sent, `result` untouched
                break;
        }
    }
    return run_per_call_checked(steps, result);
}

int i2c_program_run_per_call(std::span<const PinStep> steps, PinResult& result) {
    if (pin_program_check(steps) != 0) return 2;
    result = PinResult{};
    return run_per_call_checked(steps, result);
}

std::uint32_t i2c_program_polls_lasting(std::uint32_t us) {
    // The bus speed's rate and pin updates per baud unit (measured, or the fastest of the
    // range) when one was set; else the bus layer's rate at the fastest pin rate of the range,
    // where a poll is shortest, so that the polls last long enough on any chip of it.
    const bool set = i2c_bus_speed() != 0;
    const auto baud = static_cast<std::uint32_t>(set ? i2c_bus_baud_rate() : I2C_BAUD_RATE);
    const auto updates =
        static_cast<std::uint32_t>(set ? i2c_bus_updates_per_baud() : CHIP_BITBANG_FACTOR_VENDOR);
    const std::uint64_t poll_ns = PIN_POLL_REPEAT_STATES * chip_bitbang_period_ns(baud, updates);
    return static_cast<std::uint32_t>(std::uint64_t{us} * 1000 / poll_ns + 1);
}

void i2c_program_allow_fast(int allowed) {
    fast_path_allow(allowed != 0);
}

int i2c_program_fast() {
    return fast_path_allowed() && fast_path_try() == I2C_PATH_FAST ? 1 : 0;
}

int i2c_program_path() {
    return fast_path_allowed() ? fast_path_state() : I2C_PATH_NOT_ALLOWED;
}
