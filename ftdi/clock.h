// The monotonic clock the adapter library paces itself by. One source file implements it for
// the machine (clock_posix.cpp); the library's tests link a simulated one in its place.
#pragma once

#include <cstdint>

namespace ftdi_adapter {

std::uint64_t monotonic_ns();
// Returns once monotonic_ns() has reached `deadline_ns` (at once if it has already).
void sleep_until_ns(std::uint64_t deadline_ns);

}  // namespace ftdi_adapter
