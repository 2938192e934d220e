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
//
// Synchronous bit-bang (ftdi_set_bitmode with BITMODE_SYNCBB). ftdi_write_data hands its bytes
// over to the chip's transmit buffer (kTransmitBytes), waiting while it is full, and returns
// once the last is in (one round trip at least); waiting past the context's usb_write_timeout
// it fails, as libusb's transfer does. The chip clocks the next byte onto the pins one
// `state_ns` after the previous, never before it was handed over, and only while its receive
// buffer (kReceiveBytes) has room: for each byte it takes one sample there, the pins just
// before the byte is applied. The samples leave in packets of kPacketData bytes: a full packet
// at once, one that is not full once `latency_ms` has passed since its first sample.
// ftdi_read_data returns what has arrived, never waiting: first what libftdi holds from an
// earlier transfer, then transfers of up to readbuffer_chunksize (kPacketData of every 64
// bytes) for as long as packets are there; what a transfer brings past the size asked for is
// held by libftdi (readbuffer_remaining), as libftdi does. ftdi_tciflush empties the chip's
// receive buffer and what libftdi holds, ftdi_tcoflush the transmit buffer;
// ftdi_read_data_set_chunksize drops what libftdi holds, as libftdi's does. Leaving the mode,
// the bytes still in the transmit buffer go onto the pins as in asynchronous mode.
#pragma once

#include <ftdi.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct Device {
    int bus;
    int address;
    int product;
    int open_result;  // what ftdi_usb_open_dev returns for it: 0, or libftdi's error code
    std::string serial = "FT000001";  // what ftdi_usb_get_strings gives
    std::string description = "Bench adapter";
};

struct PinState {
    std::uint64_t at_ns;  // when it reached the pins
    std::uint8_t pins;
    bool busy = false;  // inside a transaction: after a START, before its STOP
};

// The chip's buffers and its USB packets.
inline constexpr std::size_t kTransmitBytes = 128;
inline constexpr std::size_t kReceiveBytes = 256;
inline constexpr std::size_t kPacketData = 62;

struct Chip {
    // Settings
    std::vector<Device> devices{{1, 5, 0x6001, 0}};
    int init_result = 0;        // ftdi_init
    int find_all_error = 0;     // nonzero: what ftdi_usb_find_all returns instead of a list
    bool unplugged = false;     // every transfer fails
    bool reports_empty = true;  // false: the transmit buffer never reads empty
    std::uint64_t round_trip_ns = 20'000;
    std::uint64_t state_ns = 4'344;  // the nominal period at 57600 baud
    int latency_ms = 16;             // the chip's latency timer; ftdi_set_latency_timer sets it
    // D2 as it reads. false: bit 2 of the state written (0 for every state the bus layer
    // writes: SDA reads low throughout). true: a device that acknowledges everything and
    // sends zeros, so SDA reads low from a START to its STOP, and follows D1 outside.
    bool bus_frees_at_stop = false;
    // From the Nth ftdi_write_data (counted from 1) on, each takes only half its bytes,
    // rounded down, and returns that count; 0: never.
    int short_writes_from = 0;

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
    int output_flushes = 0;
    std::vector<int> latencies;              // each value ftdi_set_latency_timer was given
    std::vector<unsigned> read_chunksizes;   // ... ftdi_read_data_set_chunksize
    std::vector<unsigned> write_chunksizes;  // ... ftdi_write_data_set_chunksize
    std::vector<std::uint8_t> sync_written;  // every byte written in synchronous mode
    int reads = 0;                           // ftdi_read_data calls that reached the chip
    std::size_t most_in_transmit = 0;        // the fullest each buffer has been
    std::size_t most_in_receive = 0;
    int stalls = 0;          // times the chip stopped with a byte due and its receive side full
    int write_timeouts = 0;  // ftdi_write_data calls that failed waiting for room

    // Synchronous bit-bang state
    bool synchronous = false;
    std::deque<PinState> to_pins;   // handed over, not yet on the pins (when handed over)
    std::deque<PinState> samples;   // the chip's receive buffer (when taken)
    std::deque<std::uint8_t> held;  // what libftdi holds from a transfer
    bool stalled = false;

    std::uint8_t pins_at(std::uint64_t t) const;
    // A state as a sample reads it (bus_frees_at_stop).
    std::uint8_t sensed(const PinState& state) const;
    // Puts a state on the pins at time t, noting whether it is inside a transaction.
    void put_on_pins(std::uint64_t t, std::uint8_t pins);
    int writes = 0;  // ftdi_write_data calls
    bool transmit_buffer_empty_at(std::uint64_t t) const;
    std::uint64_t call();  // the time a call reaches the chip; advances to its return
    // Clocks the handed-over bytes out as far as time `t` and the receive buffer allow.
    void advance(std::uint64_t t);
    // How many samples a transfer at time `t` can bring: the full packets, and the one not
    // full once its latency has passed.
    std::size_t deliverable(std::uint64_t t) const;
};

// The one chip, reset to its settings above.
Chip& chip();
void reset();

}  // namespace fake
