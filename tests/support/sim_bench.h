// Fixtures that put a test in a simulated world through the real i2c_open.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "i2c_bus.h"
#include "i2c_program.h"
#include "i2csim.h"
#include "sim_settings.h"

// Which path the operations that can take the fast path take (i2c_program.h). The drivers'
// own tests pin the per-call path's library calls and transactions; the fast path's tests
// (tests/bus/fast_path_test.cpp) ask for it.
enum class BusPath { PerCall, Fast };

// Opens the adapter on a bus holding `devices` (the I2CSIM_DEVICES syntax), with `faults`
// (the I2CSIM_FAULT syntax) and recording on; returns the status of i2c_open.
inline int open_bench(const std::string& devices, const std::string& faults = "",
                      BusPath path = BusPath::PerCall) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    if (!faults.empty()) setenv("I2CSIM_FAULT", faults.c_str(), 1);
    // The fast path at the bus layer's own rate, 57,600 baud, keeps the parts' data-valid
    // time only at 4 pin updates per baud unit: there the drivers' programs are read right
    // (the bus speed's own tests run at 16).
    if (path == BusPath::Fast) setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    i2csim::record(true);
    i2c_program_allow_fast(path == BusPath::Fast ? 1 : 0);
    return i2c_open();
}

// open_bench on an adapter whose library calls take round_trip_us each (I2CSIM_ROUNDTRIP_US):
// the fastest real adapters take 100.
inline int open_bench_round_trip(const std::string& devices, int round_trip_us,
                                 BusPath path = BusPath::PerCall) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    setenv("I2CSIM_ROUNDTRIP_US", std::to_string(round_trip_us).c_str(), 1);
    if (path == BusPath::Fast) setenv("I2CSIM_BITBANG_FACTOR", "4", 1);  // as open_bench
    i2csim::record(true);
    i2c_program_allow_fast(path == BusPath::Fast ? 1 : 0);
    return i2c_open();
}

// A world: the fixture opens the adapter with the world's devices and clears the records of
// the open, so a test sees only its own traffic.
class SimBench : public ::testing::Test {
  protected:
    explicit SimBench(std::string devices) : devices_(std::move(devices)) {}
    void SetUp() override {
        ASSERT_EQ(open_bench(devices_), 0);
        i2csim::clear_records();
    }

  private:
    std::string devices_;
};

// A bench whose devices each case of a parameter table names (its `devices` member).
template <typename Case>
class TableBench : public SimBench, public ::testing::WithParamInterface<Case> {
  protected:
    TableBench() : SimBench(this->GetParam().devices) {}
};

class ClockPresent : public SimBench {
  protected:
    ClockPresent() : SimBench("pcf8583@0xA0") {}
};

class BusEmpty : public SimBench {
  protected:
    BusEmpty() : SimBench("") {}
};
