#include "fast_path.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "adapter_binding.h"
#include "adapter_chip.h"
#include "adapter_library.h"
#include "ftd2xx_sync_types.h"
#include "i2c_bus.h"
#include "i2c_speed.h"
#include "pin_program.h"
#include "pin_states.h"

namespace {

// The host buffer the samples wait in until read, asked for with FT_SetUSBParameters (eight
// times the libraries' default, within what they take: adapter_chip.h). Never more pin bytes
// are written than their samples can wait for in it.
constexpr FtWord kHostBuffer = 8 * CHIP_HOST_BUFFER_BYTES;
static_assert(kHostBuffer <= CHIP_MAX_HOST_BUFFER_BYTES &&
              kHostBuffer % CHIP_HOST_BUFFER_STEP_BYTES == 0);
// A program goes out in chunks, two of them outstanding: one is read back while the next
// clocks out. Once a bus speed is set (i2c_speed.h) a chunk is half the host buffer, so
// that a long program costs few round trips; before that, 2,048 pin bytes, the figure the
// bus layer's own operations are counted with.
constexpr std::uint32_t kChunk = kHostBuffer / 2;
constexpr std::uint32_t kSmallChunk = 2048;
// Samples reach the host in USB packets of this many; a packet that is not full waits for
// the latency timer. Programs are padded with the bus at rest to whole packets, so that
// their last samples never wait for it.
constexpr std::uint32_t kPacketSamples = CHIP_PACKET_DATA_BYTES;
// The latency timer the fast path asks for: the shortest the vendor's library takes. Where
// it is refused, the fast path still runs at the default (padding makes that rare).
constexpr std::uint8_t kLatencyMs = CHIP_MIN_LATENCY_MS;
// The longest a read or write may wait. The slowest chunk (16,384 pin states at the slowest
// pin state a bus speed sets, 4.7 µs at one pin update per baud unit: 77 ms; 2,048 states at
// 57,600 baud and one update: 36 ms) and the default latency timer (16 ms) fit many times
// over; a read that still comes back short means the adapter is gone.
constexpr FtWord kTimeoutMs = 1000;

// The alignment check: D1 toggled with SCL low (no START or STOP on the bus), then the bus at
// rest to the end of a packet. Its samples must come back in step under one of the two
// timings (pin_program.h): each sample the pins of its own byte, or of the byte before. The
// outputs D0 and D1 are compared, which read back as driven whatever the bus holds; D2, SDA
// as the bus has it, is the programs' to read.
constexpr std::array<std::uint8_t, 8> kAlignPattern = {0x00, 0x02, 0x02, 0x00,
                                                       0x02, 0x00, 0x00, 0x02};
constexpr std::uint8_t kOutputPins = PIN_SCL | PIN_SDA_OUT;

// The fast path's one record: its entry points, whether it has been tried since the open
// and what came of it, the adapter's mode, and the choice of i2c_program_allow_fast.
struct FastPath {
    FtReadFn read;
    FtSetLatencyTimerFn set_latency_timer;
    FtSetTimeoutsFn set_timeouts;
    FtPurgeFn purge;
    FtSetUsbParametersFn set_usb_parameters;
    bool tried;
    int path;
    bool synchronous;  // the adapter is in synchronous bit-bang mode
    bool slow;         // programs kept on the per-call path
};

FastPath fast{};

// A status that is not success: a refusal, or the adapter gone (I/O error), which also makes
// i2c_adapter_lost() say so.
int refused(FtStatus status, int path) {
    if (status == FT_STATUS_IO_ERROR) {
        adapter_call_failed();
        return I2C_PATH_ADAPTER_LOST;
    }
    return path;
}

// The entry points the fast path calls. FT_GetQueueStatus is not among them: every read asks
// for the samples of bytes already written, so it never needs to ask what is waiting.
bool bind_entry_points(void* library) {
    return adapter_library_bind(library, "FT_Read", fast.read) &&
           adapter_library_bind(library, "FT_SetLatencyTimer", fast.set_latency_timer) &&
           adapter_library_bind(library, "FT_SetTimeouts", fast.set_timeouts) &&
           adapter_library_bind(library, "FT_Purge", fast.purge) &&
           adapter_library_bind(library, "FT_SetUSBParameters", fast.set_usb_parameters);
}

// Writes `count` pin bytes; a failure or a short write (the write timed out) loses the
// adapter (adapter_write notes both).
bool write_all(const std::uint8_t* pins, FtWord count) {
    FtWord written = 0;
    return adapter_write(pins, count, written);
}

// Reads `count` samples; a short read is never data: the adapter is lost.
bool read_all(std::uint8_t* samples, FtWord count) {
    alignas(8) FtWord returned[2] = {};
    const bool ok = fast.read(adapter_binding().handle, samples, count, returned) == FT_STATUS_OK &&
                    returned[0] == count;
    if (!ok) adapter_call_failed();
    return ok;
}

// The alignment packet: the pattern, then the bus at rest to the end of a packet.
constexpr std::array<std::uint8_t, kPacketSamples> kAlignPacket = [] {
    std::array<std::uint8_t, kPacketSamples> packet{};
    packet.fill(i2c_pin_states::kRest);
    std::copy(kAlignPattern.begin(), kAlignPattern.end(), packet.begin());
    return packet;
}();

// True when `samples` are the first `count` samples of the alignment packet in step, under
// one of the two timings: each the pins of its own byte, or of the byte before (the bus at
// rest before the first).
bool in_step(const std::uint8_t* samples, std::size_t count) {
    bool after = true;
    bool before = true;
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t got = samples[n] & kOutputPins;
        after = after && got == kAlignPacket[n];
        before = before && got == (n == 0 ? i2c_pin_states::kRest : kAlignPacket[n - 1]);
    }
    return after || before;
}

