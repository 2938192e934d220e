// The bus layer's one record of the adapter library it bound (i2c_open): the five entry
// points, the library and the device handle. Kept until the process ends; there is no close.
// Shared by the per-call primitives (i2c_bus.cpp), which own it, and the fast path
// (fast_path.cpp), which binds its own entry points from the same library.
#pragma once

#include <cstdint>

#include "ftd2xx_types.h"

struct AdapterBinding {
    FtOpenFn open;
    FtSetBitModeFn set_bit_mode;
    FtWriteFn write;
    FtSetBaudRateFn set_baud_rate;
    FtGetBitModeFn get_bit_mode;
    FtHandle handle;
    void* library;  // null until an open has loaded one
};

// The record as the last i2c_open left it.
const AdapterBinding& adapter_binding();

// The output mask every bit-mode call of the bus layer sets: D0 (SCL) and D1 (SDA drive).
constexpr std::uint8_t ADAPTER_OUTPUT_MASK = 0x03;

// Notes a failed library call: i2c_adapter_lost() says 1 from now until the next open.
void adapter_call_failed();

// Hands `count` pin bytes to the library's write entry point, whatever the mode. Returns
// whether the call succeeded with every byte written (a failure, or success with fewer
// bytes, is noted as adapter_call_failed does) and sets `written` to the count the library
// reports.
bool adapter_write(const std::uint8_t* pins, FtWord count, FtWord& written);

// Whether i2c_bus_checks(1) asked for the checks of the bus that cost library calls.
bool adapter_bus_checks();

// Notes that SDA read low after a STOP: i2c_bus_stuck() says 1 from now until the next open.
void adapter_bus_stuck_found();
