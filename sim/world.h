// Everything that lives while the simulated adapter is open, assembled from the settings: the
// devices built from their descriptions behind the fault wrapper, the bus and its decoder, the
// adapter's pins, and the files the settings name (the VCD, the transaction log and the tally).
//
// Assembly runs in two steps, so that an open that fails leaves nothing behind: the files
// first (one that cannot be written fails the open as a bad setting), then, once the open can
// no longer fail, the devices, built at time 0 of the new world.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bus.h"
#include "bus_decoder.h"
#include "device.h"
#include "faults.h"
#include "pins.h"
#include "settings.h"
#include "timing_check.h"
#include "transaction_log.h"
#include "vcd.h"

namespace i2csim {

// "pcf8583@0xA0": a device by kind and first address.
std::string device_name(const Device& device);

// What a run has cost the adapter, counted as the control API's records are (i2csim.h): every
// library call that reached the open adapter, whatever it returned; the bytes handed to
// write calls, one pin state each in either bit-bang mode; the pin-sample calls.
// I2CSIM_TALLY writes it when the adapter closes, as one line with the simulated time then:
//
//   calls=13174 pin_states=50823 samples=3420 time_ns=13394584000 timing_violations=0
//
// timing_violations counts every measurement of the bus timing that broke a part's figure,
// over all parts (timing_check.h).
struct CallTally {
    std::uint64_t calls = 0;
    std::uint64_t pin_states = 0;
    std::uint64_t samples = 0;
};

struct World {
    // The bus without devices, the pins at power-on, no file open yet.
    explicit World(Settings&& settings);
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Creates the files the settings name. Returns "" or the one-line message of the setting
    // whose file cannot be written.
    std::string create_outputs();
    // Builds the described devices on `clock`, which must read 0 (the models start their
    // clocks here), puts them on the bus, and logs the open with them.
    void build_devices(SimClock clock);

    // Starts the faults that hold SDA low (sda-stuck-after, held-bits), counting clocks from
    // now; stops them when the faults have none.
    void start_bus_faults();

    // What a probe on the wires and on the adapter's pins sees now.
    Probe probe() const { return {decoder.scl(), decoder.sda(), pins.sample(decoder.sda())}; }

    // The process ends: the last timestamp, a transaction cut short without its STOP, and
    // the tally.
    void finish(std::uint64_t now_ns);

    Settings settings;
    std::vector<std::unique_ptr<FaultyDevice>> devices;
    Bus bus;
    BusDecoder decoder;
    TimingCheck timing;
    Pins pins;
    Vcd vcd;
    TransactionLog log;
    CallTally tally;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> tally_file{nullptr, &std::fclose};
};

}  // namespace i2csim
