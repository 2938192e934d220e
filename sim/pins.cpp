#include "pins.h"

#include "ftd2xx_types.h"

namespace i2csim {

bool Pins::bitbang() const {
    return mode_ == FT_BITMODE_ASYNC_BITBANG || mode_ == FT_BITMODE_SYNC_BITBANG;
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
    if (!wired_sda) inputs = static_cast<std::uint8_t>(inputs & ~CHIP_PIN_SDA_IN);
    return static_cast<std::uint8_t>((levels_ & outputs_) | (inputs & ~outputs_));
}

}  // namespace i2csim
