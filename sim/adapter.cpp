#include "adapter.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "settings.h"
#include "timing.h"

namespace i2csim {

Adapter adapter;

namespace {

std::uint64_t sim_now() {
    return adapter.now_ns;
}

}  // namespace

Adapter::~Adapter() {
    if (!world) return;
    drain();
    world->finish(now_ns);
}

std::uint64_t Adapter::period_ns() const {
    const std::uint32_t factor =
        world ? world->settings.bitbang_factor : CHIP_BITBANG_FACTOR_SIMULATED;
    return chip_bitbang_period_ns(baud_rate, factor);
}

std::uint64_t Adapter::round_trip_ns() const {
    return world ? world->settings.round_trip_ns : timing::kDefaultRoundTripNs;
}

std::uint64_t Adapter::next_round_trip_ns() {
    const std::uint64_t base = round_trip_ns();
    const std::uint32_t percent = world ? world->settings.jitter_percent : 0;
    if (percent == 0 || base == 0) return base;
    const std::uint64_t spread = base * percent / 100;
    std::uniform_int_distribution<std::uint64_t> draw(0, 2 * spread);
    return base - spread + draw(jitter);
}

void Adapter::drive(std::uint64_t t) {
    world->decoder.apply(world->pins.scl(), world->pins.sda_released(), t);
    world->vcd.change(t, world->probe());
}

void Adapter::apply(std::uint8_t byte, std::uint64_t t) {
    world->pins.write(byte);
    drive(t);
}

std::uint8_t Adapter::sampled(std::uint8_t pins) const {
    const auto& stuck = faults().d1_stuck;
    if (!stuck) return pins;
    return static_cast<std::uint8_t>(*stuck ? pins | CHIP_PIN_SDA_OUT : pins & ~CHIP_PIN_SDA_OUT);
}

void Adapter::catch_up() {
    if (open()) sync->advance(now_ns);
}

void Adapter::drain() {
    if (!open()) return;
    catch_up();
    now_ns = std::max(now_ns, sync->drain());
}

namespace {

// The sample mode 0x04 takes for a pin byte clocked at t: the pins just before the byte
// applies, or just after with I2CSIM_SYNC_SAMPLE=after.
std::uint8_t clock_sync_byte(std::uint8_t byte, std::uint64_t t) {
    const bool after = adapter.world->settings.sync_sample_after;
    adapter.world->decoder.settle(t);
    std::uint8_t pins = adapter.world->probe().pins;
    adapter.apply(byte, t);
    if (after) pins = adapter.world->probe().pins;
    return adapter.sampled(pins);
}

}  // namespace

FtStatus open_adapter(int index) {
    if (adapter.open()) return FT_STATUS_DEVICE_NOT_OPENED;
    Settings settings;
    const std::string error = read_settings(settings, index < 0 ? 0 : index);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return FT_STATUS_INVALID_PARAMETER;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= settings.adapters.size() ||
        settings.faults.fail_open) {
        return FT_STATUS_DEVICE_NOT_FOUND;
    }
    if (settings.adapters[static_cast<std::size_t>(index)].in_use) {
        return FT_STATUS_DEVICE_NOT_OPENED;
    }
    adapter.index = index;
    auto world = std::make_unique<World>(std::move(settings));
    const std::string output_error = world->create_outputs();
    if (!output_error.empty()) {
        std::fprintf(stderr, "%s\n", output_error.c_str());
        return FT_STATUS_INVALID_PARAMETER;
    }
    // The open succeeds: the new world starts at time 0, its models with it.
    adapter.now_ns = 0;
    world->build_devices(&sim_now);
    world->start_bus_faults();
    world->bus.set_recording(adapter.recording);
    adapter.world = std::move(world);
    adapter.baud_rate = CHIP_POWER_ON_BAUD_RATE;
    adapter.calls_since_faults = 1;  // FT_Open is call 1
    adapter.samples_since_faults = 0;
    adapter.reads_since_faults = 0;
    adapter.writes_since_faults = 0;
    adapter.sync = std::make_unique<SyncPipeline>(
        &clock_sync_byte, [] { return adapter.period_ns(); },
        adapter.world->settings.host_buffer_bytes);
    adapter.opened_wall = std::chrono::steady_clock::now();
    static std::uint64_t opens = 0;
    adapter.jitter.seed(++opens);
    return FT_STATUS_OK;
}

}  // namespace i2csim
