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
//   bit-bang, treated alike); others invalid-parameter.
// - FT_SetBaudRate: rates outside 183..3000000 (the chip's 3 MHz generator divided by 1 to
//   16384, chip/adapter_chip.h) give invalid-baud-rate.
#include <cstdio>
#include <string>

#include "adapter.h"
#include "adapter_chip.h"
#include "call_scope.h"
#include "faults.h"
#include "ftd2xx_types.h"

using i2csim::adapter;
using i2csim::CallKind;
using i2csim::CallScope;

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
    adapter.world->pins.set_mode(mask, mode);
    adapter.drive(t0);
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
    const std::uint64_t period = adapter.period_ns();
    for (FtWord i = 0; i < count; ++i) {
        adapter.world->pins.write(bytes[i]);
        adapter.drive(t0 + i * period);
    }
    *bytes_written = count;
    adapter.now_ns = t0 + count * period;
    call.took_round_trip();
    return call.finish(FT_STATUS_OK);
}

FT_EXPORT FtStatus FT_CALL FT_GetBitMode(FtHandle handle, std::uint8_t* pins) {
    CallScope call(CallKind::GetBitMode, 0);
    if (const FtStatus refused = call.check(handle)) return call.finish(refused);
    if (pins == nullptr) return call.finish(FT_STATUS_INVALID_PARAMETER);
    const i2csim::Faults& faults = adapter.faults();
    const std::uint64_t sample_number = ++adapter.samples_since_faults;
    std::uint8_t sample = adapter.world->probe().pins;
    call.took_round_trip();
    if (faults.fail_every_sample || faults.fail_sample == sample_number) {
        call.log_event("sample");  // logged only when it fails
        return call.finish(FT_STATUS_IO_ERROR);
    }
    if (faults.d1_stuck) {
        sample = static_cast<std::uint8_t>(*faults.d1_stuck ? sample | CHIP_PIN_SDA_OUT
                                                            : sample & ~CHIP_PIN_SDA_OUT);
    }
    *pins = sample;
    call.set_bytes(&sample, 1);
    return call.finish(FT_STATUS_OK);
}
