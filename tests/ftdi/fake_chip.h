// A stand-in for libftdi and the chip behind it, on simulated time, for testing the adapter
// library's own logic without hardware: which rate libftdi is asked to program, in which
// order the calls reach the chip, and what the pins show when they are sampled.
//
// It keeps to what libftdi's source does with these calls: ftdi_set_baudrate programs the
// divisor for 4 times the value while the context says a bit mode is on; ftdi_set_bitmode sets
// that flag for any mode but reset; ftdi_write_data returns once the bytes are in the chip.
// The chip clocks written states onto the pins one per `state_ns`, reports its transmit
// buffer empty (modem status bit 14) once the last is on the pins, and answers a pin read with
// the state on the pins when the read reaches it. Every call reaches the chip when it is made
// and returns `round_trip_ns` later. The adapter library's clock is this simulated time.
#pragma once

#include <ftdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct Device {
    int bus;
    int address;
    int product;
    int open_result;  // what ftdi_usb_open_dev returns for it: 0, or libftdi's error code
};

struct PinState {
    std::uint64_t at_ns;  // when it reached the pins
    std::uint8_t pins;
};

struct Chip {
    // Settings
    std::vector<Device> devices{{1, 5, 0x6001, 0}};
    int init_result = 0;        // ftdi_init
    int find_all_error = 0;     // nonzero: what ftdi_usb_find_all returns instead of a list
    bool unplugged = false;     // every transfer fails
    bool reports_empty = true;  // false: the transmit buffer never reads empty
    std::uint64_t round_trip_ns = 20'000;
    std::uint64_t state_ns = 4'344;  // the nominal period at 57600 baud

    // What happened
    std::uint64_t now_ns = 0;
    ftdi_context* context = nullptr;  // the last one opened
    std::vector<int> programmed;      // the value each divisor was programmed for
    std::vector<int> bit_modes;       // mask << 8 | mode
    int input_flushes = 0;
    int status_polls = 0;
    std::vector<std::uint64_t> pin_reads_ns;
    std::vector<PinState> states{{0, 0xFF}};
    std::uint64_t next_state_ns = 0;  // when the chip can put out the next state

    std::uint8_t pins_at(std::uint64_t t) const;
    bool transmit_buffer_empty_at(std::uint64_t t) const;
    std::uint64_t call();  // the time a call reaches the chip; advances to its return
};

// The one chip, reset to its settings above.
Chip& chip();
void reset();

}  // namespace fake