// Reads the alignment packet's samples back. Samples the chip took before the mode began
// (asynchronous mode leaves some in its buffer, and the purge clears only the host's side)
// come first: they are read and dropped, up to the chip's buffer of them. Only samples
// known to be coming are asked for, so that no read waits for its timeout: the packet's
// own, and as many before them as the place where the pattern has not been found shows.
int read_alignment() {
    constexpr std::size_t kMostLeftOver = CHIP_RECEIVE_BYTES;
    std::array<std::uint8_t, kMostLeftOver + kPacketSamples> samples{};
    std::size_t have = 0;
    std::size_t coming = kPacketSamples;
    while (coming <= samples.size()) {
        if (!read_all(samples.data() + have, static_cast<FtWord>(coming - have))) {
            return I2C_PATH_ADAPTER_LOST;
        }
        have = coming;
        for (std::size_t at = 0; at + kAlignPattern.size() <= have; ++at) {
            if (!in_step(samples.data() + at, kAlignPattern.size())) continue;
            if (at + kPacketSamples > have) {
                // The rest of the packet, at rest: read, then checked whole.
                if (!read_all(samples.data() + have,
                              static_cast<FtWord>(at + kPacketSamples - have))) {
                    return I2C_PATH_ADAPTER_LOST;
                }
            }
            return in_step(samples.data() + at, kPacketSamples) ? I2C_PATH_FAST
                                                                : I2C_PATH_MISALIGNED;
        }
        // The pattern starts after the last place it could have been seen.
        coming = have - kAlignPattern.size() + 1 + kPacketSamples;
    }
    return I2C_PATH_MISALIGNED;
}

// Enters synchronous mode: the mode, the buffers purged, the alignment checked. Returns
// I2C_PATH_FAST, or why not (the adapter then back in asynchronous mode where it could be).
int enter_synchronous() {
    const AdapterBinding& b = adapter_binding();
    const FtStatus mode = b.set_bit_mode(b.handle, ADAPTER_OUTPUT_MASK, FT_BITMODE_SYNC_BITBANG);
    if (mode != FT_STATUS_OK) return refused(mode, I2C_PATH_MODE_REFUSED);
    fast.synchronous = true;
    int path = I2C_PATH_FAST;
    if (const FtStatus purge = fast.purge(b.handle, FT_PURGE_RX | FT_PURGE_TX);
        purge != FT_STATUS_OK) {
        path = refused(purge, I2C_PATH_SETUP_REFUSED);
    } else if (!write_all(kAlignPacket.data(), kPacketSamples)) {
        path = I2C_PATH_ADAPTER_LOST;
    } else {
        path = read_alignment();
    }
    if (path != I2C_PATH_FAST) fast_path_leave();
    return path;
}

