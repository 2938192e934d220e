// The adapter chip's eight data-bus pins and how they are wired to the bus (the wiring of
// chip/adapter_chip.h).
//
// D0 drives SCL when it is an output (an input leaves SCL to its pull-up, high). D1 drives
// SDA open-drain when it is an output: 0 pulls SDA low, 1 releases it; as an input it
// releases SDA. D2 senses SDA. Inputs have pull-ups, so every input pin but D2 reads high.
//
// Pins follow the written bytes only in bit-bang mode: in 0x01 as each write applies them, in
// 0x04 as the chip clocks them out (sync_pipeline.h). In reset mode (0x00) written bytes go to
// the serial port and the pins keep the levels they had: entering reset mode changes no pin
// either. At power-on every pin is an input and the output latch holds 0x00, so the first
// switch to bit-bang mode drives the outputs low.
#pragma once

#include <cstdint>

#include "adapter_chip.h"

namespace i2csim {

class Pins {
  public:
    // Sets the mode; in a bit-bang mode the output mask takes effect at once.
    void set_mode(std::uint8_t mask, std::uint8_t mode);
    // One byte of a write: drives the output pins in bit-bang mode, else changes nothing.
    void write(std::uint8_t value);

    bool bitbang() const;
    std::uint8_t mode() const { return mode_; }
    // The SCL level and whether D1 releases SDA (true) or pulls it low (false).
    bool scl() const { return (outputs_ & CHIP_PIN_SCL) == 0 || (levels_ & CHIP_PIN_SCL) != 0; }
    bool sda_released() const {
        return (outputs_ & CHIP_PIN_SDA_OUT) == 0 || (levels_ & CHIP_PIN_SDA_OUT) != 0;
    }
    // What a sample of the pins reads, given the wired SDA level: outputs their driven
    // level, D2 the wired SDA, every other input high.
    std::uint8_t sample(bool wired_sda) const;

  private:
    std::uint8_t mode_ = 0;
    std::uint8_t outputs_ = 0;  // the pins driving now
    std::uint8_t levels_ = 0;   // their levels (the output latch)
};

}  // namespace i2csim
