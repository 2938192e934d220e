// The I2CSIM_* environment settings, read when the adapter is opened into a description of
// the world to build (the devices as DeviceSpecs of device_kind.h, which knows the kinds).
//
//   I2CSIM_DEVICES         kind@address[:key=value...], comma-separated; kind in lower case,
//                          address the even 8-bit write address in hex with 0x. Unset: one
//                          pcf8583@0xA0; empty: an empty bus. A value that starts with a
//                          drive letter (C:\... or C:/...) keeps its colon.
//   I2CSIM_ADAPTER         present (or unset) | absent: absent, no adapter at all
//   I2CSIM_ADAPTERS        the adapters attached, in the order FT_Open counts them:
//                          serial:description[:in-use], comma-separated (the serial number up
//                          to 15 characters, may be empty; the description up to 63; in-use:
//                          another program holds it). Unset: one, SIM00000. Empty: none.
//   I2CSIM_DEVICES_<N>     the bus of adapter N (0, 1, ...), in I2CSIM_DEVICES' syntax;
//                          unset, I2CSIM_DEVICES gives it
//   I2CSIM_REALTIME        0 (or unset): as fast as possible | 1: keep pace with the wall clock
//   I2CSIM_TRACE           a VCD file to write
//   I2CSIM_LOG             a transaction log to write (transaction_log.h), or - for standard
//                          error
//   I2CSIM_FAULT           see faults.h
//   I2CSIM_BITBANG_FACTOR  pin updates per baud unit, 1..16
//   I2CSIM_ROUNDTRIP_US    time of one library call in microseconds, 0..1000000
//   I2CSIM_ROUNDTRIP_JITTER
//                          0..100: each call's round trip moved by up to that percentage of
//                          it, either way, drawn uniformly (default 0)
//   I2CSIM_SYNC_SAMPLE     before (or unset) | after: when mode 0x04 samples the pins for a
//                          byte, just before it applies or just after
//   I2CSIM_HOST_BUFFER     the host buffer mode 0x04's samples wait in, in bytes: a multiple
//                          of 64 from 64 to 65536 (default 4096)
//   I2CSIM_TALLY           a file to write when the adapter closes: the run's library calls,
//                          pin states written, pin samples, simulated time and timing
//                          violations (world.h)
//   I2CSIM_TIMING          count (or unset): timing violations are counted and logged |
//                          strict: a part that saw its timing broken also refuses the byte
//                          (timing_check.h)
// A bad value is never replaced by a default: reading stops at the first one with a
// one-line message naming the variable, the value and what is accepted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_chip.h"
#include "device_kind.h"
#include "faults.h"
#include "timing.h"

namespace i2csim {

// One adapter of I2CSIM_ADAPTERS.
struct AdapterEntry {
    std::string serial;
    std::string description;
    bool in_use = false;  // another program holds it
};

// The one adapter attached when I2CSIM_ADAPTERS is unset.
inline constexpr std::string_view kDefaultSerial = "SIM00000";
inline constexpr std::string_view kDefaultDescription = "Simulated bit-bang adapter";

struct Settings {
    bool absent = false;
    std::vector<AdapterEntry> adapters;  // none when absent
    std::vector<DeviceDescription> devices;
    Faults faults;
    bool realtime = false;
    std::uint32_t bitbang_factor = CHIP_BITBANG_FACTOR_SIMULATED;
    std::uint64_t round_trip_ns = timing::kDefaultRoundTripNs;
    bool sync_sample_after = false;
    std::uint32_t host_buffer_bytes = timing::kDefaultHostBufferBytes;
    std::string trace;  // empty: no trace
    std::string log;    // empty: no log; "-": standard error
    std::string tally;  // empty: no tally
    bool strict_timing = false;
    std::uint32_t jitter_percent = 0;  // each call's round trip moved by up to this share
};

// Reads every setting from the environment, the devices those of adapter `adapter`. Returns
// "" or the message of the first bad one.
std::string read_settings(Settings& settings, int adapter = 0);

// Reads only the adapters attached (I2CSIM_ADAPTER, I2CSIM_ADAPTERS). Returns "" or the
// message of a bad one.
std::string read_adapters(std::vector<AdapterEntry>& adapters);

// The devices an I2CSIM_DEVICES value names, described. Returns "" or the message for it.
std::string parse_devices(std::string_view text, std::vector<DeviceDescription>& devices);

}  // namespace i2csim