// The first try after an open: the entry points, the settings, then synchronous mode.
int set_up() {
    const AdapterBinding& b = adapter_binding();
    if (i2c_open_failure() != I2C_OPEN_OK || b.library == nullptr) return I2C_PATH_NOT_OPEN;
    if (!bind_entry_points(b.library)) return I2C_PATH_NO_ENTRY_POINT;
    if (const FtStatus s = fast.set_timeouts(b.handle, kTimeoutMs, kTimeoutMs); s != FT_STATUS_OK) {
        return refused(s, I2C_PATH_SETUP_REFUSED);
    }
    if (const FtStatus s = fast.set_usb_parameters(b.handle, kHostBuffer, kHostBuffer);
        s != FT_STATUS_OK) {
        return refused(s, I2C_PATH_SETUP_REFUSED);
    }
    // A refused latency timer leaves the default: slower for a packet that is not full, and
    // still correct.
    if (const FtStatus s = fast.set_latency_timer(b.handle, kLatencyMs); s == FT_STATUS_IO_ERROR) {
        return refused(s, I2C_PATH_SETUP_REFUSED);
    }
    return enter_synchronous();
}

// ---- Measuring the pin rate ----

// The rate the measurement runs at: slow enough that the longest stream outlasts a USB round
// trip many times over at the fastest pin rate of the range (16 updates per baud unit: 2.17 µs
// a state), and that full-speed USB carries its samples at any rate of the range.
constexpr FtWord kMeasureBaud = 28800;
// The streams, whole packets, at most a host buffer's worth so that the chip never waits for
// a read: a short one, a long one, and the short one again. The long one outlasts each short
// one by 992 states, 2.2 ms at 16 updates per baud unit: each short one's time against the
// long one's gives one measurement, so two measurements take three streams.
constexpr std::uint32_t kShortStream = 16 * kPacketSamples;
constexpr std::uint32_t kLongStream = 32 * kPacketSamples;
static_assert(kLongStream <= kHostBuffer);

// How long a write of `states` pin bytes of the bus at rest takes, from the call to its return,
// on `clock_ns`; the samples are then read and dropped. 0 when a call failed.
std::uint64_t timed_stream(std::uint32_t states, std::uint64_t (*clock_ns)()) {
    std::array<std::uint8_t, kLongStream> pins{};
    pins.fill(i2c_pin_states::kRest);
    const std::uint64_t begin = clock_ns();
    if (!write_all(pins.data(), states)) return 0;
    const std::uint64_t end = clock_ns();
    if (!read_all(pins.data(), states)) return 0;
    return end > begin ? end - begin : 1;
}

// The pin updates per baud unit a short and a long stream's times give (0 when the long one
// did not take longer).
double updates_from(std::uint64_t short_ns, std::uint64_t long_ns) {
    if (long_ns <= short_ns) return 0;
    const double states_per_s =
        (kLongStream - kShortStream) * 1e9 / static_cast<double>(long_ns - short_ns);
    return states_per_s / kMeasureBaud;
}

// The whole number of the range an estimate is close to, or 0.
int whole_updates(double estimate) {
    const int rounded = static_cast<int>(estimate + 0.5);
    if (rounded < 1 || rounded > 16) return 0;
    const double off = estimate - rounded;
    return off < 0.25 && off > -0.25 ? rounded : 0;
}

// Ends a program that failed half way: the adapter back in asynchronous mode, then the bus
// brought to rest if the adapter still answers. Stopped in the middle of a byte a device
// sends (`reading`), SDA may be held low by it: nine clocks with SDA released let it finish
// the byte and take the ninth as a not-acknowledge, then the STOP. Anywhere else the STOP
// comes at once: a device being written to drops a byte it has not received whole, where
// clocks would have given it a byte of ones to store.
FastRun abandon(bool reading) {
    fast.path = I2C_PATH_ADAPTER_LOST;
    fast_path_leave();
    for (int clock = 0; reading && clock < 9; ++clock) i2c_send_ack(1);
    i2c_stop();
    return FastRun::Failed;
}

// Where a program shows whether SDA is free after each of its STOPs: the sample of the
// STOP's last pin state, which reads the STOP's SDA rising with SCL high, or the bus at rest
// after it, under either sample timing (pin_program.h). A device that holds SDA low reads
// low there.
struct StopSamples {
    std::array<std::uint64_t, PIN_PROGRAM_MAX_STEPS> at{};  // sample indices, in order
    std::size_t count = 0;
    std::size_t next = 0;  // the first not yet seen
};

StopSamples stop_samples(std::span<const PinStep> steps) {
    StopSamples stops;
    std::uint64_t before = 0;  // pin states before the step
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == PinStepKind::Stop) {
            stops.at[stops.count++] = before + PIN_STOP_STATES - 1;
        }
        before += pin_program_states(steps.subspan(i, 1));
    }
    return stops;
}

