// The fast path (pin_program.h tells how it works): its record and the calls the rest of the
// bus layer makes on it. Everything here acts on the adapter the last i2c_open bound.
#pragma once

#include <cstdint>
#include <span>

#include "i2c_program.h"

// A new open has begun: the fast path is untried again (the choice of i2c_program_allow_fast
// stays).
void fast_path_reset();

// Whether programs may take the fast path (i2c_program_allow_fast).
void fast_path_allow(bool allowed);
bool fast_path_allowed();

// Tries the fast path the first time after an open (binds its entry points, sets the adapter
// up, enters synchronous mode and checks the samples' alignment); later calls only say.
// Returns I2C_PATH_FAST when programs can take it, else why not.
int fast_path_try();

// The path as far as it has been tried: I2C_PATH_NOT_OPEN before an open succeeded.
int fast_path_state();

// Back to asynchronous mode when the adapter is in synchronous mode, before a per-call
// primitive runs. Nothing when it is not (one test of a flag).
void fast_path_leave();

// A new open has begun: no bus speed chosen (bus_speed.cpp, i2c_speed.h).
void bus_speed_reset();
// The rate the open sets: I2C_BAUD_RATE, or the one for the speed i2c_request_bus_speed asked
// for at the fastest pin rate of the range.
std::uint32_t bus_speed_open_rate();

// Measures the chip's pin updates per baud unit in synchronous bit-bang mode (entered when it
// is not): streams of the bus at rest, a short one, a long one and the short one again, each
// timed from its write call to its return against `clock_ns` (a clock in ns), at a rate set
// for the measurement; the difference of a short and the long one's times is the pin time of
// the difference of their lengths, whatever the USB latency and the chip's buffers add to
// each. The two measurements (each short one against the long one) must agree.
// Returns the updates per baud unit, 1 to 16, or 0 when it could not measure (no fast path, a
// call failed, the results disagreed or are no whole number of the range). The rate is left at
// the measurement's: the caller sets the one it wants.
int fast_path_measure_updates(std::uint64_t (*clock_ns)());

// What fast_path_run did.
enum class FastRun {
    Done,        // the program ran; its result is decoded
    Failed,      // a call failed on the way: the adapter is lost, the bus stopped if it could be
    Unavailable  // the fast path could not be (re-)entered: nothing was sent
};

// Runs a program that passed pin_program_check on the fast path (fast_path_try gave
// I2C_PATH_FAST), filling `result` and the Read steps' buffers.
FastRun fast_path_run(std::span<const PinStep> steps, PinResult& result);
