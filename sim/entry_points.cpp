// The entry points of the simulated adapter.
//
// One adapter, index 0, opened once per process (there is no close entry point). Simulated
// time starts at 0 when FT_Open succeeds. Every call that reaches the adapter costs one
// round trip; a write applies pin state i at t0 + i x period and ends at
// t0 + n x period + round trip; a sample is taken when its call begins. The bit-bang period
// follows the rate of FT_SetBaudRate, and before any rate is set the chip's power-on rate of
// 9600 baud. Calls the library refuses by itself (bad handle, null pointer, bad argument,
// adapter gone) cost no time and do nothing.
//
// Statuses:
// - FT_Open: a bad setting prints one line on standard error and gives invalid-parameter;
//   I2CSIM_ADAPTER=absent, an index other than 0, and fail-open give device-not-found;
//   opening again while open gives device-not-opened (3): the one adapter is taken. Every
//   setting is checked first; the trace and log files are created last, only for an open
//   that otherwise succeeds (an unwritable one then fails it as a bad setting).
// - Any other call with a handle that is not the open adapter's: invalid-handle.
// - Once unplugged (unplug-after=N): I/O error.
// - FT_SetBitMode: modes 0x00 (reset), 0x01 (asynchronous bit-bang) and 0x04 (synchronous
//   bit-bang, below); others invalid-parameter. Leaving mode 0x04 first clocks out every byte
//   handed over (as far as the buffers allow; the call ends no earlier than the last), then
//   empties the chip's buffers and the host buffer.
// - FT_SetBaudRate: rates outside 183..3000000 (the chip's 3 MHz generator divided by 1 to
//   16384, chip/adapter_chip.h) give invalid-baud-rate.
//
// Synchronous bit-bang mode (0x04) runs on the pipeline of sync_pipeline.h: FT_Write hands
// its bytes over and returns at max(t0 + round trip, when its last byte was handed over);
// the pins go on clocking on simulated time across later calls, and every call first brings
// the pipeline up to its start (and again to its end). FT_Read takes the samples from the
// host buffer: it returns at max(t1 + round trip, when it has `count` bytes). A wait ends at
// its timeout (FT_SetTimeouts; no call ends before its round trip) with success and fewer
// bytes. Without a timeout (the default, or 0) a wait that nothing can end gives an I/O
// error and one line on standard error naming the call: on hardware it would hang.
// - FT_SetLatencyTimer: 2..255 ms, else invalid-parameter.
// - FT_SetUSBParameters: multiples of 64 from 64 to 65536, else invalid-parameter; in_size
//   becomes the host buffer's size (bytes it holds beyond that stay; no packet joins them
//   until reads make room).
// - FT_Purge: bit 0 empties the host buffer, bit 1 drops bytes handed over but not yet
//   clocked out; other bits invalid-parameter.
// Outside mode 0x04 nothing reaches the pipeline: a read finds the host buffer empty.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "adapter.h"
#include "adapter_chip.h"
#include "call_scope.h"
#include "faults.h"
#include "ftd2xx_sync_types.h"
#include "ftd2xx_types.h"
#include "timing.h"

using i2csim::adapter;
using i2csim::CallKind;
using i2csim::CallScope;
using i2csim::SyncPipeline;

namespace {

// The deadline of a wait that starts now and may take timeout_ms (0: none); the call still
// costs its round trip.
std::uint64_t deadline(std::uint32_t timeout_ms) {
    if (timeout_ms == 0) return SyncPipeline::kForever;
    return adapter.now_ns +
           std::max(std::uint64_t{timeout_ms} * 1'000'000, adapter.round_trip_ns());
}

// A wait without a timeout that nothing can end: on hardware the call hangs. `timeout` names
// the one missing.
FtStatus waits_for_ever(CallScope& call, const char* name, const std::string& what,
                        const char* timeout) {
    std::fprintf(stderr,
                 "%s: %s; with no %s timeout set (FT_SetTimeouts) the call would hang on "
                 "hardware\n",
                 name, what.c_str(), timeout);
    call.took_round_trip();
    adapter.now_ns = std::max(adapter.now_ns, adapter.sync->now());
    return call.finish(FT_STATUS_IO_ERROR);
}

bool sync_mode() {
    return adapter.world->pins.mode() == FT_BITMODE_SYNC_BITBANG;
}

}  // namespace