// Looks at the STOP samples among `samples`, the program's from index `first` on: notes a
// stuck bus when SDA read low at one.
void check_stops(StopSamples& stops, const std::uint8_t* samples, std::uint64_t first,
                 std::uint32_t count) {
    for (; stops.next < stops.count && stops.at[stops.next] < first + count; ++stops.next) {
        if ((samples[stops.at[stops.next] - first] & PIN_SDA_IN) == 0) adapter_bus_stuck_found();
    }
}

}  // namespace

void fast_path_reset() {
    const bool slow = fast.slow;
    fast = FastPath{};
    fast.path = I2C_PATH_NOT_OPEN;
    fast.slow = slow;
}

void fast_path_allow(bool allowed) {
    fast.slow = !allowed;
}

bool fast_path_allowed() {
    return !fast.slow;
}

int fast_path_try() {
    if (!fast.tried) {
        fast.tried = true;
        fast.path = set_up();
    }
    return fast.path;
}

int fast_path_state() {
    return fast.tried ? fast.path : I2C_PATH_NOT_OPEN;
}

void fast_path_leave() {
    if (!fast.synchronous) return;
    fast.synchronous = false;
    const AdapterBinding& b = adapter_binding();
    if (b.set_bit_mode(b.handle, ADAPTER_OUTPUT_MASK, FT_BITMODE_ASYNC_BITBANG) != FT_STATUS_OK) {
        adapter_call_failed();
    }
}

int fast_path_measure_updates(std::uint64_t (*clock_ns)()) {
    if (!fast.synchronous) {
        fast.path = enter_synchronous();
        if (fast.path != I2C_PATH_FAST) return 0;
    }
    const AdapterBinding& b = adapter_binding();
    if (const FtStatus s = b.set_baud_rate(b.handle, kMeasureBaud); s != FT_STATUS_OK) {
        if (s == FT_STATUS_IO_ERROR) adapter_call_failed();
        return 0;
    }
    const std::uint64_t first = timed_stream(kShortStream, clock_ns);
    const std::uint64_t long_ns = first != 0 ? timed_stream(kLongStream, clock_ns) : 0;
    const std::uint64_t second = long_ns != 0 ? timed_stream(kShortStream, clock_ns) : 0;
    if (second == 0) return 0;  // a call failed: the adapter is lost
    const int updates = whole_updates(updates_from(first, long_ns));
    if (updates != 0 && updates == whole_updates(updates_from(second, long_ns))) return updates;
    return 0;
}

FastRun fast_path_run(std::span<const PinStep> steps, PinResult& result) {
    if (!fast.synchronous) {
        // A per-call primitive ran since the last program: enter again, and check again.
        fast.path = enter_synchronous();
        if (fast.path == I2C_PATH_ADAPTER_LOST) return abandon(false);
        if (fast.path != I2C_PATH_FAST) return FastRun::Unavailable;
    }
    const std::uint64_t states = pin_program_states(steps);
    const std::uint64_t total = (states + kPacketSamples - 1) / kPacketSamples * kPacketSamples;
    const std::uint32_t chunk = i2c_bus_speed() != 0 ? kChunk : kSmallChunk;
    std::array<std::uint8_t, kChunk> pins{};
    std::array<std::uint8_t, kChunk> samples{};
    PinCursor cursor{};
    PinDecoder decoder{};
    StopSamples stops = stop_samples(steps);
    std::uint64_t written = 0;
    std::uint64_t read = 0;
    // Whether the pin bytes written so far end inside a Read step.
    const auto reading = [&] {
        return cursor.step < steps.size() && steps[cursor.step].kind == PinStepKind::Read;
    };
    while (read < total) {
        // Keep the host buffer's worth outstanding: a chunk clocks out while one is read.
        while (written < total && written - read + chunk <= 2 * chunk) {
            const auto n =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, total - written));
            const std::size_t compiled = pin_compile(steps, cursor, std::span(pins.data(), n));
            std::fill(pins.begin() + static_cast<std::ptrdiff_t>(compiled), pins.begin() + n,
                      i2c_pin_states::kRest);  // padding to a whole packet
            if (!write_all(pins.data(), n)) return abandon(reading());
            written += n;
        }
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, written - read));
        if (!read_all(samples.data(), n)) return abandon(reading());
        pin_decode(steps, decoder, std::span(samples.data(), n));
        check_stops(stops, samples.data(), read, n);
        read += n;
    }
    result = decoder.result;
    return FastRun::Done;
}
