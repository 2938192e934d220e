// The interface every device model on the simulated bus implements. A model sees the bus
// as a device does, one event at a time, and never knows about pins: the bus decoder turns
// pin states into these events and the bus routes them by address.
//
// A new kind of device needs:
//  1. its model: a class implementing Device in sim/<part>.h and .cpp (the .cpp listed in
//     sim/CMakeLists.txt), following its datasheet, its invariants stated in its header;
//  2. its part in the family table (devices/include/device_families.h), and its registration
//     beside the model: a DeviceKind (device_kind.h) naming it, the family's driver, the
//     addresses it can be given (the family's, from devices/include/bus_addresses.h),
//     its parameters with their ranges and how it is built, returned by <part>_kinds(), and
//     that function's one line in the list of device_kind.cpp;
//  3. its name and addresses in the list tests/sim/kinds_test.cpp pins by hand, and tests of
//     its own;
//  4. what the coverage tests (tests/sim/kinds_coverage_test.cpp) then ask of the other
//     places that know every kind: its name and parameters in docs/simulator.md or
//     docs/devices.md and in the fuzz dictionary tests/fuzz/sim.dict, and a seed world naming
//     it (tests/fuzz/make_corpus.py); for a new driver family also its operations in the
//     fault matrix's rules (tests/faults) and its section in the cost table (tools/costs,
//     docs/costs.md). docs/adding-a-device.md lists every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace i2csim {

// Simulated time now, in ns: how a model reads the clock it runs on.
using SimClock = std::uint64_t (*)();

class Device {
  public:
    virtual ~Device() = default;

    // The part name, as written in I2CSIM_DEVICES (e.g. "pcf8583").
    virtual const char* kind() const = 0;
    // Every bus write address (even, 8-bit) this device answers; the bus routes by these.
    virtual std::vector<std::uint8_t> addresses() const = 0;

    // A START or repeated START, then an address byte this device answers (bit 0: read).
    // Returns true to acknowledge it.
    virtual bool start(std::uint8_t address_byte, std::uint64_t now_ns) = 0;
    // A byte written by the master; returns true to acknowledge it.
    virtual bool write(std::uint8_t value, std::uint64_t now_ns) = 0;
    // The next byte the master clocks out of the device.
    virtual std::uint8_t read(std::uint64_t now_ns) = 0;
    // The master answered the byte just read: acked true means more will be read.
    virtual void read_answered(bool acked, std::uint64_t now_ns) {
        (void)acked;
        (void)now_ns;
    }
    // A STOP on the bus while this device was addressed.
    virtual void stop(std::uint64_t now_ns) { (void)now_ns; }
    // A repeated START while this device was addressed: its transfer ends there, without a
    // STOP. When the new address byte is its own, start() follows.
    virtual void restarted(std::uint64_t now_ns) { (void)now_ns; }
    // True from start() until the stop() or restarted() that ends the transfer: the model
    // holds state that only belongs to a transfer in progress.
    virtual bool in_transfer() const { return false; }
    // The first of the model's own invariants (stated in its header) that does not hold now,
    // in words, or "" when all hold. Checked after every library call by the fuzz target.
    virtual std::string broken_invariant() const { return ""; }

    // How long after SCL falls the device's next bit is on SDA, in ns (0: at the fall). The
    // bus decoder delays the device's output by it (bus_timing.h: tVD;DAT, or the part's own
    // clock-to-output time).
    virtual std::uint64_t data_valid_ns() const { return 0; }

    // The word address the next data byte goes to, or -1 for devices without one. Used by
    // fault injection ("the byte written at word address N is not acknowledged").
    virtual int word_pointer() const { return -1; }

    // True when the data byte just written was not acknowledged and the device still takes
    // the bytes that follow in this transfer (fault injection: nack-byte).
    virtual bool listening_after_refusal() const { return false; }
};

}  // namespace i2csim