FT_EXPORT FtStatus FT_CALL FT_Open(int device_index, FtHandle* handle) {
    CallScope call(CallKind::Open, static_cast<std::uint32_t>(device_index));
    if (handle == nullptr) return call.finish(FT_STATUS_INVALID_PARAMETER);
    const FtStatus status = i2csim::open_adapter(device_index);
    if (status != FT_STATUS_OK) return call.finish(status);
    *handle = &adapter;
    call.took_round_trip();
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_SetBaudRate(FtHandle handle, FtWord baud_rate) {
    CallScope call(CallKind::SetBaudRate, baud_rate);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    call.log_event("rate " + std::to_string(baud_rate));
    if (baud_rate < CHIP_MIN_BAUD_RATE || baud_rate > CHIP_MAX_BAUD_RATE) {
        return call.finish(FT_STATUS_INVALID_BAUD_RATE);
    }
    call.took_round_trip();
    if (adapter.faults().fail_baud) return call.finish(FT_STATUS_INVALID_BAUD_RATE);
    adapter.baud_rate = baud_rate;
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
    CallScope call(CallKind::SetBitMode, static_cast<std::uint32_t>(mask << 8 | mode));
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    char event[32];
    std::snprintf(event, sizeof event, "mode 0x%02X mask 0x%02X", mode, mask);
    call.log_event(event);
    if (mode != FT_BITMODE_RESET && mode != FT_BITMODE_ASYNC_BITBANG &&
        mode != FT_BITMODE_SYNC_BITBANG) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    const std::uint64_t t0 = adapter.now_ns;
    call.took_round_trip();
    if (adapter.faults().fail_bitmode) return call.finish(FT_STATUS_IO_ERROR);
    if (mode == FT_BITMODE_SYNC_BITBANG && adapter.faults().fail_sync) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    std::uint64_t applied = t0;
    const bool was_sync = sync_mode();
    if (was_sync && mode != FT_BITMODE_SYNC_BITBANG) {
        applied = std::max(t0, adapter.sync->drain());
        adapter.sync->clear();
        adapter.now_ns = std::max(adapter.now_ns, applied);
    }
    adapter.world->pins.set_mode(mask, mode);
    adapter.drive(applied);
    if (const auto& stale = adapter.faults().stale_samples;
        stale && !was_sync && mode == FT_BITMODE_SYNC_BITBANG) {
        adapter.sync->preload(adapter.sampled(adapter.world->probe().pins), *stale, applied);
    }
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_Write(FtHandle handle, void* buffer, FtWord count,
                                    FtWord* bytes_written) {
    CallScope call(CallKind::Write, count);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (bytes != nullptr) call.set_bytes(bytes, count);  // recorded as received, even if refused
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    if (buffer == nullptr || bytes_written == nullptr) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    const std::uint64_t t0 = adapter.now_ns;
    // short-write: the write takes half its bytes and returns success, as one whose timeout
    // expired does.
    const std::uint64_t write_number = ++adapter.writes_since_faults;
    const auto& short_write = adapter.faults().short_write;
    const FtWord taken = short_write && write_number >= *short_write ? count / 2 : count;
    if (taken != count) {
        call.log_event("write " + std::to_string(count) + " -> " + std::to_string(taken));
    }
    if (sync_mode()) {
        const std::uint64_t until = deadline(adapter.sync->write_timeout_ms);
        const SyncPipeline::Outcome handed = adapter.sync->write({bytes, taken}, until);
        *bytes_written = handed.count;
        if (!handed.complete && until == SyncPipeline::kForever) {
            return waits_for_ever(call, "FT_Write",
                                  std::to_string(count) + " bytes to write, only " +
                                      std::to_string(handed.count) +
                                      " can be handed over while no read takes the samples",
                                  "write");
        }
        call.took_round_trip();
        adapter.now_ns = std::max(adapter.now_ns, handed.complete ? handed.done : until);
        return call.finish(FT_STATUS_OK);
    }
    const std::uint64_t period = adapter.period_ns();
    for (FtWord i = 0; i < taken; ++i) adapter.apply(bytes[i], t0 + i * period);
    *bytes_written = taken;
    adapter.now_ns = t0 + taken * period;
    call.took_round_trip();
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_GetBitMode(FtHandle handle, std::uint8_t* pins) {
    CallScope call(CallKind::GetBitMode, 0);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    if (pins == nullptr) return call.finish(FT_STATUS_INVALID_PARAMETER);
    const i2csim::Faults& faults = adapter.faults();
    const std::uint64_t sample_number = ++adapter.samples_since_faults;
    adapter.world->decoder.settle(adapter.now_ns);
    std::uint8_t sample = adapter.world->probe().pins;
    call.took_round_trip();
    if (faults.fail_every_sample || faults.fail_sample == sample_number) {
        call.log_event("sample");  // logged only when it fails
        return call.finish(FT_STATUS_IO_ERROR);
    }
    sample = adapter.sampled(sample);
    *pins = sample;
    call.set_bytes(&sample, 1);
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_Read(FtHandle handle, void* buffer, FtWord count, FtWord* returned) {
    CallScope call(CallKind::Read, count);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    if (buffer == nullptr || returned == nullptr) return call.finish(FT_STATUS_INVALID_PARAMETER);
    const std::uint64_t read_number = ++adapter.reads_since_faults;
    const std::uint64_t until = deadline(adapter.sync->read_timeout_ms);
    std::vector<std::uint8_t> taken;
    const SyncPipeline::Outcome outcome = adapter.sync->read(count, until, taken);
    const std::string asked = "read " + std::to_string(count) + " -> ";
    if (!outcome.complete && until == SyncPipeline::kForever) {
        adapter.sync->unread(taken);  // nothing is returned: the bytes stay queued
        *returned = 0;
        call.log_event(asked + "0");
        return waits_for_ever(call, "FT_Read",
                              std::to_string(count) + " bytes asked, only " +
                                  std::to_string(taken.size()) + " can ever arrive",
                              "read");
    }
    std::size_t kept = taken.size();
    if (adapter.faults().short_read == read_number) {
        kept /= 2;
        adapter.sync->unread({taken.data() + kept, taken.size() - kept});
        taken.resize(kept);
    }
    std::copy(taken.begin(), taken.end(), static_cast<std::uint8_t*>(buffer));
    *returned = static_cast<FtWord>(kept);
    call.set_bytes(taken.data(), kept);
    call.log_event(asked + std::to_string(kept));
    call.took_round_trip();
    adapter.now_ns = std::max(adapter.now_ns, outcome.complete ? outcome.done : until);
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_GetQueueStatus(FtHandle handle, FtWord* queued) {
    CallScope call(CallKind::GetQueueStatus, 0);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    if (queued == nullptr) return call.finish(FT_STATUS_INVALID_PARAMETER);
    const std::uint32_t held = adapter.sync->queued();
    call.took_round_trip();
    *queued = held;
    call.set_value(held);
    call.log_event("queue " + std::to_string(held));
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_SetLatencyTimer(FtHandle handle, std::uint8_t ms) {
    CallScope call(CallKind::SetLatencyTimer, ms);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    call.log_event("latency " + std::to_string(ms));
    if (ms < i2csim::timing::kMinLatencyMs) return call.finish(FT_STATUS_INVALID_PARAMETER);
    call.took_round_trip();
    if (adapter.faults().fail_latency) return call.finish(FT_STATUS_INVALID_PARAMETER);
    adapter.sync->set_latency_ms(ms);
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_SetTimeouts(FtHandle handle, FtWord read_ms, FtWord write_ms) {
    CallScope call(CallKind::SetTimeouts, read_ms, write_ms);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    call.log_event("timeouts " + std::to_string(read_ms) + " " + std::to_string(write_ms));
    call.took_round_trip();
    adapter.sync->read_timeout_ms = read_ms;
    adapter.sync->write_timeout_ms = write_ms;
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_Purge(FtHandle handle, FtWord mask) {
    CallScope call(CallKind::Purge, mask);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    call.log_event("purge " + std::to_string(mask));
    if ((mask & ~FtWord{FT_PURGE_RX | FT_PURGE_TX}) != 0) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    if ((mask & FT_PURGE_RX) != 0) adapter.sync->purge_receive();
    if ((mask & FT_PURGE_TX) != 0) adapter.sync->purge_transmit();
    call.took_round_trip();
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_SetUSBParameters(FtHandle handle, FtWord in_size, FtWord out_size) {
    CallScope call(CallKind::SetUsbParameters, in_size, out_size);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    call.log_event("usb " + std::to_string(in_size) + " " + std::to_string(out_size));
    if (!i2csim::timing::valid_usb_transfer_size(in_size) ||
        !i2csim::timing::valid_usb_transfer_size(out_size)) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    call.took_round_trip();
    adapter.sync->set_host_size(in_size);
    return call.finish(FT_STATUS_OK);
}

// The adapter's own clock, which the bus layer takes for the host's when a library exports it
// (it times the pin-rate measurement against it): the simulated time, in ns, up to date.
FT_EXPORT std::uint64_t i2c_adapter_clock_ns() {
    adapter.catch_up();
    return adapter.now_ns;
}
