// The simulated adapter's call records in a compact text form, so that an expected sequence
// of library calls reads like the waveform it produces: "write 02 03 01 00", "sample".
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "i2csim.h"

inline std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char cell[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X", b);
        if (!text.empty()) text += ' ';
        text += cell;
    }
    return text;
}

// One line per call: "open 0", "baud 57600", "mode 03 01", "write 02 03", "sample",
// "read 2 -> FF 55", "queue 62", "latency 2", "timeouts 1000 1000", "purge 3",
// "usb 4096 4096"; a call that failed ends in " -> status".
inline std::vector<std::string> call_log() {
    std::vector<std::string> lines;
    char text[32];
    for (const i2csim::Call& call : i2csim::calls()) {
        std::string line;
        switch (call.kind) {
            case i2csim::CallKind::Open:
                line = "open " + std::to_string(call.value);
                break;
            case i2csim::CallKind::SetBaudRate:
                line = "baud " + std::to_string(call.value);
                break;
            case i2csim::CallKind::SetBitMode:
                std::snprintf(text, sizeof text, "mode %02X %02X", (call.value >> 8) & 0xFF,
                              call.value & 0xFF);
                line = text;
                break;
            case i2csim::CallKind::Write:
                line = "write " + hex_bytes(call.bytes);
                break;
            case i2csim::CallKind::GetBitMode:
                line = "sample";
                break;
            case i2csim::CallKind::Read:
                line = "read " + std::to_string(call.value) + " -> " + hex_bytes(call.bytes);
                break;
            case i2csim::CallKind::GetQueueStatus:
                line = "queue " + std::to_string(call.value);
                break;
            case i2csim::CallKind::SetLatencyTimer:
                line = "latency " + std::to_string(call.value);
                break;
            case i2csim::CallKind::SetTimeouts:
                line = "timeouts " + std::to_string(call.value) + " " + std::to_string(call.value2);
                break;
            case i2csim::CallKind::Purge:
                line = "purge " + std::to_string(call.value);
                break;
            case i2csim::CallKind::SetUsbParameters:
                line = "usb " + std::to_string(call.value) + " " + std::to_string(call.value2);
                break;
        }
        if (call.status != 0) line += " -> " + std::to_string(call.status);
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

namespace {
// Names a table case in test listings by its `name`, instead of a dump of its bytes. Found by
// argument-dependent lookup for cases declared in a test file's unnamed namespace.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}
}  // namespace
