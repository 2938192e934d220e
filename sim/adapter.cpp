// The entry points of the simulated adapter and its control API.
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
//   16384) give invalid-baud-rate.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bus.h"
#include "bus_decoder.h"
#include "faults.h"
#include "ftd2xx_types.h"
#include "i2csim.h"
#include "parse.h"
#include "pins.h"
#include "settings.h"
#include "timing.h"
#include "trace_log.h"
#include "vcd.h"

// Exported like the control API (i2csim.h), under the plain C names.
#define FT_EXPORT extern "C" I2CSIM_API

namespace i2csim {

namespace {

constexpr std::uint32_t kPowerOnBaudRate = 9600;
constexpr std::uint32_t kMinBaudRate = 183;
constexpr std::uint32_t kMaxBaudRate = 3'000'000;

// "pcf8583@0xA0": a device by kind and first address.
std::string device_name(const Device& device) {
    char address[8];
    std::snprintf(address, sizeof address, "@0x%02X", device.addresses().front());
    return device.kind() + std::string(address);
}

// Everything that lives while the adapter is open: the wiring, the bus and its devices.
struct World {
    explicit World(Settings&& s) : settings(std::move(s)), bus(wrap_devices()), decoder(bus) {
        bus.set_sink(
            [this](std::uint64_t start_ns, const std::string& line) { log.write(start_ns, line); });
    }

    std::vector<Device*> wrap_devices() {
        std::vector<Device*> plain;
        for (auto& model : settings.devices) {
            devices.push_back(std::make_unique<FaultyDevice>(std::move(model), settings.faults));
            plain.push_back(devices.back().get());
        }
        settings.devices.clear();
        return plain;
    }

    // What a probe on the wires and on the adapter's pins sees now.
    Probe probe() const { return {decoder.scl(), decoder.sda(), pins.sample(decoder.sda())}; }

    // The files the settings name, created last: one that cannot be written is a bad
    // setting. Returns "" or the message.
    std::string create_outputs() {
        if (!settings.trace.empty()) {
            const std::string why = vcd.open(settings.trace, probe());
            if (!why.empty()) {
                return bad_setting("I2CSIM_TRACE", settings.trace, "cannot be written: " + why);
            }
        }
        if (!settings.log.empty()) {
            const std::string why = log.open(settings.log);
            if (!why.empty()) {
                return bad_setting("I2CSIM_LOG", settings.log, "cannot be written: " + why);
            }
        }
        return "";
    }

    // "open pcf8583@0xA0 ...": the devices by kind and first address.
    std::string open_event() const {
        std::string text = "open";
        for (const auto& device : devices) text += " " + device_name(*device);
        return text;
    }

    // The process ends: the last timestamp, and a transaction cut short without its STOP.
    void finish(std::uint64_t now_ns) {
        vcd.finish(now_ns);
        if (!bus.open_transaction().empty()) {
            log.write(bus.open_transaction_start(), bus.open_transaction());
        }
        log.close();
    }

    Settings settings;
    std::vector<std::unique_ptr<FaultyDevice>> devices;
    Bus bus;
    BusDecoder decoder;
    Pins pins;
    Vcd vcd;
    TraceLog log;
};

struct Adapter {
    std::unique_ptr<World> world;
    std::uint64_t now_ns = 0;
    std::uint32_t baud_rate = kPowerOnBaudRate;
    std::uint64_t calls_since_faults = 0;    // counts towards unplug-after
    std::uint64_t samples_since_faults = 0;  // counts towards fail-sample=N
    std::chrono::steady_clock::time_point opened_wall;

    bool recording = false;
    std::vector<Call> calls;

    ~Adapter() {
        if (world) world->finish(now_ns);
    }

    bool open() const { return world != nullptr; }
    const Faults& faults() const { return world->settings.faults; }

    std::uint64_t period_ns() const {
        const std::uint32_t factor =
            world ? world->settings.bitbang_factor : timing::kDefaultBitbangFactor;
        return timing::bitbang_period_ns(baud_rate, factor);
    }
    std::uint64_t round_trip_ns() const {
        return world ? world->settings.round_trip_ns : timing::kDefaultRoundTripNs;
    }

