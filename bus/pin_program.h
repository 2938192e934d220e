// Pin programs: whole I2C transactions compiled to the pin bytes of synchronous bit-bang mode,
// and the chip's pin samples decoded back into acknowledges and read bytes.
//
// How the fast path uses them
// ---------------------------
// In synchronous bit-bang mode (0x04) the chip applies each byte written to the pins at the
// bit-bang rate and sends back one pin sample per byte, read with FT_Read. A transaction thus
// goes out as a stream of pin bytes with no round trip per bit, and its acknowledges and read
// bits are taken from the samples afterwards. The fast path (fast_path.cpp; its entry points
// are the types of ftd2xx_sync_types.h, looked up after the five and only when it is first
// used; any of them missing means the per-call path) runs a program so:
//
// 1. Set up, once per open: FT_SetTimeouts (always set: a read or write that times out
//    returns success with fewer bytes, so every count is checked), FT_SetUSBParameters for the
//    host buffer the samples wait in (4 KiB), FT_SetLatencyTimer low (2 ms; refused, the
//    chip's default stays, slower and still correct).
// 2. Enter: FT_SetBitMode(mask, 0x04) (refused: everything stays on the per-call path),
//    FT_Purge(FT_PURGE_RX | FT_PURGE_TX), then an alignment check before any sample is
//    trusted: a short pattern on D1 with SCL low (no START or STOP on the bus), read back on
//    D2, must come back under one of the two sample timings below; samples left from
//    asynchronous mode would shift it. Misaligned: the per-call path.
// 3. Compile the program chunk by chunk into a fixed buffer (pin_compile), write each chunk
//    with FT_Write, read its samples with FT_Read and decode them (pin_decode). Written but
//    unread bytes never exceed what the host buffer holds: the chip stops clocking pins out
//    while its own buffer of samples is full, and a write beyond the buffers waits. The same
//    holds for the adapter library over libftdi1, which reads into a buffer of its own while
//    a write goes out. Each program is padded with the bus at rest to whole 62-sample USB
//    packets, so that its last samples never wait for the latency timer. A short FT_Read or
//    FT_Write is not data: the operation fails, the adapter counts as lost, and the bus is
//    brought to rest through the per-call primitives if the adapter still answers.
// 4. Leave: FT_SetBitMode(mask, 0x01) before any per-call primitive runs (in mode 0x04 every
//    byte written adds a sample to the chip-to-host buffer, which nothing would read). The
//    next program enters again (step 2). Programs in a row stay in mode 0x04.
// 5. Report like the per-call path: pin_decode's first not-acknowledged write (polls aside)
//    makes the operation's status 1. Every program ends with a STOP, so the bus is at rest
//    either way. Bytes written after a refused address reach no device; after a refused data
//    byte the addressed device may still have taken the bytes that followed.
//
// Waveforms and sample indices
// ----------------------------
// The per-call path's rules hold (pin_states.h): SCL high for at least one pin state, SDA
// changed only while SCL is low except in START and STOP, and the bus at rest (SDA high, SCL
// low) before and after every program. Each step compiles to these pin bytes, counted from
// the step's first byte (d = 0x02 for a 1 bit, 0x00 for a 0 bit):
//
//   step         states   pin bytes                                   sample that carries
//   START        4        02 03 01 00                                 -
//   STOP         4        00 01 03 02                                 -
//   IDLE n       n        02 ... (the bus at rest)                    -
//   WRITE, POLL  28/byte  bit k (k = 0 is bit 7) at 3k: d, d|1, d     -
//                         acknowledge slot at 24: 02 03 03 02         26: acknowledge
//   POLL x r     28, then 32 for each repetition after the first: its repeated START at 0,
//                         the byte at 4                               30: acknowledge
//   READ         35/byte  bit k at 4k: 02 03 03 02                    4k + 2: bit k
//                         the master's answer at 32: 00 01 00 (ACK)   -
//                         or 02 03 02 (NACK)
//
// A step's bytes follow one another (byte i of a WRITE starts at 28 i), and the steps
// follow one another in the program, so the sample index of a slot is the number of pin
// bytes before its step, plus 28 i or 35 i, plus its offset above. Sample n is the one the
// chip returns for pin byte n of the program (counted from 0 across chunks).
//
// The chip is documented to take the sample for a byte just before applying it; it may take
// it just after. So sample n reads the pins of state n - 1 or of state n. Every sampled slot
// holds SCL high for two states (offsets 1 and 2 of its 02 03 03 02), and its sample is the
// one at offset 2: it reads one of those two states under either timing, while the device's
// SDA is steady (a device changes SDA only while SCL is low). A one-state shift of the
// samples therefore changes no result.
//
// Chunks
// ------
// Nothing here allocates: a program is a short list of steps over the caller's buffers, and
// pin_compile and pin_decode keep their place in a small cursor, so a program of any length
// (a 32 KiB sequential read is 1.15 million pin bytes) is compiled lazily into a buffer of any
// size and decoded from samples arriving in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ftd2xx_sync_types.h"  // the fast path's entry points (the note above)
#include "i2c_program.h"        // the steps

