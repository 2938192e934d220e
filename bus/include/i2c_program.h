// Whole transactions as programs, run on the fast path when the adapter has it and through
// the per-call primitives of i2c_bus.h when not.
//
// A program is a short list of steps (START, bytes written with their acknowledge slots,
// acknowledge polls, bytes read, STOP, the bus idle). i2c_program_run runs it one of two ways:
// - the fast path: the adapter in synchronous bit-bang mode, the whole program sent as a
//   stream of pin bytes in a few large writes, its acknowledges and read bits decoded from
//   the pin samples that come back. The bus runs no faster; only the round trips go. The
//   adapter library must have the entry points it needs and the chip must take the mode:
//   it is tried the first time a program runs after i2c_open, and kept if it works.
// - the per-call path: the same transactions through i2c_start, i2c_write_byte, i2c_read_ack
//   and the rest, one library call per piece, as the drivers' other operations run.
// Both report alike: the first byte written that was not acknowledged makes the status 1,
// the transaction is then ended with a STOP and the bus is at rest. The per-call path stops
// at that byte; the fast path has already sent the rest of the program by then: bytes sent
// after a refused address byte reach no device, but after a refused data byte the addressed
// device may have taken the bytes that followed it. A lost adapter makes the status 1 too
// (i2c_adapter_lost).
//
// A program keeps to the rules of pin_program_check (bus/pin_program.h): transactions from a
// START to a STOP, each START followed by the address byte, a read address alone in its step
// and followed by the bytes read.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The longest program: steps, not bytes (a step carries any number of bytes).
inline constexpr std::size_t PIN_PROGRAM_MAX_STEPS = 64;

enum class PinStepKind : std::uint8_t {
    Start,  // START, or a repeated START inside a transaction
    Write,  // bytes the master sends, each with its acknowledge slot sampled
    Poll,   // an address byte whose refusal is expected (probing, acknowledge polling)
    Read,   // bytes the device sends, each answered by the master
    Stop,   // STOP: the bus at rest after it
    Idle,   // the bus at rest for a number of pin states
};

// One step of a program. The buffers stay the caller's and must outlive the program's run.
struct PinStep {
    PinStepKind kind = PinStepKind::Idle;
    std::span<const std::uint8_t> sent{};  // Write, Poll: the bytes, sent in order
    std::span<std::uint8_t> received{};    // Read: one byte per byte read, filled when run
    bool ack_last = false;                 // Read: acknowledge the last byte too (more follow)
    std::uint32_t idle_states = 0;         // Idle
    // Read: the per-call path clocks the last byte's ninth bit as a bit read (i2c_read_bit,
    // its sample ignored) instead of sending a not-acknowledge: the same pin states, two
    // calls more, for the operations whose library calls are fixed. Without ack_last only.
    bool release_last = false;
    // Poll: how many times the byte is sent, a repeated START before each but the first.
    // The per-call path stops at the first one acknowledged; the fast path sends them all.
    std::uint32_t repeat = 1;
};

constexpr PinStep pin_start() {
    return {PinStepKind::Start};
}
constexpr PinStep pin_stop() {
    return {PinStepKind::Stop};
}
constexpr PinStep pin_write(std::span<const std::uint8_t> bytes) {
    return {PinStepKind::Write, bytes};
}
// The address byte(s) of a probe, or `repeat` acknowledge polls of one address byte (the
// device answers once its write cycle is over). A refusal is never a failure.
constexpr PinStep pin_poll(std::span<const std::uint8_t> bytes, std::uint32_t repeat = 1) {
    return {PinStepKind::Poll, bytes, {}, false, 0, false, repeat};
}
// Reads into.size() bytes, acknowledging every one but the last; the last is acknowledged
// only with ack_last (the next step reads on).
constexpr PinStep pin_read(std::span<std::uint8_t> into, bool ack_last = false) {
    return {PinStepKind::Read, {}, into, ack_last};
}
// Reads into.size() bytes, the last one ended as a bit read on the per-call path
// (release_last above).
constexpr PinStep pin_read_release(std::span<std::uint8_t> into) {
    return {PinStepKind::Read, {}, into, false, 0, true};
}
// The bus at rest for `states` pin states. The per-call path sends nothing for it: its own
// round trips take longer.
constexpr PinStep pin_idle(std::uint32_t states) {
    return {PinStepKind::Idle, {}, {}, false, states};
}

// What a run found, beside the bytes read (which are in the Read steps' buffers).
struct PinResult {
    // Per step: a Write's bytes acknowledged before the first that was not (all of them when
    // the step went through); 1 for a Poll one of whose repetitions was acknowledged, else 0.
    std::array<std::uint32_t, PIN_PROGRAM_MAX_STEPS> acked{};
    // The first byte of a Write step that was not acknowledged: its step, or -1 when there
    // was none, and its place in the step.
    int nack_step = -1;
    std::uint32_t nack_byte = 0;
};

// Runs a program. Returns 0 when every byte of its Write steps was acknowledged and the
// adapter was not lost; 1 when a byte was not (`result` says which; a STOP has ended the
// transaction) or the adapter was lost on the way; 2 for a program that breaks the rules
// above, with nothing sent. After 1 the bytes read are not to be trusted.
int i2c_program_run(std::span<const PinStep> steps, PinResult& result);

// Runs a program on the per-call path whatever the fast path's state: for the operations
// whose library calls are fixed, which describe their transactions as programs too. Returns
// as i2c_program_run.
int i2c_program_run_per_call(std::span<const PinStep> steps, PinResult& result);

// How many repetitions of an acknowledge poll (pin_poll) last at least `us` microseconds on
// the fast path: at the rate and the pin updates per baud unit i2c_set_bus_speed chose (the
// measured figure, or the fastest of the range), so that they last that long on the chip in
// hand; before any bus speed is set, at the bus layer's rate and 4 pin updates per baud unit
// (a chip at the vendor's 16 runs them in a quarter of the time). At least 1.
std::uint32_t i2c_program_polls_lasting(std::uint32_t us);

// A way to run a program: i2c_program_run or i2c_program_run_per_call.
using PinRunner = int (*)(std::span<const PinStep>, PinResult&);

// Whether programs may take the fast path: 1 (the default after i2c_open) or 0, every
// program on the per-call path.
void i2c_program_allow_fast(int allowed);

// Whether the next program would take the fast path: 1 or 0. The first call after i2c_open
// (or the first program) tries it: binds its entry points, sets the adapter up and checks
// that the samples come back in step; later calls only say.
int i2c_program_fast();

// Why programs take the path they take (i2c_program_fast tries the fast path first when
// it has not been tried since i2c_open).
int i2c_program_path();
constexpr int I2C_PATH_FAST = 0;            // the fast path: synchronous bit-bang
constexpr int I2C_PATH_NOT_ALLOWED = 1;     // i2c_program_allow_fast(0)
constexpr int I2C_PATH_NO_ENTRY_POINT = 2;  // the adapter library lacks one of its entry points
constexpr int I2C_PATH_MODE_REFUSED = 3;    // the adapter refused synchronous bit-bang mode
constexpr int I2C_PATH_SETUP_REFUSED = 4;   // it refused the timeouts or the transfer sizes
constexpr int I2C_PATH_MISALIGNED = 5;      // the samples did not come back in step
constexpr int I2C_PATH_ADAPTER_LOST = 6;    // a call of the fast path failed
constexpr int I2C_PATH_NOT_OPEN = 7;        // no adapter has been opened