    // Hands the pins' current state to the bus at time t.
    void drive(std::uint64_t t) {
        world->decoder.apply(world->pins.scl(), world->pins.sda_released(), t);
        world->vcd.change(t, world->probe());
    }
};

Adapter adapter;

std::uint64_t sim_now() {
    return adapter.now_ns;
}

// One library call from entry to return: recorded, counted and paced.
class CallScope {
  public:
    CallScope(CallKind kind, std::uint32_t value) : call_{kind, 0, adapter.now_ns, value, {}} {
        if (adapter.open()) ++adapter.calls_since_faults;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // The checks every call but FT_Open makes before reaching the adapter.
    FtStatus check(FtHandle handle) const {
        if (!adapter.open() || handle != &adapter) return FT_STATUS_INVALID_HANDLE;
        const auto& unplug = adapter.faults().unplug_after;
        if (unplug && adapter.calls_since_faults > *unplug) return FT_STATUS_IO_ERROR;
        return FT_STATUS_OK;
    }

    // Logs `text` at the call's start when the call ends, with " failed" if it fails.
    void log_event(std::string text) { event_ = std::move(text); }

    void set_bytes(const std::uint8_t* bytes, std::size_t count) {
        if (adapter.recording) call_.bytes.assign(bytes, bytes + count);
    }

    // The call reached the adapter: it costs a round trip.
    void took_round_trip() { adapter.now_ns += adapter.round_trip_ns(); }

    FtStatus finish(FtStatus status) {
        call_.status = status;
        if (adapter.recording) adapter.calls.push_back(std::move(call_));
        if (adapter.open()) {
            World& world = *adapter.world;
            if (!event_.empty()) {
                world.log.write(call_.start_ns,
                                status == FT_STATUS_OK ? event_ : event_ + " failed");
            }
            const auto& unplug = adapter.faults().unplug_after;
            if (unplug && adapter.calls_since_faults == *unplug) {
                world.log.write(adapter.now_ns, "unplugged");
            }
            world.vcd.end_call(adapter.now_ns);
            world.log.flush();
            if (adapter.world->settings.realtime) {
                std::this_thread::sleep_until(adapter.opened_wall +
                                              std::chrono::nanoseconds(adapter.now_ns));
            }
        }
        return status;
    }

  private:
    Call call_;
    std::string event_;
};

void reset_fault_counters() {
    adapter.calls_since_faults = 0;
    adapter.samples_since_faults = 0;
    for (auto& device : adapter.world->devices) device->reset();
}

FtStatus open_adapter(int index) {
    if (adapter.open()) return FT_STATUS_DEVICE_NOT_OPENED;
    Settings settings;
    const std::uint64_t saved_now = adapter.now_ns;
    adapter.now_ns = 0;  // the models start their clocks at the open
    const std::string error = read_settings(settings, &sim_now);
    if (!error.empty()) {
        adapter.now_ns = saved_now;
        std::fprintf(stderr, "%s\n", error.c_str());
        return FT_STATUS_INVALID_PARAMETER;
    }
    if (settings.absent || index != 0 || settings.faults.fail_open) {
        adapter.now_ns = saved_now;
        return FT_STATUS_DEVICE_NOT_FOUND;
    }
    auto world = std::make_unique<World>(std::move(settings));
    const std::string output_error = world->create_outputs();
    if (!output_error.empty()) {
        adapter.now_ns = saved_now;
        std::fprintf(stderr, "%s\n", output_error.c_str());
        return FT_STATUS_INVALID_PARAMETER;
    }
    world->log.write(0, world->open_event());
    world->bus.set_recording(adapter.recording);
    adapter.world = std::move(world);
    adapter.baud_rate = kPowerOnBaudRate;
    adapter.calls_since_faults = 1;  // FT_Open is call 1
    adapter.samples_since_faults = 0;
    adapter.opened_wall = std::chrono::steady_clock::now();
    return FT_STATUS_OK;
}

}  // namespace

// ---- Control API ----

void record(bool on) {
    adapter.recording = on;
    if (adapter.open()) adapter.world->bus.set_recording(on);
    clear_records();
}

const std::vector<Call>& calls() {
    return adapter.calls;
}

const std::vector<std::string>& transactions() {
    static const std::vector<std::string> none;
    return adapter.open() ? adapter.world->bus.transactions() : none;
}

std::string open_transaction() {
    return adapter.open() ? adapter.world->bus.open_transaction() : std::string();
}

void clear_records() {
    adapter.calls.clear();
    if (adapter.open()) adapter.world->bus.clear_transactions();
}

bool adapter_open() {
    return adapter.open();
}

void close_adapter() {
    if (adapter.world) adapter.world->finish(adapter.now_ns);
    adapter.world.reset();
    adapter.now_ns = 0;
    adapter.baud_rate = kPowerOnBaudRate;
    adapter.calls_since_faults = 0;
    adapter.samples_since_faults = 0;
    adapter.calls.clear();
}

std::string check_models() {
    if (!adapter.open()) return "";
    const World& world = *adapter.world;
    const std::string bus_problem = world.decoder.broken_invariant();
    if (!bus_problem.empty()) return "bus: " + bus_problem;
    const bool bus_idle = world.bus.open_transaction().empty();
    for (const auto& device : world.devices) {
        std::string problem = device->broken_invariant();
        if (problem.empty() && bus_idle && device->in_transfer()) {
            problem = "a transfer still open while the bus is idle";
        }
        if (!problem.empty()) return device_name(*device) + ": " + problem;
    }
    return "";
}

std::uint64_t now_ns() {
    return adapter.now_ns;
}

void advance_ns(std::uint64_t ns) {
    adapter.now_ns += ns;
}

std::uint64_t bitbang_period_ns() {
    return adapter.period_ns();
}

std::uint64_t round_trip_ns() {
    return adapter.round_trip_ns();
}

std::string set_faults(std::string_view text) {
    Faults faults;
    std::string error = parse_faults(text, faults);
    if (!error.empty() || !adapter.open()) return error;
    adapter.world->settings.faults = faults;
    reset_fault_counters();
    return "";
}

Device* device_at(int address) {
    if (!adapter.open() || address < 0 || address > 0xFF) return nullptr;
    auto* device = static_cast<FaultyDevice*>(
        adapter.world->bus.device_at(static_cast<std::uint8_t>(address)));
    return device != nullptr ? &device->model() : nullptr;
}

Wires wires() {
    if (!adapter.open()) return {true, true};  // both lines pulled up
    return {adapter.world->decoder.scl(), adapter.world->decoder.sda()};
}

}  // namespace i2csim

// ---- Entry points ----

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
    if (baud_rate < i2csim::kMinBaudRate || baud_rate > i2csim::kMaxBaudRate) {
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
        sample = static_cast<std::uint8_t>(*faults.d1_stuck ? sample | i2csim::Pins::kSdaOut
                                                            : sample & ~i2csim::Pins::kSdaOut);
    }
    *pins = sample;
    call.set_bytes(&sample, 1);
    return call.finish(FT_STATUS_OK);
}
