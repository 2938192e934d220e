// Pin-state sequences a bus master writes, one state per byte written to the adapter: D0 is
// SCL, D1 drives SDA (1 releases it). Each sequence starts and ends with SCL low, as the bus
// layer leaves it, so they can be joined in any order.
#pragma once

#include <cstdint>
#include <vector>

namespace waveform {

using Pins = std::vector<std::uint8_t>;

inline Pins operator+(Pins a, const Pins& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const Pins kStart = {0x02, 0x03, 0x01, 0x00};   // SDA falls while SCL is high
inline const Pins kStop = {0x00, 0x01, 0x03, 0x02};    // SDA rises while SCL is high
inline const Pins kReleasedSlot = {0x02, 0x03, 0x02};  // an acknowledge slot or a read bit
inline const Pins kAckSlot = {0x00, 0x01, 0x00};       // the master acknowledges

// The low `count` bits of `value`, most significant first, one clock each.
inline Pins bits(int value, int count) {
    Pins pins;
    for (int i = count - 1; i >= 0; --i) {
        const auto sda = static_cast<std::uint8_t>(((value >> i) & 1) * 2);
        pins = pins + Pins{sda, static_cast<std::uint8_t>(sda | 1), sda};
    }
    return pins;
}

// A byte written by the master and its acknowledge slot.
inline Pins sent(int value) {
    return bits(value, 8) + kReleasedSlot;
}

// A byte read from a device (SDA released for 8 clocks) and the master's answer.
inline Pins received(bool ack) {
    Pins pins;
    for (int i = 0; i < 8; ++i) pins = pins + kReleasedSlot;
    return pins + (ack ? kAckSlot : kReleasedSlot);
}

}  // namespace waveform