// The layout above, for callers that count states or look up samples.
inline constexpr std::uint32_t PIN_START_STATES = 4;
inline constexpr std::uint32_t PIN_STOP_STATES = 4;
inline constexpr std::uint32_t PIN_WRITE_BYTE_STATES = 28;
inline constexpr std::uint32_t PIN_WRITE_ACK_SAMPLE = 26;
inline constexpr std::uint32_t PIN_READ_BYTE_STATES = 35;
inline constexpr std::uint32_t PIN_POLL_REPEAT_STATES = 32;
// Bit k of a read byte, k = 0 for bit 7.
constexpr std::uint32_t pin_read_bit_sample(std::uint32_t k) {
    return 4 * k + 2;
}
// The state of a sampled slot (02 03 03 02) whose sample carries the slot: 2, the layout above.
inline constexpr std::uint32_t PIN_SAMPLE_IN_SLOT = 2;
// The one pin_decode takes, PIN_SAMPLE_IN_SLOT (0 to 3). Tests move it to show what a sample
// taken earlier in the slot reads; nothing else changes it.
extern std::uint32_t pin_sample_in_slot;

// 0 when the steps make a program the bus can run, 1 when not. A program:
// - has at most PIN_PROGRAM_MAX_STEPS steps, none of them an empty Write, Poll or Read (nor
//   one of 2^32 bytes or more) or an Idle of 0 states;
// - starts and ends with the bus at rest: transactions run from a Start to a Stop, Idle steps
//   anywhere;
// - begins each Start with a Write or Poll whose first byte is the address byte: a write
//   address (bit 0 clear) may be followed by data in the same and further Write steps, a read
//   address (bit 0 set) stands alone in its step and is followed by a Read;
// - follows a Read that acknowledges its last byte with another Read (the device goes on
//   sending), and only a Read that does not may be followed by Start or Stop;
// - repeats only a Poll of one byte right after its Start (repeat 1 otherwise; never 0).
int pin_program_check(std::span<const PinStep> steps);

// The number of pin bytes (and so of samples) of a program.
std::uint64_t pin_program_states(std::span<const PinStep> steps);

// A place in a program; zero-initialised it is the program's first pin byte.
struct PinCursor {
    std::size_t step = 0;     // the step
    std::uint32_t byte = 0;   // the byte within a Write, Poll or Read
    std::uint32_t state = 0;  // the pin byte within that byte, START, STOP or Idle
    std::uint64_t index = 0;  // pin bytes before this one in the program
};

// Compiles the program's next pin bytes into `out`, from `cursor` on, and advances it.
// Returns how many were written: out.size() until the program's end, then fewer, then 0.
// A program that fails pin_program_check compiles to nothing.
std::size_t pin_compile(std::span<const PinStep> steps, PinCursor& cursor,
                        std::span<std::uint8_t> out);

// What the samples of a program have told so far; zero-initialise it before the first.
struct PinDecoder {
    PinCursor cursor{};      // the program's pin byte the next sample belongs to
    std::uint8_t shift = 0;  // the bits of the byte being read, so far
    PinResult result{};      // the acknowledges so far
};

// Takes the next samples of the program, in order, and decodes them: each read byte is
// stored in its step's `received` buffer, each acknowledge goes to `acked` and `nack_step`.
// Returns how many samples were taken: all of them, or fewer when the program ends (the
// rest are not the program's). A program that fails pin_program_check takes none.
std::size_t pin_decode(std::span<const PinStep> steps, PinDecoder& decoder,
                       std::span<const std::uint8_t> samples);

// True once every sample of the program has been decoded.
bool pin_decoded_all(std::span<const PinStep> steps, const PinDecoder& decoder);
