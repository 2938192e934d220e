// What a stretch of bus traffic costs an adapter: library calls, pin states written and pin
// samples, tallied from the simulated adapter's call records, and the time that takes.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "i2csim.h"

struct CallCost {
    std::uint64_t calls = 0;
    std::uint64_t pin_states = 0;  // bytes handed to write calls, one bit-bang period each
    std::uint64_t samples = 0;     // pin-sample calls

    bool operator==(const CallCost&) const = default;
    constexpr CallCost& operator+=(const CallCost& other) {
        calls += other.calls;
        pin_states += other.pin_states;
        samples += other.samples;
        return *this;
    }
    friend constexpr CallCost operator+(CallCost a, const CallCost& b) { return a += b; }
    friend constexpr CallCost operator*(std::uint64_t n, const CallCost& c) {
        return {n * c.calls, n * c.pin_states, n * c.samples};
    }

    // Every call is a round trip; every pin state written lasts one bit-bang period.
    constexpr std::uint64_t time_ns(std::uint64_t round_trip_ns, std::uint64_t period_ns) const {
        return calls * round_trip_ns + pin_states * period_ns;
    }
};

inline std::ostream& operator<<(std::ostream& out, const CallCost& c) {
    return out << c.calls << " calls, " << c.pin_states << " pin states, " << c.samples
               << " samples";
}

inline CallCost tally(const std::vector<i2csim::Call>& calls) {
    CallCost cost;
    for (const i2csim::Call& call : calls) {
        ++cost.calls;
        if (call.kind == i2csim::CallKind::Write) cost.pin_states += call.bytes.size();
        if (call.kind == i2csim::CallKind::GetBitMode) ++cost.samples;
    }
    return cost;
}
