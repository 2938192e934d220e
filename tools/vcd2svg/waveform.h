// The two bus wires of a VCD file, as a list of states: what SCL and SDA are from each
// timestamp at which one of them changes. Only the 1-bit wires named SCL and SDA are read
// (the first of each name, in any scope); every other signal is skipped. A level other than
// 0 (1, x, z) counts as high: the lines are pulled up.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace vcd2svg {

struct WireState {
    std::uint64_t time_ns;
    bool scl;
    bool sda;

    bool operator==(const WireState&) const = default;
};

struct Waveform {
    std::vector<WireState> states;  // the first at time 0, then one per change
    std::uint64_t end_ns = 0;       // the last timestamp of the file
};

// Reads a VCD. Returns "" or what is wrong with the file.
std::string read_vcd(std::istream& in, Waveform& waveform);

}  // namespace vcd2svg
