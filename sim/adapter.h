// The one simulated adapter, index 0: its state, open or not, shared by the entry points
// (entry_points.cpp), the bookkeeping of every call (call_scope.h) and the control API
// (control.cpp). It opens once per process (there is no close entry point; the control API's
// close_adapter() stands in for the end of the process), and simulated time starts at 0 when
// FT_Open succeeds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "adapter_chip.h"
#include "faults.h"
#include "ftd2xx_types.h"
#include "i2csim.h"
#include "sync_pipeline.h"
#include "world.h"

namespace i2csim {

struct Adapter {
    std::unique_ptr<World> world;  // null while closed
    int index = 0;                 // which of I2CSIM_ADAPTERS is open
    std::uint64_t now_ns = 0;
    std::uint32_t baud_rate = CHIP_POWER_ON_BAUD_RATE;
    std::uint64_t calls_since_faults = 0;    // counts towards unplug-after
    std::uint64_t samples_since_faults = 0;  // counts towards fail-sample=N
    std::uint64_t reads_since_faults = 0;    // counts towards short-read=N
    std::uint64_t writes_since_faults = 0;   // counts towards short-write=N
    std::unique_ptr<SyncPipeline> sync;      // mode 0x04's buffers; null while closed
    std::chrono::steady_clock::time_point opened_wall;
    // Draws the round-trip jitter (I2CSIM_ROUNDTRIP_JITTER); seeded anew at every open, from the
    // number of opens in the process, so that runs in one process differ and repeat.
    std::mt19937_64 jitter;

    bool recording = false;
    std::vector<Call> calls;

    Adapter() = default;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;
    ~Adapter();

    bool open() const { return world != nullptr; }
    const Faults& faults() const { return world->settings.faults; }

    // One pin state at the rate set and the bit-bang factor in use.
    std::uint64_t period_ns() const;
    // One library call, as configured.
    std::uint64_t round_trip_ns() const;
    // The round trip of the call now taking place: round_trip_ns() moved by up to the jitter
    // setting's share either way, uniformly.
    std::uint64_t next_round_trip_ns();

    // Hands the pins' current state to the bus at time t.
    void drive(std::uint64_t t);
    // One written pin byte at time t, in either bit-bang mode: the pins take it, the bus sees
    // it.
    void apply(std::uint8_t byte, std::uint64_t t);
    // What a sample reads of pins sensed as `pins`: d1-stuck holds D1 at its level.
    std::uint8_t sampled(std::uint8_t pins) const;
    // Brings mode 0x04's pipeline up to now_ns: every pin byte and packet due by then.
    void catch_up();
    // Clocks out whatever mode 0x04 can still clock, time moving on to the last of it.
    void drain();
};

extern Adapter adapter;

// What FT_Open does with the adapter: reads the settings (a bad one: its line on standard
// error and invalid-parameter), refuses an index no adapter of I2CSIM_ADAPTERS has, or
// fail-open (device-not-found), an adapter another program holds and a second open
// (device-not-opened: one adapter per process), then assembles the world of that adapter's
// bus at time 0. Returns the status.
FtStatus open_adapter(int index);

}  // namespace i2csim
