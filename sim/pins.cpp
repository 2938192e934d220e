#include "pins.h"

namespace i2csim {

bool Pins::bitbang() const {
    return mode_ == 0x01 || mode_ == 0x04;
}

void Pins::set_mode(std::uint8_t mask, std::uint8_t mode) {
    mode_ = mode;
    if (bitbang()) outputs_ = mask;
}

void Pins::write(std::uint8_t value) {
    if (bitbang()) levels_ = value;
}

std::uint8_t Pins::sample(bool wired_sda) const {
    std::uint8_t inputs = 0xFF;
    if (!wired_sda) inputs = static_cast<std::uint8_t>(inputs & ~kSdaIn);
    return static_cast<std::uint8_t>((levels_ & outputs_) | (inputs & ~outputs_));
}

}  // namespace i2csim
