// The simulated adapter's own assumption about time: what one library call costs. The
// chip's figures (rates, pin updates per baud unit, the bit-bang period) are in
// chip/adapter_chip.h, the rate the bus layer sets in bus/i2c_bus.h.
#pragma once

#include <cstdint>

namespace i2csim::timing {

// Time one library call takes on the USB bus (a round trip). Full-speed USB schedules
// transfers in 1 ms frames, and users of such adapters report 0.1 to 1 ms per call; the
// simulator charges the frame time by default. I2CSIM_ROUNDTRIP_US changes it.
constexpr std::uint64_t kDefaultRoundTripNs = 1'000'000;

// The shortest round trip reported for these adapters: the figure a bound on retries must
// hold against, since the fastest adapter spends the least time per call.
constexpr std::uint64_t kShortestRoundTripNs = 100'000;

}  // namespace i2csim::timing
