// Control API of the simulated adapter, for tests and tools in the same process as the
// code under test. The code under test binds the same library by name (i2c_open); this API
// reaches the same instance, to inspect and steer it.
//
// Settings are read from the environment when FT_Open is called: set I2CSIM_* with setenv()
// before i2c_open(). Everything here acts on the adapter opened last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#define I2CSIM_API __declspec(dllexport)
#else
#define I2CSIM_API __attribute__((visibility("default")))
#endif

namespace i2csim {

class Device;

enum class CallKind {
    Open,
    SetBaudRate,
    SetBitMode,
    Write,
    GetBitMode,
    Read,
    GetQueueStatus,
    SetLatencyTimer,
    SetTimeouts,
    Purge,
    SetUsbParameters,
};

// One library call as the simulated adapter received it.
struct Call {
    CallKind kind;
    std::uint32_t status;    // what the call returned (0 success)
    std::uint64_t start_ns;  // simulated time when the call began
    // Open: index; SetBaudRate: rate; SetBitMode: mask<<8|mode; Write, Read: the count asked;
    // GetQueueStatus: the count it returned; SetLatencyTimer: ms; SetTimeouts: read ms;
    // Purge: mask; SetUsbParameters: in size.
    std::uint32_t value;
    // Write: the pin bytes; GetBitMode: the sample, if any; Read: the bytes returned.
    std::vector<std::uint8_t> bytes;
    std::uint32_t value2 = 0;  // SetTimeouts: write ms; SetUsbParameters: out size
};

// Records library calls and bus transactions from now on (off until called; records are
// kept in memory, so long runs leave it off). Clears what was recorded before.
I2CSIM_API void record(bool on);
I2CSIM_API const std::vector<Call>& calls();
// Completed bus transactions, one line each from START to STOP, bytes in hex as sent, '+'
// acknowledged, '-' not, "Sr" a repeated start: "S A0+ 02+ Sr A1+ 30+ 59+ 13+ 01+ 60- P".
I2CSIM_API const std::vector<std::string>& transactions();
// The transaction in progress, in the same form, empty when the bus is idle.
I2CSIM_API std::string open_transaction();
I2CSIM_API void clear_records();

// True once FT_Open has succeeded.
I2CSIM_API bool adapter_open();
// Closes the adapter as the end of the process would (the trace and log finished, the
// models dropped, the records cleared), so that the next FT_Open reads the settings afresh
// and starts a new world at time 0. The library has no close entry point; this lets a
// test or tool run several worlds in one process.
I2CSIM_API void close_adapter();

// The first broken invariant of the bus decoder or of a model (each model's header states
// its own), as "kind@0xNN: what", or "" when all hold. While no transaction is open, a
// model still holding a transfer open counts as broken.
I2CSIM_API std::string check_models();

// Simulated time since FT_Open, and a way to let it pass with no bus activity.
I2CSIM_API std::uint64_t now_ns();
I2CSIM_API void advance_ns(std::uint64_t ns);
// The figures in use: one pin state, one library call.
I2CSIM_API std::uint64_t bitbang_period_ns();
I2CSIM_API std::uint64_t round_trip_ns();

// Replaces the active faults; the same syntax as I2CSIM_FAULT. Returns "" on success, or
// the one-line error a bad setting gives (the faults are then left unchanged).
I2CSIM_API std::string set_faults(std::string_view text);

// The timing violations counted against each part on the bus so far (the timing checker's
// count: a measurement of the wires shorter than the part's figure), as "kind@0xNN" and the
// count, in all and of each figure (in the order tLOW, tHIGH, tHD;STA, tSU;STA, tSU;DAT,
// tSU;STO, tBUF), in the order of I2CSIM_DEVICES.
struct TimingCount {
    std::string part;
    std::uint64_t violations;
    std::array<std::uint64_t, 7> by_figure;
};
I2CSIM_API std::vector<TimingCount> timing_violations();

// The model answering a bus write address, or null.
I2CSIM_API Device* device_at(int address);

// The bus wires now, as a probe would see them (SDA is the wired level of all drivers).
struct Wires {
    bool scl;
    bool sda;
};
I2CSIM_API Wires wires();

}  // namespace i2csim

// For a program that loads the library by path without this header: whether the I2CSIM_*
// settings in the environment now would be refused by the next FT_Open, checked without
// opening anything. Returns 0 when they would be taken; otherwise 1, with the one-line
// message FT_Open would print (the setting's name, its value, what is accepted) in `text`,
// cut to `size` bytes with its terminating zero.
extern "C" I2CSIM_API int I2CSIM_SettingsProblem(char* text, int size);
