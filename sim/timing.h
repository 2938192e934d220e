// The timing figures the simulated adapter assumes. One place: the simulator, its tests,
// the drivers' documentation and the README all take them from here.
#pragma once

#include <cstdint>

namespace i2csim::timing {

// Pin updates per baud unit in asynchronous bit-bang mode. The vendor's notes say 16;
// libftdi's maintainer measured 4 on BM, R and 2232D chips, with the vendor's library and
// with libftdi alike. The measured figure is the default; I2CSIM_BITBANG_FACTOR changes it.
constexpr std::uint32_t kDefaultBitbangFactor = 4;

// Time one library call takes on the USB bus (a round trip). Full-speed USB schedules
// transfers in 1 ms frames, and users of such adapters report 0.1 to 1 ms per call; the
// simulator charges the frame time by default. I2CSIM_ROUNDTRIP_US changes it.
constexpr std::uint64_t kDefaultRoundTripNs = 1'000'000;

// The shortest round trip reported for these adapters: the figure a bound on retries must
// hold against, since the fastest adapter spends the least time per call.
constexpr std::uint64_t kShortestRoundTripNs = 100'000;

// The rate the bus layer sets.
constexpr std::uint32_t kBusBaudRate = 57600;

// One pin state lasts one bit-bang period.
constexpr std::uint64_t bitbang_period_ns(std::uint32_t baud, std::uint32_t factor) {
    return 1'000'000'000ULL / (static_cast<std::uint64_t>(baud) * factor);
}

}  // namespace i2csim::timing
