#include "world.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "parse.h"

namespace i2csim {

std::string device_name(const Device& device) {
    char address[8];
    std::snprintf(address, sizeof address, "@0x%02X", device.addresses().front());
    return device.kind() + std::string(address);
}

World::World(Settings&& s) : settings(std::move(s)), decoder(bus) {
    bus.set_sink(
        [this](std::uint64_t start_ns, const std::string& line) { log.write(start_ns, line); });
    decoder.set_timing_check(&timing);
    timing.set_report(
        [this](std::uint64_t now_ns, const std::string& line) { log.write(now_ns, line); });
}

std::string World::create_outputs() {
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
    if (!settings.tally.empty()) {
        tally_file.reset(std::fopen(settings.tally.c_str(), "w"));
        if (!tally_file) {
            return bad_setting("I2CSIM_TALLY", settings.tally,
                               std::string("cannot be written: ") + std::strerror(errno));
        }
    }
    return "";
}

void World::build_devices(SimClock clock) {
    // "open pcf8583@0xA0 ...": the devices by kind and first address.
    std::string event = "open";
    for (const DeviceDescription& described : settings.devices) {
        devices.push_back(std::make_unique<FaultyDevice>(described.kind->build(described, clock),
                                                         settings.faults));
        bus.attach(devices.back().get());
        const std::string name = device_name(*devices.back());
        devices.back()->watch_timing(&timing.add_part(name, kind_timing(*described.kind)),
                                     settings.strict_timing);
        event += " " + name;
    }
    settings.devices.clear();  // built: the descriptions are spent
    log.write(0, event);
}

void World::start_bus_faults() {
    const Faults& faults = settings.faults;
    decoder.stop_holding_sda();
    if (faults.held_bits) decoder.hold_sda_bits(*faults.held_bits);
    if (faults.sda_stuck_after) decoder.hold_sda_after(*faults.sda_stuck_after);
}

void World::finish(std::uint64_t now_ns) {
    vcd.finish(now_ns);
    if (!bus.open_transaction().empty()) {
        log.write(bus.open_transaction_start(), bus.open_transaction());
    }
    log.close();
    if (tally_file) {
        std::fprintf(
            tally_file.get(),
            "calls=%llu pin_states=%llu samples=%llu time_ns=%llu timing_violations=%llu\n",
            static_cast<unsigned long long>(tally.calls),
            static_cast<unsigned long long>(tally.pin_states),
            static_cast<unsigned long long>(tally.samples), static_cast<unsigned long long>(now_ns),
            static_cast<unsigned long long>(timing.violations()));
        tally_file.reset();
    }
}

}  // namespace i2csim
