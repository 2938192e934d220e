// The control API (i2csim.h): what tests and tools in the same process see of the adapter
// and how they steer it.
#include <cstdio>
#include <string>
#include <vector>

#include "adapter.h"
#include "i2csim.h"
#include "settings.h"

namespace i2csim {

static_assert(std::tuple_size_v<decltype(TimingCount::by_figure)> == kTimingFigures);

namespace {

void reset_fault_counters() {
    adapter.calls_since_faults = 0;
    adapter.samples_since_faults = 0;
    adapter.reads_since_faults = 0;
    adapter.writes_since_faults = 0;
    for (auto& device : adapter.world->devices) device->reset();
}

}  // namespace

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
    adapter.catch_up();
    return adapter.open() ? adapter.world->bus.transactions() : none;
}

std::string open_transaction() {
    adapter.catch_up();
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
    if (adapter.world) {
        adapter.drain();
        adapter.world->finish(adapter.now_ns);
    }
    adapter.world.reset();
    adapter.sync.reset();
    adapter.now_ns = 0;
    adapter.baud_rate = CHIP_POWER_ON_BAUD_RATE;
    adapter.calls_since_faults = 0;
    adapter.samples_since_faults = 0;
    adapter.reads_since_faults = 0;
    adapter.writes_since_faults = 0;
    adapter.calls.clear();
}

std::string check_models() {
    if (!adapter.open()) return "";
    adapter.catch_up();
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
    adapter.catch_up();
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
    adapter.world->start_bus_faults();
    return "";
}

std::vector<TimingCount> timing_violations() {
    std::vector<TimingCount> counts;
    if (!adapter.open()) return counts;
    adapter.catch_up();
    for (const TimingPart& part : adapter.world->timing.parts()) {
        counts.push_back({part.name, part.violations, part.by_figure});
    }
    return counts;
}

Device* device_at(int address) {
    if (!adapter.open() || address < 0 || address > 0xFF) return nullptr;
    auto* device = static_cast<FaultyDevice*>(
        adapter.world->bus.device_at(static_cast<std::uint8_t>(address)));
    return device != nullptr ? &device->model() : nullptr;
}

Wires wires() {
    if (!adapter.open()) return {true, true};  // both lines pulled up
    adapter.catch_up();
    adapter.world->decoder.settle(adapter.now_ns);
    return {adapter.world->decoder.scl(), adapter.world->decoder.sda()};
}

}  // namespace i2csim

extern "C" int I2CSIM_SettingsProblem(char* text, int size) {
    i2csim::Settings settings;
    const std::string problem = i2csim::read_settings(settings);
    if (problem.empty()) return 0;
    if (text != nullptr && size > 0)
        std::snprintf(text, static_cast<std::size_t>(size), "%s", problem.c_str());
    return 1;
}
