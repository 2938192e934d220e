// One I2C transaction read off the wires, as a probe sees it: from a START on an idle bus to
// the STOP that ends it (or the end of the file). SDA falling while SCL is high is a START
// (a repeated START inside a transaction), rising a STOP; a rising SCL edge samples a bit,
// counted in slots of nine from each START: eight data bits, then the acknowledge (SDA low).
// When both wires change at one timestamp, SCL falling counts first and SCL rising last, so
// data set up with a clock edge is never taken for a START or STOP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "waveform.h"

namespace vcd2svg {

enum class MarkKind { Start, RepeatedStart, Stop };

struct Mark {
    MarkKind kind;
    std::uint64_t time_ns;
};

// One clock pulse: SDA as sampled on the rising edge, and where the pulse begins and ends.
struct Bit {
    bool value;
    std::uint64_t rise_ns;
    std::uint64_t fall_ns;  // the end of the transaction when SCL never falls again
};

enum class ByteRole { Address, Written, Read };

// Eight data bits and, when it was clocked, the acknowledge slot after them.
struct Byte {
    ByteRole role;
    std::vector<Bit> bits;  // 8 data bits, then the acknowledge slot if clocked
    // The data bits clocked so far, most significant first.
    std::uint8_t value() const;
    bool complete() const { return bits.size() == 9; }
    bool acked() const { return complete() && !bits[8].value; }
};

struct Transaction {
    std::uint64_t start_ns;
    std::uint64_t end_ns;  // the STOP, or the end of the file
    bool stopped;
    std::vector<Mark> marks;  // in time order, like the bytes
    std::vector<Byte> bytes;

    // "S A0+ 02+ Sr A1+ 30- P": bytes in hex, '+' acknowledged, '-' not; bits that make no
    // whole byte with its acknowledge are left out.
    std::string text() const;
};

// The first transaction whose START is at or after `at_ns`, or none.
std::optional<Transaction> find_transaction(const Waveform& waveform, std::uint64_t at_ns);

}  // namespace vcd2svg
