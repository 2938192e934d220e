#include "pcf8574.h"

namespace i2csim {

Pcf8574::Pcf8574(const Variant& variant, std::uint8_t address, std::uint8_t held_low)
    : variant_(&variant), address_(address), held_low_(held_low) {}

// Both directions need no state from the address byte: a write latches, a read samples.
bool Pcf8574::start(std::uint8_t, std::uint64_t) {
    return true;
}

bool Pcf8574::write(std::uint8_t value, std::uint64_t) {
    latch_ = value;
    return true;
}

std::uint8_t Pcf8574::read(std::uint64_t) {
    return pins();
}

std::uint8_t Pcf8574::pins() const {
    return static_cast<std::uint8_t>(latch_ & ~held_low_);
}

}  // namespace i2csim
